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

// Reading through a small buffer must frame the same lines.
TEST(CompilerTest, ExampleListIsTheSameThroughAnyBuffer) {
  for (size_t bytes : {180, 181, 197, 256, 333}) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", kExampleList);
    RunOptions options;
    options.readBufferBytes = bytes;
    RunResult result = runOn(platform, {}, options);
    EXPECT_EQ(result.output, kExampleTranscript) << bytes;
    EXPECT_EQ(hex(platform.files["INTERRUP.IDX"].data), kExampleIndexHex) << bytes;
  }
}

}  // namespace
}  // namespace veldix
