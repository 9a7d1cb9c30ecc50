// The buffered scan against the literal form: a 90-byte window read at
// each line's offset.
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/literal_scan.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

std::string randomList(std::mt19937& random) {
  static const char* const kPieces[] = {"--------D-21", "--------!---", "(Table 0001)",
                                        "x(Table 0001)", "text", "", "-------", "\x1a"};
  static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "", "\r\r\n"};
  std::string list = "Interrupt List\r\n(c)\r\n";
  int lines = static_cast<int>(random() % 40);
  for (int i = 0; i < lines; ++i) {
    if (random() % 5 == 0) {
      list += std::string(80 + random() % 12, 'w');  // around the longest line
    } else {
      list += kPieces[random() % 8];
    }
    list += kEnds[random() % 7];
  }
  return list;
}

uint32_t linesShown(const std::string& output) {
  size_t at = output.rfind("processing line  :");
  if (at == std::string::npos) return 0;
  return static_cast<uint32_t>(std::stoul(output.substr(at + 18, 8)));
}

TEST(ScanTest, BufferedFramingMatchesTheLiteralWindow) {
  std::mt19937 random(90);
  for (int round = 0; round < 3000; ++round) {
    std::string list = randomList(random);
    LiteralScan expected = scanLiterally(list);
    RunOptions options;
    options.sliceBytes = round % 2 == 0 ? 180 : 181 + round % 97;
    Compiled out = compileList(list, options);
    ASSERT_EQ(out.status, expected.tooLongLine != 0 ? 1 : 0) << round;
    if (expected.tooLongLine != 0) {
      EXPECT_TRUE(out.output.ends_with(errorRow(expected.tooLongLine, "line too long")))
          << round << out.output;
      continue;
    }
    EXPECT_EQ(linesShown(out.output), expected.lines) << round;
    // Offsets and line counts, in list order (every marker is table 1).
    auto placed = [](const auto& entries) {
      std::vector<std::pair<int32_t, uint16_t>> out;
      for (const auto& entry : entries) out.emplace_back(entry.offset, entry.lineCount);
      return out;
    };
    EXPECT_EQ(placed(out.topics), placed(expected.topics)) << round;
    EXPECT_EQ(placed(out.tables), placed(expected.tables)) << round;
  }
}

// A list that shrinks or fails while it is read is an error, not an index.
TEST(ScanTest, ListThatCannotBeReadToItsEnd) {
  const std::string list = listWith({"--------D-21", "text", "more text", "end"});
  for (int fault = 0; fault < 3; ++fault) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", list);
    FakeFile& file = platform.files["INTERRUP.LST"];
    if (fault == 0) file.endsAt = 30;
    if (fault == 1) file.failReadAt = 40;
    if (fault == 2) file.opensLeft = 1;  // the second open fails
    RunResult result = runOn(platform);
    EXPECT_EQ(result.status, 1) << fault;
    EXPECT_TRUE(result.output.ends_with("error reading input file 'interrupt.lst'\n"))
        << fault << result.output;
    EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
  }
}

}  // namespace
}  // namespace veldix
