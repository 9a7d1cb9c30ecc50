// The line counts of topics and tables and the scan's last row, through
// slices of many sizes on several threads, against the count done
// literally, line by line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/literal_scan.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

// Runs of text lines between the lines that open and close entries, with
// the line ends that make the scan step aside: "\r\r", a bare "\r", blank
// lines in and out of tables.
std::string randomList(std::mt19937& random) {
  static const char* const kLines[] = {"--------D-2144----",
                                       "--------!---Note---",
                                       "(Table 0001)",
                                       "Format:\t(Table 0001)",
                                       "",
                                       "--------",
                                       "(Table 0001) and (Table 0001)",
                                       "see (Table",
                                       "-------- (Table 0001)"};
  static const char* const kEnds[] = {"\r\n",   "\r\n", "\r\n", "\r\n",
                                      "\r\r\n", "\r\r", "\r"};
  std::string list = "Interrupt List\r\n(c)\r\n";
  int runs = static_cast<int>(random() % 60);
  for (int run = 0; run < runs; ++run) {
    int plain = static_cast<int>(random() % 300);
    for (int i = 0; i < plain; ++i) {
      list += std::string(random() % 86, static_cast<char>('a' + random() % 26));
      list += kEnds[random() % 4 == 0 ? random() % 7 : 0];
    }
    list += kLines[random() % 9];
    list += kEnds[random() % 7];
  }
  return list;
}

TEST(LineCountsTest, CountsMatchTheLiteralScan) {
  std::mt19937 random(2716);
  for (int round = 0; round < 120; ++round) {
    std::string list = randomList(random);
    LiteralScan expected = scanLiterally(list);
    RunOptions options;
    if (round % 3 != 0) options.sliceBytes = 1 + random() % 9000;
    options.threads = 1 + round % 4;
    FakePlatform platform;
    platform.processors = 4;
    Compiled out = compileList(list, options, &platform);
    ASSERT_EQ(expected.tooManyLinesAt, 0u);
    ASSERT_EQ(out.status, 0) << round << out.output;

    std::string lines = std::to_string(expected.lines);
    EXPECT_NE(out.output.find("processing line  :" + std::string(8 - lines.size(), ' ') +
                              lines),
              std::string::npos)
        << round;
    ASSERT_EQ(out.topics.size(), expected.topics.size()) << round;
    for (size_t i = 0; i < expected.topics.size(); ++i) {
      EXPECT_EQ(out.topics[i].offset, expected.topics[i].offset)
          << round << " topic " << i;
      EXPECT_EQ(out.topics[i].lineCount, expected.topics[i].lineCount)
          << round << " topic " << i;
    }
    ASSERT_EQ(out.tables.size(), expected.tables.size()) << round;
    for (size_t i = 0; i < expected.tables.size(); ++i) {
      EXPECT_EQ(out.tables[i].offset, expected.tables[i].offset)
          << round << " table " << i;
      EXPECT_EQ(out.tables[i].lineCount, expected.tables[i].lineCount)
          << round << " table " << i;
    }
  }
}

// A topic's count reaching its limit on a line that is plain text, or on the
// separator after it, through slices of any size; more text follows, so
// that the line is not among the last of the file.
TEST(LineCountsTest, TopicLimitOnAnyLine) {
  for (int lines : {64999, 65000, 65001, 65002, 65003, 70000}) {
    std::string list = listWith({"--------D-21"});
    for (int i = 0; i < lines; ++i) list += "x\r\n";
    list += "--------!---\r\n";
    for (int i = 0; i < 1000; ++i) list += "after\r\n";
    LiteralScan expected = scanLiterally(list);
    for (size_t bytes : {size_t{5}, size_t{181}, size_t{4096}, size_t{1} << 20}) {
      RunOptions options;
      options.sliceBytes = bytes;
      FakePlatform platform;
      platform.processors = 3;
      Compiled out = compileList(list, options, &platform);
      if (expected.tooManyLinesAt == 0) {
        EXPECT_EQ(out.status, 0) << lines << " " << bytes;
        ASSERT_EQ(out.topics.size(), 1u);
        EXPECT_EQ(out.topics[0].lineCount, expected.topics[0].lineCount) << lines;
        continue;
      }
      EXPECT_EQ(out.status, 1) << lines << " " << bytes;
      EXPECT_TRUE(out.output.ends_with(
          errorRow(expected.tooManyLinesAt, "to many lines in topic")))
          << lines << " " << bytes << out.output;
    }
  }
}

// Ctrl-C at any line of a run of plain lines: with a poll before every line
// (every line starts in another stretch of one byte), the row drawn is the
// one of the line before the poll that found it.
TEST(LineCountsTest, BreakInARunOfPlainLines) {
  std::vector<std::string> lines(3000, "plain text of a line");
  lines[1500] = "--------D-21";  // line 1503, after the title and "(c)"
  const std::string list = listWith(lines);
  struct Shown {
    uint64_t lines;
    uint64_t topics;
  };
  auto shownAt = [&](uint64_t poll) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", list);
    platform.breakAtPoll = poll;
    RunOptions options;
    options.pollBytes = 1;
    RunResult result = runOn(platform, {}, options);
    EXPECT_EQ(result.status, 255) << poll;
    EXPECT_TRUE(result.output.ends_with("%^C\n")) << poll << result.output;
    size_t at = result.output.rfind("processing line  :");
    if (at == std::string::npos) return Shown{0, 99};
    return Shown{std::stoull(result.output.substr(at + 18, 8)),
                 std::stoull(result.output.substr(at + 35, 5))};
  };
  const uint64_t firstPoll = 100;
  const Shown first = shownAt(firstPoll);
  for (uint64_t poll : {101, 102, 1000, 1498, 1499, 1500, 1501, 1502, 1503, 2990}) {
    Shown shown = shownAt(poll);
    EXPECT_EQ(shown.lines, first.lines + (poll - firstPoll)) << poll;
    // The separator's own row was recorded before its topic opened.
    EXPECT_EQ(shown.topics, shown.lines >= 1504 ? 1u : 0u) << poll;
  }
}

}  // namespace
}  // namespace veldix
