/*
 * Builds matching pairs of interrupt lists and indexes, puts them on a fake platform and runs the
 * show command against them. A list comes from a ListMaker, which records topics and tables while
 * the text grows, or from a seeded random generator; indexBytes turns the records into index bytes
 * through the encoder. The field helpers compute positions in those bytes, so a test can overwrite
 * one value and leave the rest intact. Calls share no state except the platform a caller passes
 * in.
 */
#include "tests/show_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "reader/query.h"

namespace veldix {

// A selector that gives no registers parses to a zero mask, which a record stores as kNoRegisters.
// A parse failure fails the test but does not stop it; the entry is still filled from whatever was
// parsed.
TopicEntry topicFor(const std::string& selector) {
  Selector parsed;
  std::string problem;
  EXPECT_TRUE(parseSelector({selector}, &parsed, &problem)) << problem;
  TopicEntry topic;
  topic.intNo = parsed.intNo;
  topic.regMask = parsed.registers.mask == 0 ? kNoRegisters : parsed.registers.mask;
  topic.regs = parsed.registers.regs;
  topic.si = parsed.registers.si;
  topic.di = parsed.registers.di;
  return topic;
}

std::string indexBytes(const std::vector<TopicEntry>& topics,
                       const std::vector<TableEntry>& tables) {
  std::string out;
  // The encoder passes its output to the callback, which may run more than once, so the bytes are
  // appended in the order they arrive.
  encodeIndex(headerOf(topics, tables), topics, tables,
              [&](const uint8_t* bytes, size_t n) {
                out.append(reinterpret_cast<const char*>(bytes), n);
              });
  return out;
}

size_t topicFieldAt(int topic, int field) {
  return kHeaderBytes + kTopicRecordBytes * static_cast<size_t>(topic) +
         static_cast<size_t>(field);
}

// Fillers take up records too, so `record` is a position and not a count of real tables: in the
// sample, table 3 is record 2, behind table 1 and one filler.
size_t tableFieldAt(int topicCount, int record, int field) {
  return kHeaderBytes + kTopicRecordBytes * static_cast<size_t>(topicCount) +
         kTableRecordBytes * static_cast<size_t>(record) + static_cast<size_t>(field);
}

// Overwrites in place without growing the string, so the whole field must already lie inside it.
// Width 2 keeps the low 16 bits of the value; another width writes all 32.
void putField(std::string& index, size_t at, uint32_t value, int width) {
  uint8_t* p = reinterpret_cast<uint8_t*>(&index[at]);
  if (width == 2) {
    putU16(p, static_cast<uint16_t>(value));
  } else {
    putU32(p, value);
  }
}

// References such as t3 point into the topics vector and may dangle once topic() appends again, so
// registers are set before the next separator.
ListMaker sampleList() {
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c) test");
  m.closeTopic("--------!---Note------------");
  m.line("Numbers are hexadecimal.");
  m.topic("--------B-00----------------", 0x00);  // 0
  m.line("INT 00 - DIVIDE ERROR");
  m.topic("--------D-21----------------", 0x21);  // 1
  m.line("INT 21 - DOS - any function");
  setByte(m.topic("--------D-2130--------------", 0x21), kAH, 0x30);  // 2
  m.line("INT 21 - GET VERSION");
  m.line("Return: AL = major version");
  TopicEntry& t3 = m.topic("--------D-214400------------", 0x21);  // 3
  setByte(t3, kAH, 0x44);
  setByte(t3, kAL, 0x00);
  m.line("INT 21 - IOCTL - GET DEVICE INFORMATION");
  TopicEntry& t4 = m.topic("--------D-214402------------", 0x21);  // 4
  setByte(t4, kAH, 0x44);
  setByte(t4, kAL, 0x02);
  m.line("INT 21 - IOCTL - READ FROM CONTROL CHANNEL");
  m.line("");
  m.table(1, 3);
  m.line("(Table 0001)");
  m.line("Values for status:");
  m.line(" 00h none");
  m.line("");
  setByte(m.topic("--------D-2144--------------", 0x21), kAH, 0x44);  // 5
  m.line("INT 21 - IOCTL");
  TopicEntry& t6 = m.topic("--------V-104F02BX1234------", 0x10);  // 6
  setByte(t6, kAH, 0x4F);
  setByte(t6, kAL, 0x02);
  setByte(t6, kBH, 0x12);
  setByte(t6, kBL, 0x34);
  m.line("INT 10 - VESA - SET MODE");
  TopicEntry& t7 = m.topic("--------V-10--SI4F52--------", 0x10);  // 7
  t7.regMask = kMaskSI;
  t7.si = 0x4F52;
  m.line("INT 10 - SI CHECK");
  TopicEntry& t8 = m.topic("--------X-2F----DI0001------", 0x2F);  // 8
  t8.regMask = kMaskDI;
  t8.di = 0x0001;
  m.line("INT 2F - DI CHECK");
  m.table(3, 2);
  m.line("Bit(s)  Description     (Table 0003)");
  m.line(" 0      ready");
  m.line("");
  m.closeTopic("--------!---End-------------");
  m.line("Thanks to everyone.");
  return m;
}

std::string joinBlocks(const ListMaker& m, const std::vector<int>& which) {
  std::string out;
  for (int i : which) out += m.blocks[static_cast<size_t>(i)];
  return out;
}

void addListAndIndex(FakePlatform& platform, const ListMaker& m) {
  platform.addFile("INTERRUP.LST", m.text);
  platform.addFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
}

ShowResult showOn(FakePlatform& platform, const std::vector<std::string>& args,
                  const char* listVariable) {
  ShowEnvironment environment;
  environment.listVariable = listVariable;
  StringSink out;
  ShowResult result;
  result.status = runShow(args, platform, environment, out, &result.err);
  result.out = out.text;
  return result;
}

// One engine feeds all choices, so an added, removed or moved pick() changes the rest of the list
// for a given seed.
std::string generateList(unsigned seed, int topics) {
  std::mt19937 random(seed);
  auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  auto hex2 = [&](int v) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", v);
    return std::string(buffer);
  };
  std::string text = "Interrupt List\tRelease 1\r\n(c) generated\r\n";
  int table = 0;
  for (int t = 0; t < topics; ++t) {
    if (pick(10) == 0) text += "--------!---Section---------------\r\n";
    std::string separator = "--------";
    separator += "BDVX"[pick(4)];
    separator += "-" + hex2(pick(256));
    if (pick(3) != 0) {
      separator += hex2(pick(256));
      separator += pick(2) ? hex2(pick(256)) : "--";
    } else {
      separator += "----";
    }
    static const char* const kNamed[] = {"BX", "CX", "DX", "SI", "DI"};
    if (pick(3) == 0) {
      separator += kNamed[pick(5)] + hex2(pick(256)) + hex2(pick(256));
    }
    separator += std::string(static_cast<size_t>(20 + pick(30)), '-');
    text += separator + "\r\n";
    int lines = pick(6);
    for (int l = 0; l < lines; ++l) {
      std::string line = "line " + std::to_string(l) + "\tof topic " + std::to_string(t);
      if (pick(4) == 0) line += "\t\tvalue " + hex2(pick(256)) + "h";
      text += line + "\r\n";
    }
    if (pick(3) == 0) {
      // The number grows by 1 or 2: after table 4 comes 5 or 6, and a 6 leaves 5 missing.
      table += 1 + (pick(5) == 0 ? 1 : 0);  // now and then a gap
      char marker[32];
      std::snprintf(marker, sizeof marker, "(Table %04d)", table);
      if (pick(2)) {
        text += std::string(marker) + "\r\n";
      } else {
        text += "Bit(s)\tDescription\t" + std::string(marker) + "\r\n";
      }
      // Appended piece by piece: " " + string trips GCC 12's -Wrestrict at -O3.
      for (int v = pick(4); v >= 0; --v) {
        text += ' ';
        text += hex2(v);
        text += "h\tvalue\r\n";
      }
      text += "\r\n";
    }
  }
  text += "--------!---End-------------------\r\nlast words\r\n";
  return text;
}

}  // namespace veldix
