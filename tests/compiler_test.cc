// Whole runs: command line, transcript bytes and the index written.
#include "driver/compiler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/allocation_faults.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

// A small list that shows every phase, with the transcript and the index it
// must give byte for byte.
const char kExampleList[] =
    "Interrupt List\tRelease 1\r\n"
    "Copyright notice\r\n"
    "\tall files\t>(3 entries)\r\n"
    "\ttables\t/ (2 tables)\r\n"
    "--------!---Note-----------------\r\n"
    "A note that opens no topic.\r\n"
    "--------D-21---------------------\r\n"
    "INT 21 - DOS - FUNCTION DISPATCHER\r\n"
    "--------D-2144-------------------\r\n"
    "INT 21 - DOS - IOCTL\r\n"
    "(Table 0001)\r\n"
    "Values for mode:\r\n"
    " 00h\tget\r\n"
    "\r\n"
    "--------D-214402-----------------\r\n"
    "INT 21 - DOS - IOCTL - READ CONTROL DATA\r\n"
    "Format of control data:\r\n"
    "Offset\tSize\tDescription\t(Table 0003)\r\n"
    " 00h\tWORD\tcount\r\n";

const char kExampleTranscript[] =
    "Interrupt List  Release 1\n"
    "Copyright notice\n"
    "\n"
    "assuming 3 topics and 2 tables\n"
    "processing line  :      19 topics :    3 tables :    2  96.5%       ..done.\n"
    "writing topic index :    3 100.0%                                   ..done.\n"
    "sorting table index : \xe2\x94\x82                                             "
    "..done.\n"
    "writing table index :    1  50.0%\n"
    "warning : missing tables between 1 and 3..creating dummy\n"
    "writing table index :    2 100.0%                                   ..done.\n"
    "temporary used memory 128 bytes\n"
    "done.\n";

const char kExampleIndexHex[] =
    "03 00 02 00 ff 0f 01 00 be 00 00 00 21 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
    "05 00 05 01 00 00 21 44 00 00 00 00 00 00 00 00 00 00 00 03 00 03 00 6a 01 00 00 "
    "21 44 02 00 00 00 00 00 00 00 00 00 00 03 00 1b 01 00 00 02 00 00 00 00 00 02 00 "
    "94 01 00 00";

TEST(CompilerTest, ExampleListGivesTranscriptAndIndex) {
  FakePlatform platform;
  platform.addFile("INTERRUP.LST", kExampleList);
  RunResult result = runOn(platform);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kExampleTranscript);
  ASSERT_EQ(platform.files.count("INTERRUP.IDX"), 1u);
  EXPECT_EQ(hex(platform.files["INTERRUP.IDX"].data), kExampleIndexHex);
  EXPECT_TRUE(platform.temporaryFiles().empty());
}

// Slices of any size, framed on any number of threads, frame the same lines.
TEST(CompilerTest, ExampleListIsTheSameThroughAnySlices) {
  for (size_t bytes : {1, 2, 7, 89, 90, 91, 180, 197, 333}) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", kExampleList);
    platform.processors = 4;
    RunOptions options;
    options.sliceBytes = bytes;
    RunResult result = runOn(platform, {}, options);
    EXPECT_EQ(result.output, kExampleTranscript) << bytes;
    EXPECT_EQ(hex(platform.files["INTERRUP.IDX"].data), kExampleIndexHex) << bytes;
  }
}

}  // namespace
}  // namespace veldix

namespace veldix {
namespace {

const char kHelpTranscript[] =
    "help compiler v1.0 for the interrupt list by pellisar\n"
    "     usage: VELDIX.EXE [input_file]\n"
    "            VELDIX.EXE -? for help\n"
    "     default input_file is INTERRUP.LST, output file is INTERRUP.IDX\n";

TEST(CompilerTest, HelpIsShownForQuestionMarksOptionsAndTwoArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"-?"}, {"/?"}, {"list?.lst"}, {"-h"}, {"--help"}, {"a.lst", "b.lst"}, {"", "-h"}};
  for (const auto& args : cases) {
    FakePlatform platform;
    platform.addFile("a.lst", "Interrupt List\r\n");
    platform.addFile("b.lst", "Interrupt List\r\n");
    RunResult result = runOn(platform, args);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.output, kHelpTranscript) << args[0];
    EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
  }
}

// On a terminal the help rows go out with their own row ends, byte for byte.
TEST(CompilerTest, HelpOnTerminalKeepsItsByteOrder) {
  FakePlatform platform;
  platform.terminal = true;
  RunResult result = runOn(platform, {"-?"});
  EXPECT_EQ(result.output,
            "help compiler v1.0 for the interrupt list by pellisar\n\r"
            "     usage: VELDIX.EXE [input_file]\n\r"
            "            VELDIX.EXE -? for help\r\n"
            "     default input_file is INTERRUP.LST, output file is INTERRUP.IDX\r\n");
}

// --version alone shows the version; with anything else, or in any other
// spelling, it is a list's name or a second argument as ever.
TEST(CompilerTest, VersionOnlyAsTheOneArgument) {
  const std::string version = std::string("veldix ") + VELDIX_VERSION;
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    const char* output;  // empty: the version row
    int status;
  };
  const std::string openError =
      "error opening input file '--versio', run veldix.exe -? for help\n";
  const Case cases[] = {
      {{"--version"}, false, "", 0},
      {{"", "--version", ""}, false, "", 0},  // empty words count as none
      {{"--version"}, true, "", 0},
      {{"--version", "a.lst"}, false, kHelpTranscript, 0},
      {{"a.lst", "--version"}, false, kHelpTranscript, 0},
      {{"--versio"}, false, openError.c_str(), 1},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.terminal = c.terminal;
    platform.addFile("a.lst", "Interrupt List\r\n");
    platform.addFile("--version", "Interrupt List\r\n");
    RunResult result = runOn(platform, c.args);
    std::string expected =
        *c.output ? std::string(c.output) : version + (c.terminal ? "\r\n" : "\n");
    EXPECT_EQ(result.status, c.status) << c.args.size() << " " << c.output;
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
  }
  // A list named --version is opened by a path to it.
  FakePlatform platform;
  platform.keys = {'\r'};
  platform.addFile("--version", "Interrupt List\r\n");
  RunResult result = runOn(platform, {"./--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind("Interrupt List\n", 0), 0u) << result.output;
  EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 1u);
}

TEST(CompilerTest, ListThatCannotBeOpenedIsReported) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {{}, "interrupt.lst"},
      {{"missing.lst"}, "missing.lst"},
      {{"sub"}, "sub"},                // a directory
      {{"locked.lst"}, "locked.lst"},  // unreadable
      {{"bad\x1b[2J.lst"}, "bad\xe2\x86\x90[2J.lst"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.addDirectory("sub");
    platform.addFile("locked.lst", "Interrupt List\r\n");
    platform.files["locked.lst"].unreadable = true;
    RunResult result = runOn(platform, c.args);
    EXPECT_EQ(result.status, 1) << c.shown;
    EXPECT_EQ(result.output, std::string("error opening input file '") + c.shown +
                                 "', run veldix.exe -? for help\n");
    EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
  }
}

std::string doneRow(const std::string& row) {
  size_t columns = 0;
  for (unsigned char c : row) columns += (c & 0xC0) != 0x80;
  return row + std::string(68 - columns, ' ') + "..done.\n";
}

TEST(CompilerTest, EmptyListRunsEveryPhase) {
  FakePlatform platform;
  platform.keys = {'\r'};
  Compiled out = compileList("", RunOptions(), &platform);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.output,
            "warning: probably not the interrupt list..press ENTER to continue anyway\n"
            "\n\n\n" +
                doneRow("") + doneRow("") +
                doneRow("sorting table index : \xe2\x94\x82") + doneRow("") +
                "temporary used memory 0 bytes\ndone.\n");
  EXPECT_EQ(out.index, std::string(4, '\0'));
}

TEST(CompilerTest, LineOf89CharactersIsAcceptedAnd90IsTooLong) {
  Compiled ok = compileList(listWith({std::string(89, 'x')}));
  EXPECT_EQ(ok.status, 0);
  EXPECT_TRUE(ok.written);

  Compiled tooLong = compileList(listWith({std::string(90, 'x')}));
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_FALSE(tooLong.written);
  EXPECT_EQ(tooLong.output,
            "Interrupt List\n(c)\n\n"
            "processing line  :       2 topics :    0 tables :    0  14.2%\n"
            "error in line :       3 line too long\n");
}

// The row above the error stays; the error names line 12 in 8 columns.
TEST(CompilerTest, FatalErrorRowNamesTheLine) {
  std::vector<std::string> lines;
  for (int i = 3; i < 12; ++i) lines.push_back("text");
  lines.push_back(std::string(120, 'y'));
  lines.push_back("never read");
  Compiled out = compileList(listWith(lines));
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("processing line  :      11 topics :"), std::string::npos);
  EXPECT_TRUE(out.output.ends_with("%\nerror in line :      12 line too long\n"))
      << out.output;
  EXPECT_FALSE(out.written);
}

// The last byte of a short read stands in for the terminator, so what the
// last line loses shows in the AH value of a separator written there.
TEST(CompilerTest, LastLineFraming) {
  struct Case {
    const char* tail;
    uint8_t ah;
  };
  const Case cases[] = {
      {"--------D-2144", 0x40},    // no line end: loses its "4"
      {"--------D-2144\n", 0x44},  // a line feed alone: loses nothing
      {"--------D-2144\r", 0x44},
      {"--------D-2144\r\n", 0x44},
  };
  for (const Case& c : cases) {
    Compiled out = compileList(listWith({"text"}) + c.tail);
    ASSERT_EQ(out.topics.size(), 1u) << c.tail;
    EXPECT_EQ(out.topics[0].regs[kAH], c.ah) << c.tail;
    EXPECT_EQ(out.topics[0].lineCount, 0xFFFF);
  }
}

// A carriage return alone: the first byte of the next line is skipped.
TEST(CompilerTest, LoneCarriageReturnSkipsTheNextByte) {
  Compiled skipped = compileList(listWith({"text\r--------D-2144-----"}));
  EXPECT_EQ(skipped.topics.size(), 0u);  // seven hyphens left
  Compiled kept = compileList(listWith({"text\rX--------D-2144-----"}));
  ASSERT_EQ(kept.topics.size(), 1u);
  EXPECT_EQ(kept.topics[0].regs[kAH], 0x44);
  EXPECT_NE(kept.output.find("processing line  :       4"), std::string::npos);
}

// Without carriage returns, a file of 90 bytes or more is one line too long;
// a shorter one is a single line.
TEST(CompilerTest, LineFeedsAloneAreNoLineEnds) {
  std::string unix = "Interrupt List\n(c)\n--------D-21\n";
  Compiled shortOne = compileList(unix);
  EXPECT_EQ(shortOne.status, 0);
  EXPECT_NE(shortOne.output.find("processing line  :       1 topics :    0"),
            std::string::npos);

  std::string longOne = unix;
  while (longOne.size() < 90) longOne += "more text\n";
  Compiled tooLong = compileList(longOne);
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_TRUE(tooLong.output.ends_with("error in line :       1 line too long\n"));
}

// A 0x1A after the last line end is an empty line: counted, and it closes
// the open table.
TEST(CompilerTest, EndOfFileByteIsAnEmptyLine) {
  Compiled out = compileList(listWith({"(Table 0001)", "row"}) + "\x1a");
  EXPECT_NE(out.output.find("processing line  :       5"), std::string::npos);
  ASSERT_EQ(out.tables.size(), 1u);
  EXPECT_EQ(out.tables[0].lineCount, 2);
}

// The machine's room goes to the run's own buffers first; the entries get
// what is left, and the last topic that fits is the last one accepted.
TEST(CompilerTest, EntriesGetWhatTheRunsOwnWorkLeaves) {
  const std::string list = listWith({"--------D-21", "--------D-22", "--------D-23"});
  struct Case {
    unsigned processors;
    int64_t room;  // bytes the machine has beyond the run's own work
    const char* ends;
  };
  const Case cases[] = {
      {1, 96, "temporary used memory 96 bytes\ndone.\n"},
      {4, 96, "temporary used memory 96 bytes\ndone.\n"},
      {1, 95, "error in line :       5 out of memory\n"},
      {1, 64, "error in line :       5 out of memory\n"},
      {4, 63, "error in line :       4 out of memory\n"},
      {1, 0, "error in line :       3 out of memory\n"},
      {1, -100000, "error in line :       3 out of memory\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.sliceBytes = 4096;  // below what a tight room would shrink it to
    const uint64_t working = runWorkingBytes(options);
    FakePlatform platform;
    platform.processors = c.processors;
    platform.machineBytes = static_cast<uint64_t>(static_cast<int64_t>(working) + c.room);
    platform.keys = {'\r'};  // at the low-memory warning, if it comes
    Compiled out = compileList(list, options, &platform);
    EXPECT_EQ(platform.workingBytes, working) << c.room;
    EXPECT_TRUE(out.output.ends_with(c.ends)) << c.room << "\n" << out.output;
    EXPECT_EQ(out.status, std::string_view(c.ends).ends_with("done.\n") ? 0 : 1)
        << c.room;
  }
}

// Under a tight limit the list is read in smaller slices (an eighth of the
// room, at least 64 KiB), so that the memory goes to the entries;
// what is read stays the same.
TEST(CompilerTest, SlicesShrinkWhenTheRoomIsTight) {
  const Compiled roomy = compileList(kExampleList);
  struct Case {
    uint64_t machineBytes;
    size_t buffer;
  };
  for (Case c :
       {Case{0, RunOptions().sliceBytes}, Case{64 << 20, 256 << 10},
        Case{2 << 20, 256 << 10}, Case{256 << 10, 64 << 10}, Case{1000, 64 << 10}}) {
    FakePlatform platform;
    platform.machineBytes = c.machineBytes;
    platform.keys = {'\r'};
    RunOptions expected;
    expected.sliceBytes = c.buffer;
    Compiled out = compileList(kExampleList, RunOptions(), &platform);
    EXPECT_EQ(platform.workingBytes, runWorkingBytes(expected)) << c.machineBytes;
    if (out.status == 0) {
      EXPECT_EQ(out.index, roomy.index) << c.machineBytes;
    }
  }
}

// The row the run ended on, as it stands on the screen, and the one above it.
std::pair<std::string, std::string> lastTwoRows(std::string output) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string row = output.substr(start, end - start);
    if (row.ends_with('\r')) row.pop_back();
    size_t cr = row.rfind('\r');
    rows.push_back(cr == std::string::npos ? row : row.substr(cr + 1));
  }
  if (rows.size() < 2) rows.insert(rows.begin(), 2 - rows.size(), "");
  return {rows[rows.size() - 1], rows[rows.size() - 2]};
}

// Each allocation of a whole run refused in turn, one a run: the run ends
// with "out of memory", at its line within the scan's lines and on a row
// of its own elsewhere (never at a line 0), status 1, with no temporary
// file and the previous index as it was; or, where the refusal is absorbed
// (a sort that can do without its buffer), exactly as without it.
TEST(CompilerTest, RefusedAllocationAnywhereEndsTheRunSoundly) {
  std::ifstream in(std::string(VELDIX_SOURCE_DIR) + "/examples/INTERRUP.LST",
                   std::ios::binary);
  const std::string list((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  ASSERT_FALSE(list.empty());
  for (bool terminal : {false, true}) {
    auto machine = [&](FakePlatform& platform) {
      platform.terminal = terminal;
      platform.addFile("INTERRUP.LST", list);
      platform.addFile("interrupt.idx", "old");
      platform.output.reserve(1 << 20);  // the fake's own record of the output
    };
    FakePlatform clean;
    machine(clean);
    ASSERT_EQ(runCompiler(clean, {}), 0);
    const std::string cleanIndex = clean.files["interrupt.idx"].data;
    int withLine = 0;
    int withoutLine = 0;
    for (long allowed = 0;; ++allowed) {
      SCOPED_TRACE("terminal " + std::to_string(terminal) + ", allocation " +
                   std::to_string(allowed));
      FakePlatform platform;
      machine(platform);
      failAllocationAfter(allowed);
      int status = runCompiler(platform, {});
      bool refused = allocationFailed();
      allowAllocations();
      const std::string& index = platform.files["interrupt.idx"].data;
      EXPECT_TRUE(platform.temporaryFiles().empty());
      EXPECT_EQ(platform.files["INTERRUP.LST"].data, list);
      if (!refused) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(platform.output, clean.output);
        break;
      }
      auto [last, above] = lastTwoRows(platform.output);
      if (status == 0) {
        EXPECT_EQ(platform.output, clean.output);
        EXPECT_EQ(index, cleanIndex);
        continue;
      }
      ASSERT_EQ(status, 1) << platform.output;
      EXPECT_EQ(index, "old") << last;
      EXPECT_EQ(platform.output.find("error in line :       0"), std::string::npos);
      if (last == "error : out of memory") {
        ++withoutLine;
      } else {
        // The progress row of the line stands above the error naming it.
        ASSERT_TRUE(last.starts_with("error in line :") &&
                    last.ends_with(" out of memory"))
            << platform.output;
        ++withLine;
        std::string line = last.substr(15, 8);
        EXPECT_TRUE(above.starts_with("processing line  :" + line + " topics :"))
            << above << "\n"
            << last;
      }
    }
    EXPECT_GT(withLine, 0);
    EXPECT_GT(withoutLine, 0);
  }
}

// Ctrl-C at every point of a run, the rename of the index included: 255
// only while the previous index is what is left; once the new one is in
// place the run goes on to its closing report, status 0, and no "^C".
TEST(CompilerTest, CtrlCEndsTheRunOnlyWhileThePreviousIndexIsLeft) {
  const std::string list = kExampleList;
  auto machine = [&](FakePlatform& platform) {
    platform.addFile("INTERRUP.LST", list);
    platform.addFile("interrupt.idx", "old");
  };
  FakePlatform clean;
  machine(clean);
  ASSERT_EQ(runOn(clean).status, 0);
  const std::string newIndex = clean.files["interrupt.idx"].data;
  for (uint64_t poll = 1; poll <= clean.breakPolls + 2; ++poll) {
    FakePlatform platform;
    machine(platform);
    platform.breakAtPoll = poll;
    RunResult result = runOn(platform);
    const std::string& index = platform.files["interrupt.idx"].data;
    if (result.status == 255) {
      EXPECT_EQ(index, "old") << poll;
      EXPECT_TRUE(result.output.ends_with("^C\n")) << poll;
    } else {
      EXPECT_EQ(result.status, 0) << poll;
      EXPECT_EQ(index, newIndex) << poll;
      EXPECT_EQ(result.output, clean.output) << poll;
    }
    EXPECT_TRUE(platform.temporaryFiles().empty()) << poll;
  }
  // Pressed as the index is renamed into place: too late to stop it.
  FakePlatform platform;
  machine(platform);
  platform.breakAtRename = true;
  RunResult result = runOn(platform);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kExampleTranscript);
  EXPECT_EQ(platform.files["interrupt.idx"].data, newIndex);
}

// A list written while it is scanned, however the scan would end (the
// closing report, or a fatal row the half-written list seems to call for):
// the read error, status 1, and no index.
TEST(CompilerTest, AListWrittenDuringTheScanIsAReadError) {
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    lines.push_back("--------D-21" + std::to_string(i % 10) + "-----------------");
    lines.push_back("INT 21 - topic " + std::to_string(i));
  }
  const std::string list = listWith(lines);
  const int64_t half = static_cast<int64_t>(list.size() / 2);
  // What the other process does to the list half-way through the scan.
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> change;
  };
  const Case cases[] = {
      {"rewritten in place, the same bytes",
       [](FakePlatform& p) {
         p.files["INTERRUP.LST"].modifiedNanos += 1;
         p.files["INTERRUP.LST"].changedNanos += 1;
       }},
      {"a line too long written where the scan goes next",
       [&](FakePlatform& p) {
         FakeFile& file = p.files["INTERRUP.LST"];
         file.data.replace(static_cast<size_t>(half) + 100, 200, std::string(200, 'x'));
         file.modifiedNanos += 1;
         file.changedNanos += 1;
       }},
      {"its modification time put back, its change time tells",
       [](FakePlatform& p) { p.files["INTERRUP.LST"].changedNanos += 1; }},
      {"replaced by a new file of the same bytes",
       [&](FakePlatform& p) {
         p.files.erase("INTERRUP.LST");
         p.addFile("INTERRUP.LST", list);
       }},
      {"grown", [](FakePlatform& p) { p.files["INTERRUP.LST"].data += "more\r\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", list);
    platform.addFile("interrupt.idx", "old");
    bool changed = false;
    platform.onRead = [&](const std::string&, int64_t offset) {
      if (!changed && offset >= half) {
        changed = true;
        c.change(platform);
      }
    };
    RunOptions options;
    options.sliceBytes = 512;
    RunResult result = runOn(platform, {}, options);
    EXPECT_TRUE(changed);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with("\nerror reading input file 'interrupt.lst'\n"))
        << result.output;
    EXPECT_EQ(result.output.find("writing topic index"), std::string::npos);
    EXPECT_EQ(result.output.find("error in line"), std::string::npos);
    EXPECT_EQ(platform.files["interrupt.idx"].data, "old");
    EXPECT_TRUE(platform.temporaryFiles().empty());
  }
  // Left alone, the same list gives its index.
  FakePlatform platform;
  platform.addFile("INTERRUP.LST", list);
  EXPECT_EQ(runOn(platform).status, 0);
}

}  // namespace
}  // namespace veldix
