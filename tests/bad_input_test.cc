// Lists no one would write on purpose, and lists cut short while they are
// read: never a crash, never an index that points elsewhere, always a row
// that says why the run ended.
#include <gtest/gtest.h>

#include <random>

#include "tests/test_support.h"

namespace veldix {
namespace {

std::string lastRow(const std::string& output) {
  std::string text =
      output.ends_with('\n') ? output.substr(0, output.size() - 1) : output;
  size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

std::string doneRow(const std::string& row) {
  size_t columns = 0;
  for (unsigned char c : row) columns += (c & 0xC0) != 0x80;
  return row + std::string(68 - columns, ' ') + "..done.\n";
}

// Random bytes, and random bytes with carriage returns often enough that
// the scan gets past the first lines (every 24th byte: a line too long
// within a few hundred lines; every 12th: to the end). The title warning
// is answered.
TEST(BadInputTest, BinaryGarbage) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    for (int crEvery : {0, 24, 12}) {
      std::mt19937 random(seed);
      std::string list(16 * 1024, '\0');
      for (char& c : list) {
        uint32_t r = random();
        c = crEvery != 0 && r % crEvery == 0 ? '\r' : static_cast<char>(r >> 8);
      }
      FakePlatform platform;
      platform.keys = {'\r', '\r'};
      Compiled out = compileList(list, RunOptions(), &platform);
      std::string context =
          "seed " + std::to_string(seed) + " cr " + std::to_string(crEvery);
      EXPECT_TRUE(platform.temporaryFiles().empty()) << context;
      if (out.status == 0) {
        EXPECT_EQ(lastRow(out.output), "done.") << context;
        ASSERT_TRUE(out.written) << context;
        EXPECT_EQ(out.index.size(), kHeaderBytes + kTopicRecordBytes * out.topicCount +
                                        kTableRecordBytes * out.tables.size())
            << context;
        for (const TopicEntry& topic : out.topics) {
          EXPECT_LE(topic.offset, static_cast<int64_t>(list.size()) + 1) << context;
        }
      } else {
        EXPECT_EQ(out.status, 1) << context;
        EXPECT_TRUE(lastRow(out.output).starts_with("error in line :")) << context;
        EXPECT_FALSE(out.written) << context;
      }
    }
  }
}

// Without carriage returns the title line is the whole file, shown with
// its line feeds as glyphs, and the scan sees one line that loses its
// last byte.
TEST(BadInputTest, FileWithoutCarriageReturns) {
  Compiled out = compileList("Interrupt List\n(c)\n--------D-21\n");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.output,
            "Interrupt List\xe2\x97\x99(c)\xe2\x97\x99--------D-21\xe2\x97\x99\n\n\n" +
                doneRow("processing line  :       1 topics :    0 tables :    0   0.0%") +
                doneRow("") + doneRow("sorting table index : \xe2\x94\x82") +
                doneRow("") + "temporary used memory 0 bytes\ndone.\n");
  EXPECT_EQ(out.index, std::string(4, '\0'));
}

TEST(BadInputTest, MegabyteLine) {
  const std::string huge(1 << 20, 'x');
  struct Case {
    std::string list;
    std::string output;
  };
  const Case cases[] = {
      {listWith({huge, "--------D-21"}),
       "Interrupt List\n(c)\n\n"
       "processing line  :       2 topics :    0 tables :    0   0.0%\n"
       "error in line :       3 line too long\n"},
      // As the title: 255 characters are kept and shown; the scan stops at
      // the first line, before any row was drawn.
      {dosLines({"Interrupt List" + huge, "(c)"}),
       "Interrupt List" + std::string(255 - 14, 'x') +
           "\n(c)\n\n\n"
           "error in line :       1 line too long\n"},
  };
  for (const Case& c : cases) {
    Compiled out = compileList(c.list);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.output, c.output);
    EXPECT_FALSE(out.written);
  }
}

// NUL bytes are characters like any other: shown as blanks, taken through
// the pair arithmetic ((0 - 48) * 16 + (0 - 48) keeps 0xD0), no number.
TEST(BadInputTest, NulBytes) {
  using namespace std::string_literals;
  Compiled out =
      compileList(dosLines({"Interrupt List\0\0x"s, "(c)\0"s, "--------D-\0\0\0\0"s,
                            "(Table \0\0\0\0)"s, "\0\0\0"s}));
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(out.output.starts_with(
      "Interrupt List  x\n(c)\n\n" +
      doneRow("processing line  :       5 topics :    1 tables :    1  91.7%")))
      << out.output;
  EXPECT_NE(out.output.find("warning : missing tables between 0 and 0..creating dummy"),
            std::string::npos);
  EXPECT_EQ(hex(out.index),
            "01 00 01 00 "
            "03 00 01 00 29 00 00 00 d0 d0 00 00 00 00 00 00 00 00 00 00 00 "
            "01 00 29 00 00 00");
}

// The largest counts the format holds are written; one more is fatal
// (TopicTest and TableTest).
TEST(BadInputTest, MostTopicsAndTables) {
  struct Case {
    const char* line;
    uint16_t topics;
    uint16_t tables;
  };
  for (Case c : {Case{"--------D-21", 65535, 0}, Case{"(Table 0001)", 0, 65535}}) {
    std::string list = listWith({});
    for (int i = 0; i < 65535; ++i) list += std::string(c.line) + "\r\n";
    Compiled out = compileList(list);
    EXPECT_EQ(out.status, 0) << c.line;
    EXPECT_EQ(lastRow(out.output), "done.") << c.line;
    EXPECT_EQ(out.topicCount, c.topics);
    EXPECT_EQ(out.tableCount, c.tables);
    EXPECT_EQ(out.index.size(),
              kHeaderBytes + kTopicRecordBytes * c.topics + kTableRecordBytes * c.tables);
  }
}

// Numbers above 32768 come only from negative text; the filler bounds
// compare as signed 16-bit values.
TEST(BadInputTest, TableNumbersAbove32768) {
  struct Case {
    std::vector<const char*> numbers;
    size_t records;
    std::vector<const char*> warnings;
  };
  const Case cases[] = {
      // 3, 5, 65535: fillers for 1, 2 and 4, none up to 65535.
      {{"0005", "-001", "0003"},
       6,
       {"between 0 and 3..", "between 3 and 5..", "between 5 and 65535.."}},
      {{"-002", "-001"}, 2, {"between 0 and 65534.."}},
      // Between two high numbers the bounds agree again: one filler.
      {{"-003", "-001"}, 3, {"between 0 and 65533..", "between 65533 and 65535.."}},
      {{"-999", "0001"}, 2, {"between 1 and 64537.."}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const char* number : c.numbers) {
      lines.push_back(std::string("(Table ") + number + ")");
      lines.push_back("");
    }
    Compiled out = compileList(listWith(lines));
    EXPECT_EQ(out.status, 0) << c.numbers[0];
    EXPECT_EQ(out.tableCount, c.numbers.size());
    EXPECT_EQ(out.tables.size(), c.records) << c.numbers[0];
    size_t warnings = 0;
    for (size_t at = 0;
         (at = out.output.find("warning : missing", at)) != std::string::npos; ++at) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.warnings.size()) << c.numbers[0];
    for (const char* warning : c.warnings) {
      EXPECT_NE(out.output.find(warning), std::string::npos) << warning << "\n"
                                                             << out.output;
    }
  }
}

// Every marker gives 0: each table warns, none gets a filler, and every
// record is written in list order.
TEST(BadInputTest, AllTablesUnreadable) {
  std::vector<std::string> lines = {
      "(Table none)", "a", "", "Offset\t(Table 12)", "b", "", "(Table "};
  Compiled out = compileList(listWith(lines));
  EXPECT_EQ(out.status, 0);
  const std::string warning =
      "warning : missing tables between 0 and 0..creating dummy\n";
  EXPECT_TRUE(out.output.ends_with(doneRow("sorting table index : \xe2\x94\x82") + "\n" +
                                   warning + "writing table index :    1  33.3%\n" +
                                   warning + "writing table index :    2  66.7%\n" +
                                   warning +
                                   doneRow("writing table index :    3 100.0%") +
                                   "temporary used memory 48 bytes\ndone.\n"))
      << out.output;
  ASSERT_EQ(out.tables.size(), 3u);
  EXPECT_LT(out.tables[0].offset, out.tables[1].offset);
  EXPECT_LT(out.tables[1].offset, out.tables[2].offset);
}

// A list that shrinks or fails at any byte is an error, never an index
// built from part of it.
TEST(BadInputTest, ListCutShortOrFailingAtEveryByte) {
  const std::string list =
      listWith({"--------D-2144", "text", "(Table 0001)", "row", "", "more text", "end"});
  const int64_t size = static_cast<int64_t>(list.size());
  for (size_t bufferBytes : {size_t{180}, size_t{1} << 20}) {
    for (bool shrinks : {true, false}) {
      // A read at the very end fails too: the title check reads that far.
      for (int64_t at = 0; at < size + (shrinks ? 0 : 1); ++at) {
        FakePlatform platform;
        platform.addFile("interrupt.idx", "previous");
        platform.addFile("INTERRUP.LST", list);
        (shrinks ? platform.files["INTERRUP.LST"].endsAt
                 : platform.files["INTERRUP.LST"].failReadAt) = at;
        platform.keys = {'\r'};  // a title cut short draws the warning
        RunOptions options;
        options.sliceBytes = bufferBytes;
        RunResult result = runOn(platform, {}, options);
        std::string context = (shrinks ? "ends at " : "fails at ") + std::to_string(at);
        EXPECT_EQ(result.status, 1) << context;
        EXPECT_EQ(lastRow(result.output), "error reading input file 'interrupt.lst'")
            << context << "\n"
            << result.output;
        EXPECT_EQ(platform.files["interrupt.idx"].data, "previous") << context;
        EXPECT_TRUE(platform.temporaryFiles().empty()) << context;
      }
    }
  }
}

}  // namespace
}  // namespace veldix
