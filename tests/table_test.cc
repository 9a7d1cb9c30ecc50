// Table markers, read back from the index a whole run writes.
#include "scan/table.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace veldix {
namespace {

// File offset of line `n` (1-based) of a list made by listWith().
int32_t offsetOfLine(const std::vector<std::string>& lines, int n) {
  std::vector<std::string> before = {"Interrupt List", "(c)"};
  before.insert(before.end(), lines.begin(), lines.end());
  before.resize(n - 1);
  return static_cast<int32_t>(dosLines(before).size());
}

TEST(TableTest, MarkerOpeningTheLineStartsTheTableThere) {
  std::vector<std::string> lines = {"intro", "(Table 0001)", "a", "b", "c", "", "after"};
  Compiled out = compileList(listWith(lines));
  ASSERT_EQ(out.tables.size(), 1u);
  EXPECT_EQ(out.tables[0].offset, offsetOfLine(lines, 4));
  EXPECT_EQ(out.tables[0].lineCount, 4);  // the marker line and three more
}

TEST(TableTest, MarkerEndingAHeaderStartsTheTableOnTheLineBefore) {
  std::vector<std::string> lines = {"Format of block:", "Offset\tSize\t(Table 0001)",
                                    " 00h\tWORD", ""};
  Compiled out = compileList(listWith(lines));
  ASSERT_EQ(out.tables.size(), 1u);
  EXPECT_EQ(out.tables[0].offset, offsetOfLine(lines, 3));
  EXPECT_EQ(out.tables[0].lineCount, 3);
}

// On the very first line the line before is offset 0, and the first line
// is the one counted.
TEST(TableTest, MarkerOnTheFirstLine) {
  Compiled out = compileList(dosLines({"Interrupt List (Table 0001)", "(c)", "", "x"}));
  ASSERT_EQ(out.tables.size(), 1u);
  EXPECT_EQ(out.tables[0].offset, 0);
  EXPECT_EQ(out.tables[0].lineCount, 3);  // its start count, (c), the empty line
}

TEST(TableTest, NumberText) {
  struct Case {
    const char* line;
    const char* warning;  // the writer names numbers that do not follow 0
  };
  const Case cases[] = {
      {"(Table 0001)", nullptr},
      {"(Table 0003)", "between 0 and 3.."},
      {"Values (Table 0012) and (Table 0001)", "between 0 and 12.."},
      {"(Table 12)", "between 0 and 0.."},   // "12) " is not wholly a number
      {"(Table  007", "between 0 and 7.."},  // leading blanks are skipped
      {"(Table 0x12)", "between 0 and 0.."},
      {"(Table $1F)", "between 0 and 0.."},
      {"(Table $1F", "between 0 and 31.."},
      {"(Table -001)", "between 0 and 65535.."},  // low 16 bits of -1
      {"(Table ", "between 0 and 0.."},
  };
  for (const Case& c : cases) {
    Compiled out = compileList(listWith({c.line}));
    ASSERT_EQ(out.tableCount, 1) << c.line;
    bool warned = out.output.find("warning : missing tables") != std::string::npos;
    if (c.warning == nullptr) {
      EXPECT_FALSE(warned) << c.line;
    } else {
      EXPECT_NE(out.output.find(c.warning), std::string::npos) << c.line << out.output;
    }
  }
}

// Five digits and ")" are read whole; every other marker by its four
// characters, as four-digit lists always were.
TEST(TableTest, FiveDigitNumbers) {
  struct Case {
    const char* line;
    uint16_t number;
  };
  const Case cases[] = {
      {"(Table 01680)", 1680},
      {"(Table 00007)", 7},
      {"(Table 65535)", 65535},
      {"(Table 65536)", 0},  // above what a record number can be
      {"(Table 99999)", 0},
      {"(Table 12345", 1234},  // no ")": four characters
      {"(Table 0168x)", 168},  // not five digits: four characters
      {"(Table 1680)", 1680},
      {"(Table 0168", 168},     // cut by the line end after four digits
      {"(Table 01680", 168},    // and after five
      {"(Table 012345)", 123},  // six digits: the sixth is no ")"
      {"Format of data:\t\t(Table 01680)", 1680},
  };
  for (const Case& c : cases) {
    std::string_view line = c.line;
    EXPECT_EQ(tableNumberAt(line, line.find("(Table ")), c.number) << c.line;
  }
}

// A number above 65535 reads as 0: the first table then draws the warning
// between 0 and 0 and no filler, and every later record sits one place on.
TEST(TableTest, UnreadableFirstNumberShiftsTheRecords) {
  std::vector<std::string> lines = {"(Table 70000)", "a", "", "(Table 00001)", "b", ""};
  Compiled out = compileList(listWith(lines));
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_NE(
      out.output.find("\nwarning : missing tables between 0 and 0..creating dummy\n"),
      std::string::npos)
      << out.output;
  EXPECT_EQ(out.output.find("between 0 and 1.."), std::string::npos) << out.output;
  // Header 0 topics, 2 tables; then 0's record, then 1's: no filler.
  // Header: no topics, 2 tables; then table 0 at 21 and table 1 at 41,
  // two lines each, and no filler between them.
  EXPECT_EQ(hex(out.index), "00 00 02 00 02 00 15 00 00 00 02 00 29 00 00 00");
}

// A table still open when the next opens stops counting; a header-style
// marker makes the new table count the line before again.
TEST(TableTest, NextTableClosesTheOpenOne) {
  std::vector<std::string> lines = {"(Table 0001)", "a", "Offset\t(Table 0002)", "b", ""};
  Compiled out = compileList(listWith(lines));
  ASSERT_EQ(out.tables.size(), 2u);
  EXPECT_EQ(out.tables[0].lineCount, 2);  // its marker line and a
  EXPECT_EQ(out.tables[1].offset, offsetOfLine(lines, 4));
  EXPECT_EQ(out.tables[1].lineCount, 3);  // a, the marker line, b
}

TEST(TableTest, TableInsideATopicLeavesTheTopicOpen) {
  Compiled out = compileList(
      listWith({"--------D-21", "x", "(Table 0001)", "y", "", "z", "--------!---"}));
  ASSERT_EQ(out.topics.size(), 1u);
  EXPECT_EQ(out.topics[0].lineCount, 5);
  EXPECT_EQ(out.tables[0].lineCount, 2);
}

TEST(TableTest, TooManyTablesIsFatalNotWrapped) {
  std::string list = listWith({});
  for (int i = 0; i < 65536; ++i) list += "(Table 0001)\r\n";
  Compiled out = compileList(list);
  EXPECT_EQ(out.status, 1);
  EXPECT_FALSE(out.written);
  EXPECT_TRUE(out.output.ends_with("error in line :   65538 too many tables\n"));
}

TEST(TableTest, OutOfMemoryAtAMarker) {
  FakePlatform platform;
  platform.capacity = 32 + 8;  // one topic, then a block too small for a table
  Compiled out =
      compileList(listWith({"--------D-21", "(Table 0001)"}), RunOptions(), &platform);
  EXPECT_EQ(out.status, 1);
  EXPECT_TRUE(out.output.ends_with("error in line :       4 out of memory\n"));
}

}  // namespace
}  // namespace veldix
