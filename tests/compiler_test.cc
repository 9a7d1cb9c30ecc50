// Whole runs: command line, transcript bytes and the index written.
#include "driver/compiler.h"

#include <gtest/gtest.h>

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
    "sorting table index : \xe2\x94\x82                                             ..done.\n"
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
      {"-?"}, {"/?"}, {"list?.lst"}, {"-h"}, {"--help"}, {"a.lst", "b.lst"},
      {"", "-h"}};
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

TEST(CompilerTest, ListThatCannotBeOpenedIsReported) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {{}, "interrupt.lst"},
      {{"missing.lst"}, "missing.lst"},
      {{"sub"}, "sub"},              // a directory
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
                doneRow("") + doneRow("") + doneRow("sorting table index : \xe2\x94\x82") +
                doneRow("") + "temporary used memory 0 bytes\ndone.\n");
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

}  // namespace
}  // namespace veldix
