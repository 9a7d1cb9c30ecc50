// The buffered scan against the literal form: a 90-byte window read at
// each line's offset.
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "tests/literal_scan.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

std::string randomList(std::mt19937& random) {
  static const char* const kPieces[] = {"--------D-21",  "--------!---", "(Table 0001)",
                                        "x(Table 0001)", "text",         "",
                                        "-------",       "\x1a"};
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

// Random lists through slices of every size down to one byte and one to
// eight threads give the run of one slice on one thread, byte for byte:
// transcript, status and index; redirected or on a terminal whose clock
// makes every poll draw a frame; with Ctrl-C at any poll, and with the list
// failing or ending early at any byte.
TEST(ScanTest, SlicesAndThreadsGiveTheRunOfOneSlice) {
  std::mt19937 random(2026);
  for (int round = 0; round < 700; ++round) {
    std::string list = randomList(random);
    for (int more = static_cast<int>(random() % 4); more > 0; --more) {
      list += randomList(random).substr(21);  // longer lists, without the title
    }
    const bool terminal = random() % 3 == 0;
    const uint64_t breakAtPoll = random() % 4 == 0 ? 1 + random() % 40 : 0;
    const int fault = static_cast<int>(random() % 6);  // 0, 1: fails, ends early
    const int64_t faultAt = static_cast<int64_t>(random() % (list.size() + 2));
    const uint64_t pollBytes = uint64_t{1} << (random() % 9);
    auto run = [&](size_t sliceBytes, unsigned threads) {
      FakePlatform platform;
      platform.terminal = terminal;
      platform.clockStepMicros = terminal ? 40000 : 0;
      platform.breakAtPoll = breakAtPoll;
      platform.processors = 8;
      platform.keys = {'\r', '\r'};
      platform.addFile("INTERRUP.LST", list);
      if (fault == 0) platform.files["INTERRUP.LST"].failReadAt = faultAt;
      if (fault == 1) platform.files["INTERRUP.LST"].endsAt = faultAt;
      RunOptions options;
      options.sliceBytes = sliceBytes;
      options.threads = threads;
      options.pollBytes = pollBytes;
      RunResult result = runOn(platform, {}, options);
      auto index = platform.files.find("INTERRUP.IDX");
      return std::make_tuple(result.status, result.output,
                             index == platform.files.end() ? "none" : index->second.data);
    };
    const auto one = run(list.size() + 1, 1);
    for (int trial = 0; trial < 3; ++trial) {
      size_t sliceBytes = 1 + random() % (trial == 0 ? 4 : trial == 1 ? 100 : 400);
      unsigned threads = 1 + static_cast<unsigned>(random() % 8);
      ASSERT_EQ(run(sliceBytes, threads), one)
          << "round " << round << ", slices of " << sliceBytes << ", " << threads
          << " threads";
    }
  }
}

// A list whose reads give more bytes than its size says, or fewer, is not
// what its size says (a file of /proc says 0): an error, before any of it is
// shown when the header check finds it, never an index.
TEST(ScanTest, ListWhoseSizeIsNotWhatItsReadsGive) {
  const std::string list = listWith({"--------D-21", "text", "(Table 0001)", "row", ""});
  const int64_t size = static_cast<int64_t>(list.size());
  struct Case {
    int64_t reported;
    bool shownFirst;  // the header check gets as far as showing the title
  };
  // Fewer bytes than the size: found when the header check reads to the
  // end of this list, which has no count lines, after the first two rows.
  const Case cases[] = {{0, false},       {1, false},          {size - 1, false},
                        {size + 1, true}, {size + 4096, true}, {2 * size, true}};
  for (const Case& c : cases) {
    for (size_t sliceBytes : {size_t{1}, size_t{7}, size_t{1} << 18}) {
      FakePlatform platform;
      platform.addFile("interrupt.idx", "previous");
      platform.addFile("INTERRUP.LST", list);
      platform.files["INTERRUP.LST"].reportedSize = c.reported;
      platform.processors = 4;
      RunOptions options;
      options.sliceBytes = sliceBytes;
      RunResult result = runOn(platform, {}, options);
      EXPECT_EQ(result.status, 1) << c.reported;
      EXPECT_EQ(result.output,
                std::string(c.shownFirst ? "Interrupt List\n(c)\n\n" : "") +
                    "error reading input file 'interrupt.lst'\n")
          << c.reported;
      EXPECT_EQ(platform.files["interrupt.idx"].data, "previous");
    }
  }
}

// The scan's own check, when the header check stops short of the size: a
// list that grows, or one that ends early, after the title and counts.
TEST(ScanTest, ScanFindsTheSizeWrongPastTheHeader) {
  std::string list = dosLines({"Interrupt List", "(c)", "\t(1 entries)", "\t(0 tables)"});
  for (int i = 0; i < 10000; ++i) list += "a line of text\r\n";
  const int64_t size = static_cast<int64_t>(list.size());
  for (int64_t reported : {size - 1, size - 40000, size + 1, size + 90}) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", list);
    platform.files["INTERRUP.LST"].reportedSize = reported;
    // The header check reads 64 KiB: the list must reach past it.
    ASSERT_GT(size, 2 * 65536 + 90);
    RunResult result = runOn(platform);
    EXPECT_EQ(result.status, 1) << reported;
    EXPECT_TRUE(result.output.starts_with("Interrupt List\n(c)\n\nassuming 1 topics"))
        << reported;
    EXPECT_TRUE(result.output.ends_with("%\nerror reading input file 'interrupt.lst'\n"))
        << reported << result.output;
    EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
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
