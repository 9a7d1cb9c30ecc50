// Separator lines, read back from the index a whole run writes.
#include "scan/topic.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scan/line.h"
#include "tests/test_support.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The road of one topic: a separator of 24 characters at offset 500, then
// twelve lines, then the next separator.
TEST(TopicTest, RoadOfOneTopic) {
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(std::string(77, 'p'));
  lines.push_back("end");
  std::string head = listWith(lines);
  ASSERT_EQ(head.size(), 500u);
  std::vector<std::string> topic = {"--------D-214402--------"};
  for (int i = 0; i < 12; ++i) topic.push_back("text " + std::to_string(i));
  topic.push_back("--------!---");
  Compiled out = compileList(head + dosLines(topic));
  ASSERT_EQ(out.status, 0);
  ASSERT_EQ(out.topicCount, 1);
  EXPECT_EQ(hex(out.index.substr(4, 21)),
            "03 00 0c 00 0e 02 00 00 21 44 02 00 00 00 00 00 00 00 00 00 00");
}

struct RegisterCase {
  const char* separator;
  uint16_t mask;
  uint8_t intNo;
  std::array<uint8_t, kByteRegisters> regs;  // AH AL BH BL CH CL DH DL
  uint16_t si;
  uint16_t di;
};

TEST(TopicTest, SelectorsAndNamedRegisters) {
  const RegisterCase cases[] = {
      {"--------D-21-----------", 0x0FFF, 0x21, {}, 0, 0},
      {"--------D-2130---------", 0x0001, 0x21, {0x30}, 0, 0},
      {"--------D-214402-------", 0x0003, 0x21, {0x44, 0x02}, 0, 0},
      // The hyphen pair ends the fixed pairs; the 02 is left unread.
      {"--------D-21--02-------", 0x0FFF, 0x21, {}, 0, 0},
      {"--------X-2F1100BX4E45-", 0x000F, 0x2F, {0x11, 0x00, 0x4E, 0x45}, 0, 0},
      {"--------V-10--SI1234---", 0x0300, 0x10, {}, 0x1234, 0},
      // Without the hyphens the letters SI are taken as the AH pair.
      {"--------V-10SI1234-----", 0x0003, 0x10, {0x49, 0x12}, 0, 0},
      {"--------K-2F4A10CX5343-", 0x0033, 0x2F, {0x4A, 0x10, 0, 0, 0x53, 0x43}, 0, 0},
      {"--------T-1AB0--DX5452-", 0x00C1, 0x1A, {0xB0, 0, 0, 0, 0, 0, 0x54, 0x52}, 0, 0},
      {"--------E-67DE00DI4C58-", 0x0C03, 0x67, {0xDE, 0x00}, 0, 0x4C58},
      {"--------B-1A02--DL07---", 0x0081, 0x1A, {0x02, 0, 0, 0, 0, 0, 0, 0x07}, 0, 0},
      // Lower case goes through the same arithmetic: 3f is 0x66.
      {"--------D-3f-----------", 0x0FFF, 0x66, {}, 0, 0},
      // A name followed by hyphens still sets its bit, with the last good value.
      {"--------D-2144--BH-----", 0x0005, 0x21, {0x44, 0, 0x44}, 0, 0},
      // A bare separator: every pair comes from an empty line and succeeds.
      {"--------", 0x0003, 0x00, {0x00, 0x00}, 0, 0},
      // A pair cut short reads its missing character as "0".
      {"--------D-214", 0x0003, 0x21, {0x40, 0x00}, 0, 0},
      // A name after a long run of hyphens, at the end of the longest line.
      {"--------B-1A--------------------------------------------------"
       "---------------------DL07",
       0x0080,
       0x1A,
       {0, 0, 0, 0, 0, 0, 0, 0x07},
       0,
       0},
      // Hyphens only, to the longest line's end: no register at all.
      {"--------B-1A--------------------------------------------------"
       "-------------------------",
       0x0FFF,
       0x1A,
       {},
       0,
       0},
      // The inserted BL splits the only BX, and the delete does nothing.
      {"--------D-21--BHxBX1234", 0x000C, 0x21, {0, 0, 0x8B, 0x8B}, 0, 0},
  };
  for (const RegisterCase& c : cases) {
    Compiled out = compileList(listWith({c.separator, "INT xx"}));
    ASSERT_EQ(out.topics.size(), 1u) << c.separator;
    const TopicEntry& topic = out.topics[0];
    EXPECT_EQ(topic.regMask, c.mask) << c.separator;
    EXPECT_EQ(topic.intNo, c.intNo) << c.separator;
    EXPECT_EQ(topic.regs, c.regs) << c.separator;
    EXPECT_EQ(topic.si, c.si) << c.separator;
    EXPECT_EQ(topic.di, c.di) << c.separator;
  }
}

// The separator read literally, as a model for the reading in place: the
// rest of the line copied and cut up by the string rules of a list line.
struct LiteralSeparator {
  TopicEntry topic;
  uint16_t lastHexValue;
};

bool literalPair(std::string& line, uint16_t* last) {
  std::string pair = takeText(line, 1, 2);
  deleteText(line, 1, 2);
  if (pair.find('-') != std::string::npos) return false;
  int digits[2] = {'0', '0'};
  for (size_t i = 0; i < pair.size(); ++i) {
    int c = static_cast<unsigned char>(pair[i]);
    digits[i] = (c >= 'A' && c <= 'F') ? c - 7 : c;
  }
  *last = static_cast<uint16_t>((digits[0] - 48) * 16 + (digits[1] - 48));
  return true;
}

LiteralSeparator readLiterally(const std::string& separator, uint16_t last) {
  LiteralSeparator out{TopicEntry(), last};
  TopicEntry& topic = out.topic;
  std::string line = separator;
  deleteText(line, 1, 10);
  literalPair(line, &out.lastHexValue);
  topic.intNo = static_cast<uint8_t>(out.lastHexValue);
  if (literalPair(line, &out.lastHexValue)) {
    topic.regMask |= kMaskAH;
    topic.regs[kAH] = static_cast<uint8_t>(out.lastHexValue);
    if (literalPair(line, &out.lastHexValue)) {
      topic.regMask |= kMaskAL;
      topic.regs[kAL] = static_cast<uint8_t>(out.lastHexValue);
    }
  }
  auto split = [&](const char* word, const char* high, const char* low) {
    int at = findText(line, word);
    if (at == 0) return;
    insertText(line, high, at + 2);
    insertText(line, low, findText(line, high) + 4);
    deleteText(line, findText(line, word), 2);
  };
  auto named = [&](const char* name) {
    int at = findText(line, name);
    if (at == 0) return false;
    deleteText(line, 1, at + 1);
    return true;
  };
  auto byteRegister = [&](const char* name, ByteRegister reg, uint16_t bit) {
    if (!named(name)) return;
    literalPair(line, &out.lastHexValue);
    topic.regMask |= bit;
    topic.regs[reg] = static_cast<uint8_t>(out.lastHexValue);
  };
  auto wordRegister = [&](const char* name, uint16_t* value, uint16_t bits) {
    if (!named(name)) return;
    literalPair(line, &out.lastHexValue);
    *value = out.lastHexValue;
    literalPair(line, &out.lastHexValue);
    *value = static_cast<uint16_t>(*value * 256 + out.lastHexValue);
    topic.regMask |= bits;
  };
  split("BX", "BH", "BL");
  byteRegister("BH", kBH, kMaskBH);
  byteRegister("BL", kBL, kMaskBL);
  split("CX", "CH", "CL");
  byteRegister("CH", kCH, kMaskCH);
  byteRegister("CL", kCL, kMaskCL);
  split("DX", "DH", "DL");
  byteRegister("DH", kDH, kMaskDH);
  byteRegister("DL", kDL, kMaskDL);
  wordRegister("SI", &topic.si, kMaskSI);
  wordRegister("DI", &topic.di, kMaskDI);
  if (topic.regMask == 0) topic.regMask = kNoRegisters;
  return out;
}

void expectSameTopic(const TopicEntry& got, const TopicEntry& want,
                     const std::string& context) {
  EXPECT_EQ(got.regMask, want.regMask) << context;
  EXPECT_EQ(got.intNo, want.intNo) << context;
  EXPECT_EQ(got.regs, want.regs) << context;
  EXPECT_EQ(got.si, want.si) << context;
  EXPECT_EQ(got.di, want.di) << context;
}

// Random separators of names, pairs good and failed, hyphens and other
// text, up to the longest line, read with any value carried from the line
// before: the same entry and value as the literal reading. A separator
// that says it takes no carried value reads the same with any.
TEST(TopicTest, ReadingInPlaceMatchesTheLiteralReading) {
  static const char* const kPieces[] = {
      "BX", "BH", "BL", "CX", "CH",           "CL",
      "DX", "DH", "DL", "SI", "DI",           "B",
      "X",  "H",  "L",  "-",  "--",           "12",
      "4E", "3f", "A",  "x",  "------------", "(Table 0001)"};
  std::mt19937 random(2144);
  for (int round = 0; round < 20000; ++round) {
    std::string line = "--------";
    if (random() % 20 != 0) line += static_cast<char>("D!-X"[random() % 4]);
    if (random() % 20 != 0) line += '-';
    int pieces = static_cast<int>(random() % 14);
    for (int i = 0; i < pieces; ++i) line += kPieces[random() % 24];
    if (line.size() > kLongestLine) line.resize(kLongestLine);
    const uint16_t carried = static_cast<uint16_t>(random());
    const std::string context = line + " after " + std::to_string(carried);
    SeparatorValues read = readSeparator(line, carried);
    ASSERT_EQ(read.opensTopic, opensTopic(line)) << context;
    if (!read.opensTopic) continue;
    LiteralSeparator want = readLiterally(line, carried);
    expectSameTopic(read.topic, want.topic, context);
    EXPECT_EQ(read.setsHexValue ? read.hexValue : carried, want.lastHexValue) << context;
    if (!read.usesCarriedValue) {
      const uint16_t other = static_cast<uint16_t>(carried ^ 0x5A5A);
      expectSameTopic(readSeparator(line, other).topic, want.topic, context + " / other");
    }
  }
}

TEST(TopicTest, SiValueIsStoredLowByteFirst) {
  Compiled out = compileList(listWith({"--------V-10--SI1234---"}));
  EXPECT_EQ(hex(out.index.substr(4 + 17, 2)), "34 12");
}

// A failed pair takes the value of the last pair that succeeded, even on
// an earlier separator line.
TEST(TopicTest, LastHexValuePersistsAcrossLines) {
  Compiled out = compileList(listWith({"--------D-2144--", "--------D-----"}));
  ASSERT_EQ(out.topics.size(), 2u);
  EXPECT_EQ(out.topics[1].intNo, 0x44);
  EXPECT_EQ(out.topics[1].regMask, 0x0FFF);
}

TEST(TopicTest, ExclamationSeparatorClosesButOpensNothing) {
  Compiled out = compileList(listWith({"--------D-21---", "a", "b", "(Table 0001)", "row",
                                       "--------!---Note (Table 0002)", "c", "d"}));
  ASSERT_EQ(out.topics.size(), 1u);
  EXPECT_EQ(out.topics[0].lineCount, 4);  // a, b, the marker line, row
  ASSERT_EQ(out.tableCount, 1);           // the separator's marker is ignored
  EXPECT_EQ(out.tables[0].lineCount, 2);  // closed by the separator
}

TEST(TopicTest, LineCounts) {
  // Each topic counts the lines up to the next separator; the last one
  // counts up to the line before the file's last line.
  Compiled out = compileList(listWith(
      {"--------D-21", "--------D-22", "one", "--------D-23", "one", "two", "last"}));
  ASSERT_EQ(out.topics.size(), 3u);
  EXPECT_EQ(out.topics[0].lineCount, 0);
  EXPECT_EQ(out.topics[1].lineCount, 1);
  EXPECT_EQ(out.topics[2].lineCount, 2);
}

TEST(TopicTest, SeparatorOnTheLastLineCountsNoLine) {
  Compiled out = compileList(listWith({"text", "--------D-21"}));
  ASSERT_EQ(out.topics.size(), 1u);
  EXPECT_EQ(out.topics[0].lineCount, 0xFFFF);
  // Its text would start past the end of the file.
  EXPECT_EQ(out.topics[0].offset,
            static_cast<int32_t>(listWith({"text", "--------D-21"}).size()));
}

std::string topicOfLines(int lines) {
  std::string list = listWith({"--------D-21"});
  for (int i = 0; i < lines; ++i) list += "x\r\n";
  return list + "--------!---\r\n";
}

TEST(TopicTest, TopicOf65000LinesIsAcceptedAnd65001IsNot) {
  Compiled ok = compileList(topicOfLines(65000));
  EXPECT_EQ(ok.status, 0);
  ASSERT_EQ(ok.topics.size(), 1u);
  EXPECT_EQ(ok.topics[0].lineCount, 65000);

  // The closing separator, line 3 + 65001 + 1, is the line too many.
  Compiled tooMany = compileList(topicOfLines(65001));
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_FALSE(tooMany.written);
  EXPECT_TRUE(
      tooMany.output.ends_with("error in line :   65005 to many lines in topic\n"))
      << tooMany.output;
}

TEST(TopicTest, TooManyTopicsIsFatalNotWrapped) {
  std::string list = listWith({});
  for (int i = 0; i < 65536; ++i) list += "--------D-21\r\n";
  Compiled out = compileList(list);
  EXPECT_EQ(out.status, 1);
  EXPECT_FALSE(out.written);
  // Line 2 + 65536; the row of that line stands above the error.
  EXPECT_TRUE(out.output.ends_with(
      "processing line  :   65538 topics :65535 tables :    0 100.0%\n"
      "error in line :   65538 too many topics\n"))
      << out.output.substr(out.output.size() - 200);
}

TEST(TopicTest, OutOfMemoryAtTheFirstSeparator) {
  for (uint64_t capacity : {24, 31}) {
    FakePlatform platform;
    platform.capacity = capacity;
    Compiled out =
        compileList(listWith({"text", "--------D-21"}), RunOptions(), &platform);
    EXPECT_EQ(out.status, 1) << capacity;
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(out.output.ends_with("error in line :       4 out of memory\n"))
        << out.output;
  }
  FakePlatform roomy;
  roomy.capacity = 32;
  Compiled out = compileList(listWith({"text", "--------D-21"}), RunOptions(), &roomy);
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.output.find("temporary used memory 32 bytes"), std::string::npos);
}

}  // namespace
}  // namespace veldix
