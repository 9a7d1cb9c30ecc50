// veldix-show: lookups, tables, listings and --check on hand-built indexes,
// then end to end with the compiler on the sample and on generated lists.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/format.h"
#include "platform/posix_files.h"
#include "show/pager.h"
#include "show/show.h"

namespace veldix {
namespace {

// ---- Files and processes ---------------------------------------------------

std::string readFile(const std::string& path) {
  // Binary mode keeps the CR bytes that the line rules depend on. A file that cannot be opened
  // gives an empty string and no error, so callers for whom that matters check the result
  // themselves.
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Replaces what the file held before. The ASSERT returns from this helper alone: a failed write
// marks the test as failed, but the calling test goes on with its next statement.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A fresh directory that is the current one while the object lives, since
// the default names are looked up there.
class TempDir {
 public:
  // mkdtemp writes the chosen name back into its argument, so the pattern has to be a modifiable
  // array. The old directory is read before chdir, since the destructor needs it to get back.
  // getcwd with a null buffer allocates the string, hence the free.
  TempDir() {
    char pattern[] = "/tmp/veldix-show-test-XXXXXX";
    char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    char* cwd = getcwd(nullptr, 0);
    old_ = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  // Leaves the directory before deleting it, and gives up the deletion if that fails. FTW_DEPTH
  // visits the contents before the directory that holds them, so remove() finds directories
  // already empty; FTW_PHYS keeps the walk from following symbolic links out of the tree.
  ~TempDir() {
    if (chdir(old_.c_str()) != 0) return;
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
          return remove(p);
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};

// Filled alike by show() and runProgram(), so a run inside the test process can be compared with
// one of the built program. A status of -1 means that none has been stored yet.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command inside the test process. Relative names are looked up in the current directory,
// so a TempDir has to be alive and its files written before the call.
Result show(const std::vector<std::string>& args) {
  PosixFileSystem names;
  Result result;
  result.status = runShow(args, names, &result.out, &result.err);
  return result;
}

// Runs a program in the current directory with standard input empty.
Result runProgram(const std::vector<std::string>& argv) {
  // Output goes to files instead of pipes, so the parent can wait for the child first without the
  // child blocking on a full pipe. The two capture files exist in the current directory while the
  // program runs and are removed once read.
  Result result;
  std::string outPath = "stdout.capture", errPath = "stderr.capture";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The pointers borrow the strings in argv, which stay alive until execvp replaces the process
    // image. The closing null pointer is how execvp finds the end of the arguments.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. 127 is the shell's status for a command that was not found,
    // and the python3 checks below rely on it. _exit skips the exit handlers and buffered output
    // that the child inherited from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is folded into the status the way shells do it: SIGABRT, signal 6, gives
  // 134. A crash therefore cannot pass for the statuses 0, 1 or 2 that the tests expect.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

// ---- Hand-built lists and indexes ------------------------------------------

// Builds a list line by line and the records an exact index holds for it.
struct ListMaker {
  // topics and blocks grow together, so blocks[i] is the expected output for topics[i]. text keeps
  // the line ends of the list, while blocks end their lines with a plain newline as the printed
  // output does.
  std::string text;
  std::vector<TopicEntry> topics;
  std::vector<TableEntry> tables;  // ascending number
  std::vector<std::string> blocks;  // each topic as veldix-show prints it

  // Text added while no topic is open reaches the list but no record and no block. `end` lets a
  // test choose unusual line ends or none at all; the block gets a newline either way, because the
  // reader prints one.
  void line(const std::string& s, const std::string& end = "\r\n") {
    text += s + end;
    if (!topics.empty() && open) {
      ++topics.back().lineCount;
      blocks.back() += s + "\n";
    }
  }
  // A separator that opens a topic; its lines follow with line().
  TopicEntry& topic(const std::string& separator, uint8_t intNo) {
    // Clearing `open` first keeps the new separator from being counted as a line of the topic
    // before it. The offset is taken after the separator is written, so it points at the line that
    // follows. The returned reference is good until the next topic() call, which may move the
    // vector's elements.
    open = false;
    line(separator);
    TopicEntry t;
    t.regMask = kNoRegisters;
    t.intNo = intNo;
    t.offset = static_cast<int32_t>(text.size());
    t.lineCount = 0;
    topics.push_back(t);
    blocks.push_back(separator + "\n");
    open = true;
    return topics.back();
  }
  // A separator that opens no topic.
  void closeTopic(const std::string& separator) {
    // Lines after this separator belong to no topic until topic() is called again, as with the
    // closing words of the sample.
    open = false;
    line(separator);
  }
  // Table `number` starts at the next line and takes `lines` lines.
  void table(int number, uint16_t lines) {
    // Notes the position and changes neither text nor topics, so it must be called just before the
    // table's first line. The caller then adds the lines itself; inside an open topic they count
    // for that topic as well. Numbers have to be given in ascending order, because indexBytes
    // fills gaps while moving forward.
    TableEntry t;
    t.number = number;
    t.offset = static_cast<int32_t>(text.size());
    t.lineCount = lines;
    tables.push_back(t);
  }

  // True from topic() until the next closeTopic(); decides whether line() updates the last topic.
  bool open = false;
};

std::string indexBytes(const std::vector<TopicEntry>& topics,
                       const std::vector<TableEntry>& tables) {
  // The header holds two 16-bit counts: topics at byte 0 and tables at byte 2. The second leaves
  // out fillers, so the sample gives 9 and 2 although three table records follow. With 21 bytes a
  // topic and 6 a table record, its index takes 4 + 9 * 21 + 3 * 6 = 211 bytes.
  std::string out(4, '\0');
  putU16(reinterpret_cast<uint8_t*>(&out[0]), static_cast<uint16_t>(topics.size()));
  putU16(reinterpret_cast<uint8_t*>(&out[2]), static_cast<uint16_t>(tables.size()));
  for (const TopicEntry& t : topics) {
    TopicRecord r = topicRecordBytes(t);
    out.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  // `next` is the number the next record stands for. For tables 1 and 3 it writes record 1, moves
  // to 2, writes a filler there and then record 3. Table n thus ends up as the nth record, and no
  // filler follows the last table.
  int next = 1;
  for (const TableEntry& t : tables) {
    for (; next < t.number; ++next) {
      TableRecord f = fillerRecordBytes();
      out.append(reinterpret_cast<const char*>(f.data()), f.size());
    }
    TableRecord r = tableRecordBytes(t);
    out.append(reinterpret_cast<const char*>(r.data()), r.size());
    next = t.number + 1;
  }
  return out;
}

// kNoRegisters is a marker and not a set of bits, so it has to be cleared before the first
// register is added. Later calls on the same topic add to the mask and leave earlier registers in
// place.
void setByte(TopicEntry& t, ByteRegister reg, uint8_t value) {
  if (t.regMask == kNoRegisters) t.regMask = 0;
  t.regMask |= static_cast<uint16_t>(1u << reg);
  t.regs[reg] = value;
}

// The fixture most cases share: topics for several interrupts with
// registers of every kind, a note and an end separator that open no topic,
// and tables 1 and 3 (2 is missing).
ListMaker sampleList() {
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c) test");
  // Comes before the first topic, so the note and the line under it must show up in no record and
  // no block.
  m.closeTopic("--------!---Note------------");
  m.line("Numbers are hexadecimal.");
  m.topic("--------B-00----------------", 0x00);                 // 0
  m.line("INT 00 - DIVIDE ERROR");
  m.topic("--------D-21----------------", 0x21);                 // 1
  m.line("INT 21 - DOS - any function");
  setByte(m.topic("--------D-2130--------------", 0x21), kAH, 0x30);  // 2
  m.line("INT 21 - GET VERSION");
  m.line("Return: AL = major version");
  // The topic is changed through this reference before the next topic() call. Adding lines in
  // between is harmless, as line() does not resize the topics vector.
  TopicEntry& t3 = m.topic("--------D-214400------------", 0x21);  // 3
  setByte(t3, kAH, 0x44);
  setByte(t3, kAL, 0x00);
  m.line("INT 21 - IOCTL - GET DEVICE INFORMATION");
  TopicEntry& t4 = m.topic("--------D-214402------------", 0x21);  // 4
  setByte(t4, kAH, 0x44);
  setByte(t4, kAL, 0x02);
  m.line("INT 21 - IOCTL - READ FROM CONTROL CHANNEL");
  m.line("");
  // The table covers the three lines from its marker to the 00h row and leaves out the blank line
  // after them. Topic 4 counts that blank too: one heading, one blank, three table lines and one
  // blank make 6.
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
  // SI is a whole-word register, so the mask and value are set directly and not through setByte,
  // which handles byte registers. The assignment also replaces the kNoRegisters that topic()
  // stored.
  t7.regMask = kMaskSI;
  t7.si = 0x4F52;
  m.line("INT 10 - SI CHECK");
  TopicEntry& t8 = m.topic("--------X-2F----DI0001------", 0x2F);  // 8
  t8.regMask = kMaskDI;
  t8.di = 0x0001;
  m.line("INT 2F - DI CHECK");
  // Skipping number 2 makes indexBytes write a filler, which the table, listing and check tests
  // depend on.
  m.table(3, 2);
  m.line("Bit(s)  Description     (Table 0003)");
  m.line(" 0      ready");
  m.line("");
  m.closeTopic("--------!---End-------------");
  m.line("Thanks to everyone.");
  return m;
}

// Writes `m` as the default-named list and index in the current directory.
void writeListAndIndex(const ListMaker& m) {
  writeFile("INTERRUP.LST", m.text);
  writeFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
}

std::string joinBlocks(const ListMaker& m, const std::vector<int>& which) {
  // Keeps the order given in `which`, so a test states both which topics are printed and in what
  // order.
  std::string out;
  for (int i : which) out += m.blocks[i];
  return out;
}

// ---- Lookups -----------------------------------------------------------------

TEST(ShowLookup, PrintsMatchingTopicsMostSpecificFirst) {
  // `topics` holds indexes into the sample in the order of the expected output. An empty list
  // means that the lookup must find nothing.
  struct Case {
    std::vector<std::string> args;
    std::vector<int> topics;
  };
  // For 21 with AL=02, topic 3 drops out because it gives AL=00. Topic 4 agrees; topics 2, 5 and 1
  // give no AL and stay. Topic 4 comes first with two registers, then 2 and 5 with AH alone, then
  // 1 with none. BX=1235 drops topic 6, whose BL is 34, and leaves topic 7, which asks for SI
  // only.
  const Case cases[] = {
      {{"00"}, {0}},
      {{"0"}, {0}},
      // Every topic of INT 21; AH+AL topics, then AH ones, then the general
      // one, each group in list order.
      {{"21"}, {3, 4, 2, 5, 1}},
      {{"21/44"}, {3, 4, 5, 1}},
      {{"21/44/02"}, {4, 5, 1}},
      {{"21/44/02", "AL=02"}, {4, 5, 1}},
      // A register asked for but not given by a topic does not exclude it.
      {{"21", "AL=02"}, {4, 2, 5, 1}},
      {{"21/31"}, {1}},
      {{"10", "BX=1234"}, {6, 7}},
      {{"10/4f/02", "bx=1234"}, {6, 7}},
      {{"10", "BH=12", "BL=34"}, {6, 7}},
      {{"10", "BX=1235"}, {7}},
      {{"10", "SI=4F52"}, {6, 7}},
      {{"10", "si=4f53"}, {6}},
      {{"2F", "DI=1"}, {8}},
      {{"2F", "DI=2"}, {}},
      {{"-l", "INTERRUP.LST", "-i", "INTERRUP.IDX", "21/30"}, {2, 1}},
  };
  TempDir dir;
  ListMaker m = sampleList();
  writeListAndIndex(m);
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    Result r = show(c.args);
    // Finding nothing is status 1, which sets it apart from the status 2 of a bad command line;
    // the message itself is checked in the next test.
    if (c.topics.empty()) {
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_EQ(r.out, "") << label;
      continue;
    }
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.out, joinBlocks(m, c.topics)) << label;
    EXPECT_EQ(r.err, "") << label;
  }
}

TEST(ShowLookup, NoTopicNamesWhatWasAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The message repeats the request in normal form. dx=0a0b becomes DH=0A DL=0B, since byte
  // registers are kept as halves, and DI=2 is padded to the four digits of a word register.
  const Case cases[] = {
      {{"22"}, "veldix-show: no topic for INT 22\n"},
      {{"2f", "dx=0a0b", "DI=2"},
       "veldix-show: no topic for INT 2F DH=0A DL=0B DI=0002\n"},
  };
  TempDir dir;
  writeListAndIndex(sampleList());
  for (const Case& c : cases) {
    Result r = show(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(ShowUsage, BadCommandLinesAreStatusTwo) {
  // Besides malformed numbers and options, the cases hold requests that contradict themselves.
  // 21/44 with AH=45 sets AH twice, and BX=1234 already makes BL 34, so BL=35 clashes with it.
  // Repeating a register with an equal value is allowed, as the lookup of 21/44/02 with AL=02
  // shows.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"2G"},
      {"121"},
      {"0x21"},
      {"21h"},
      {"21/"},
      {"/44"},
      {"21/44/02/01"},
      {"21", "AX=4400"},
      {"21", "AH"},
      {"21", "AH="},
      {"21", "AH=123"},
      {"21", "SI=12345"},
      {"21", "BX=zz"},
      {"21/44", "AH=45"},
      {"21", "BX=1234", "BL=35"},
      {"-x"},
      {"--json"},
      {"21", "--json"},
      {"21", "--topics"},
      {"--topics", "--check"},
      {"-t"},
      {"-t", "x"},
      {"-t", "0"},
      {"-t", "-1"},
      {"-t", "1", "21"},
      {"-l"},
      {"-i", ""},
  };
  // A valid list and index are in place, so the failures come from the command lines and not from
  // missing files, which would be status 1.
  TempDir dir;
  writeListAndIndex(sampleList());
  for (const auto& args : cases) {
    Result r = show(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("veldix-show: "), std::string::npos);
  }
}

TEST(ShowUsage, HelpPrintsUsageWithoutFiles) {
  TempDir dir;  // empty: help needs neither list nor index
  for (const char* flag : {"-h", "--help", "-?"}) {
    Result r = show({flag});
    EXPECT_EQ(r.status, 0);
    // rfind with start position 0 can match only at the beginning, so this checks that the output
    // starts with the usage line.
    EXPECT_EQ(r.out.rfind("usage: veldix-show", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// ---- Tables ------------------------------------------------------------------

TEST(ShowTable, PrintsItsLinesOrSaysThereIsNone) {
  struct Case {
    std::string number;
    int status;
    std::string out;
    std::string err;
  };
  // Leading zeros do not matter: 0001 selects table 1. Number 2 has a record, but it is a filler,
  // so it is reported like 4 and 99999, which lie past the last record. The last of these does not
  // fit in 16 bits and must not wrap round to another table. The expected texts end before the
  // blank line that closes a table.
  const Case cases[] = {
      {"1", 0, "(Table 0001)\nValues for status:\n 00h none\n", ""},
      {"0001", 0, "(Table 0001)\nValues for status:\n 00h none\n", ""},
      {"3", 0, "Bit(s)  Description     (Table 0003)\n 0      ready\n", ""},
      {"2", 1, "", "veldix-show: the list has no table 2\n"},
      {"4", 1, "", "veldix-show: the list has no table 4\n"},
      {"99999", 1, "", "veldix-show: the list has no table 99999\n"},
  };
  TempDir dir;
  writeListAndIndex(sampleList());
  for (const Case& c : cases) {
    Result r = show({"-t", c.number});
    EXPECT_EQ(r.status, c.status) << c.number;
    EXPECT_EQ(r.out, c.out) << c.number;
    EXPECT_EQ(r.err, c.err) << c.number;
  }
}

// ---- Listings ----------------------------------------------------------------

TEST(ShowListing, OneRecordALine) {
  TempDir dir;
  ListMaker m = sampleList();
  writeListAndIndex(m);
  // Offsets are taken from the maker, so editing the sample's text does not break the expected
  // listing. The line counts are written out and do need care.
  auto at = [&](int i) { return std::to_string(m.topics[i].offset); };
  Result topics = show({"--topics"});
  EXPECT_EQ(topics.status, 0);
  // Records appear in index order, not by how specific they are as in a lookup: topic 5 with AH
  // alone still follows 3 and 4, and topic 1 stays ahead of them. In the table listing below, the
  // filler shows up as a record with offset 0 and 2 lines.
  EXPECT_EQ(topics.out,
            "INT 00  offset " + at(0) + "  lines 1\n"
            "INT 21  offset " + at(1) + "  lines 1\n"
            "INT 21 AH=30  offset " + at(2) + "  lines 2\n"
            "INT 21 AH=44 AL=00  offset " + at(3) + "  lines 1\n"
            "INT 21 AH=44 AL=02  offset " + at(4) + "  lines 6\n"
            "INT 21 AH=44  offset " + at(5) + "  lines 1\n"
            "INT 10 AH=4F AL=02 BH=12 BL=34  offset " + at(6) + "  lines 1\n"
            "INT 10 SI=4F52  offset " + at(7) + "  lines 1\n"
            "INT 2F DI=0001  offset " + at(8) + "  lines 4\n");
  Result tables = show({"--tables"});
  EXPECT_EQ(tables.status, 0);
  EXPECT_EQ(tables.out,
            "TABLE 1  offset " + std::to_string(m.tables[0].offset) +
                "  lines 3\n"
                "TABLE 2  offset 0  lines 2  filler\n"
                "TABLE 3  offset " + std::to_string(m.tables[1].offset) +
                "  lines 2\n");
  // With both options the output is the two listings one after the other, with nothing between
  // them.
  Result both = show({"--topics", "--tables"});
  EXPECT_EQ(both.out, topics.out + tables.out);
}

// Turns --json output back into the text listing; the two must agree.
const char kJsonToText[] = R"(
import json, sys
for o in json.load(open(sys.argv[1])):
    if o["type"] == "topic":
        regs = "".join(" %s=%0*X" % (k, 4 if k in ("SI", "DI") else 2, v)
                       for k, v in o["regs"].items())
        print("INT %02X%s  offset %d  lines %d" % (o["int"], regs, o["offset"], o["lines"]))
    else:
        print("TABLE %d  offset %d  lines %d%s" % (o["table"], o["offset"], o["lines"],
              "  filler" if o["filler"] else ""))
)";

// Checks that `args` + --json parses and says what `args` says as text.
void expectJsonMatchesText(const std::vector<std::string>& args) {
  // Runs the same arguments twice, turns the JSON back into text with the Python script and
  // compares the two. A missing or misnamed field therefore shows up even where the JSON is well
  // formed. It writes listing.json to the current directory, so a TempDir is needed.
  std::vector<std::string> json = args;
  json.push_back("--json");
  Result asText = show(args);
  Result asJson = show(json);
  ASSERT_EQ(asJson.status, 0) << asJson.err;
  writeFile("listing.json", asJson.out);
  Result parsed = runProgram({"python3", "-c", kJsonToText, "listing.json"});
  // A skip inside a helper ends the helper and marks the test as skipped; the statements after the
  // call in the test still run.
  if (parsed.status == 127) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(parsed.status, 0) << parsed.err << asJson.out;
  EXPECT_EQ(parsed.out, asText.out);
}

TEST(ShowListing, JsonParsesAndAgreesWithText) {
  TempDir dir;
  writeListAndIndex(sampleList());
  expectJsonMatchesText({"--topics"});
  expectJsonMatchesText({"--tables"});
  expectJsonMatchesText({"--topics", "--tables"});
  // An index with no records at all is still an array.
  writeFile("empty.idx", std::string(4, '\0'));
  // Four zero bytes are a complete index: a header that counts no topics and no tables.
  Result empty = show({"-i", "empty.idx", "--topics", "--tables", "--json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "[]\n");
}

// ---- List text on the terminal ---------------------------------------------

TEST(ShowText, ListLinesAreCodePage437WithTabStops) {
  struct Case {
    std::string line;
    std::string shown;
  };
  // A tab fills up to the next multiple of 8 columns. After "a" that is seven blanks; "12345678"
  // and "AH = 00h" already end on a stop, so their tab adds eight. Bytes that would be control
  // codes come out as the glyphs of code page 437: 0x9B, a control introducer in 8-bit terminals,
  // becomes a cent sign, and 0xFF a no-break space.
  const Case cases[] = {
      {"plain", "plain"},
      {"a\tb", "a       b"},
      {"12345678\tx", "12345678        x"},
      {"\t\t|", "                |"},
      {"AH = 00h\t\xB3 box", "AH = 00h        \xE2\x94\x82 box"},
      {"\x1B[2J", "\xE2\x86\x90[2J"},            // ESC as its arrow glyph
      {std::string("a\0b", 3), "a b"},            // NUL as a blank
      {"\x07\x08\x7F", "\xE2\x80\xA2\xE2\x97\x98\xE2\x8C\x82"},
      {"\x9B\x80\xFF", "\xC2\xA2\xC3\x87\xC2\xA0"},  // no C1 control
  };
  for (const Case& c : cases) {
    std::string out;
    appendListLine(&out, c.line);
    EXPECT_EQ(out, c.shown) << c.line;
  }
}

// True when `text` is valid UTF-8 and holds no control character but '\n'.
bool safeForTerminal(const std::string& text) {
  // Walks the text one character at a time. Newline and printable ASCII pass at once; other bytes
  // below 0x80, among them ESC and DEL, find no length in the next step and are rejected.
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    // The first byte gives the length of the sequence. Bytes 0x80 to 0xC1 give 0: they are either
    // continuation bytes without a start or starts of overlong two-byte forms. A sequence cut off
    // by the end of the text fails as well.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return false;
    // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Values 0x80 to 0x9F are the C1 controls, which are valid UTF-8 but can still steer a
    // terminal. C2 9B decodes to 0x9B and fails; C2 A2 decodes to 0xA2 and passes.
    if (cp < 0xA0) return false;
    i += n;
  }
  return true;
}

TEST(ShowText, NoByteOfTheListDrivesTheTerminal) {
  TempDir dir;
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c)");
  std::string every;
  // CR is left out because it would end the line and swallow the byte after it. The other 255
  // bytes stay, newline included, since a newline alone does not end a line of the list.
  for (int b = 0; b < 256; ++b) {
    if (b != '\r') every += static_cast<char>(b);
  }
  m.topic("--------X-33\x1B]0;title\x07--", 0x33);
  // The 255 bytes are spread over three lines of 80, 80 and 95, which also puts control bytes at
  // different columns.
  m.line(every.substr(0, 80));
  m.line(every.substr(80, 80));
  m.line(every.substr(160));
  m.closeTopic("--------!---");
  m.table(1, 1);
  // The literal is split after \x9B because a hex escape takes in as many hex digits as follow;
  // "\x9B31m" would be read as one oversized character. The table stands after the closing
  // separator and so belongs to no topic.
  m.line("\x1B[31m(Table 0001)\x9B" "31m");
  writeListAndIndex(m);
  Result topic = show({"33"});
  EXPECT_EQ(topic.status, 0) << topic.err;
  // A lower limit on the size makes sure that the bytes are shown as glyphs; dropping them would
  // also satisfy the check below.
  EXPECT_GT(topic.out.size(), 300u);
  EXPECT_TRUE(safeForTerminal(topic.out)) << topic.out;
  Result table = show({"-t", "1"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(safeForTerminal(table.out)) << table.out;
  EXPECT_NE(table.out.find("(Table 0001)"), std::string::npos);
}

TEST(ShowText, NamesInMessagesAreShownSafely) {
  TempDir dir;
  writeListAndIndex(sampleList());
  // The name holds an ESC sequence and a bare 0x9B, and the error message has to repeat it. ESC
  // must come out as the arrow glyph, as it does in list text, so the name can still be
  // recognised.
  Result r = show({"-i", "bad\x1B[2J\x9B" "2J.idx", "21"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(safeForTerminal(r.err)) << r.err;
  EXPECT_NE(r.err.find("bad\xE2\x86\x90[2J"), std::string::npos) << r.err;
  Result word = show({"21", "AH=\x1B"});
  EXPECT_EQ(word.status, 2);
  EXPECT_TRUE(safeForTerminal(word.err)) << word.err;
  // A name in UTF-8 stays readable.
  Result utf8 = show({"-l", "liste-\xC3\xA9t\xC3\xA9.lst", "21"});
  EXPECT_EQ(utf8.status, 1);
  EXPECT_NE(utf8.err.find("liste-\xC3\xA9t\xC3\xA9.lst"), std::string::npos);
}

// ---- Line ends ---------------------------------------------------------------

TEST(ShowLineEnds, FollowTheCompilersLineRules) {
  // `build` receives a maker that already holds the two header lines. `out` is written out in full
  // instead of being taken from the blocks, because some cases alter the records by hand.
  struct Case {
    const char* name;
    std::function<void(ListMaker&)> build;
    std::vector<std::string> args;
    std::string out;
  };
  // A line ends at a CR, and the one byte after it is dropped. With "\rX" the X vanishes, and with
  // "\r\r" the second CR is that dropped byte, so no empty line appears between "second" and
  // "third".
  const Case cases[] = {
      {"the byte after a CR is skipped whatever it is",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         m.line("first", "\rX");
         m.line("second", "\r\r");
         m.line("third");
         m.closeTopic("--------!---");
       },
       {"21"},
       "--------D-21--\nfirst\nsecond\nthird\n"},
      {"a separator on the last line has no text",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         // 0xFFFF is the count stored for a topic whose separator is the last line. It must be
         // read as no lines and not as 65535 lines running past the end.
         m.topics.back().lineCount = 0xFFFF;
       },
       {"21"},
       "--------D-21--\n"},
      {"a last separator without a line end",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         // Cuts the two bytes of the line end off again. The recorded offset then lies one byte
         // past the end of the list, and both the lookup and --check have to accept it together
         // with the 0xFFFF count.
         m.text.resize(m.text.size() - 2);
         m.topics.back().offset = static_cast<int32_t>(m.text.size() + 1);
         m.topics.back().lineCount = 0xFFFF;
       },
       {"21"},
       "--------D-21--\n"},
      {"a last line without a line end is shown whole",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         m.line("one");
         // The list stops right after "two", yet the output must still close the line with a
         // newline.
         m.line("two", "");
       },
       {"21"},
       "--------D-21--\none\ntwo\n"},
      {"a table on the last line",
       [](ListMaker& m) {
         m.table(1, 1);
         m.line("(Table 0001)", "");
       },
       {"-t", "1"},
       "(Table 0001)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ListMaker m;
    m.line("Interrupt List");
    m.line("(c)");
    c.build(m);
    writeListAndIndex(m);
    Result r = show(c.args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    // The same index must also pass --check, so the reader and the checker agree on these edge
    // cases.
    Result check = show({"--check"});
    EXPECT_EQ(check.status, 0) << c.name << ": " << check.err;
  }
}

// ---- Indexes that do not fit -----------------------------------------------

void setTopicField(std::string& index, int topic, int field, uint32_t value,
                   int width) {
  // Positions follow from a 4-byte header and 21-byte topic records; topic and field start at 0.
  // The tests use field 2 for the 16-bit line count and field 4 for the 32-bit offset, so the
  // offset of topic 2 is at byte 4 + 42 + 4 = 50.
  uint8_t* at = reinterpret_cast<uint8_t*>(&index[4 + 21 * topic + field]);
  if (width == 2) {
    putU16(at, static_cast<uint16_t>(value));
  } else {
    putU32(at, value);
  }
}

void setTableField(std::string& index, int topics, int record, int field,
                   uint32_t value, int width) {
  // Table records are 6 bytes and follow the topics, so the topic count is needed to find them.
  // Field 0 is the 16-bit line count and field 2 the 32-bit offset. `record` counts fillers: table
  // 3 of the sample is record 2, at byte 4 + 189 + 12 = 205.
  uint8_t* at =
      reinterpret_cast<uint8_t*>(&index[4 + 21 * topics + 6 * record + field]);
  if (width == 2) {
    putU16(at, static_cast<uint16_t>(value));
  } else {
    putU32(at, value);
  }
}

TEST(ShowBadIndex, ClearErrorNamingTheIndex) {
  ListMaker m = sampleList();
  // Built once and copied for each case, so one corruption cannot leak into the next.
  const std::string good = indexBytes(m.topics, m.tables);
  const int topics = static_cast<int>(m.topics.size());
  const uint32_t listSize = static_cast<uint32_t>(m.text.size());
  struct Case {
    const char* name;
    std::function<void(std::string&)> corrupt;
    std::vector<std::vector<std::string>> commands;  // each must fail
    std::string message;
  };
  // The commands listed are those that must notice the damage. A case with --check alone makes no
  // claim about lookups. Turning the filler into a table works by changing its line count from 2
  // to 3: a filler is known by offset 0 together with 2 lines, so the record then counts as a real
  // table.
  const Case cases[] = {
      {"empty file", [](std::string& i) { i.clear(); },
       {{"21"}, {"-t", "1"}, {"--topics"}, {"--check"}}, "too short to be an index"},
      {"three bytes", [](std::string& i) { i.resize(3); },
       {{"21"}, {"--tables"}, {"--check"}}, "too short to be an index"},
      {"topic records cut off", [](std::string& i) { i.resize(4 + 21 * 3 + 5); },
       {{"21"}, {"-t", "1"}, {"--topics"}, {"--check"}}, "is truncated"},
      {"topic count too large",
       [](std::string& i) { putU16(reinterpret_cast<uint8_t*>(&i[0]), 0xFFFF); },
       {{"21"}, {"--topics"}, {"--check"}}, "is truncated"},
      {"last byte cut", [](std::string& i) { i.pop_back(); },
       {{"21"}, {"-t", "1"}, {"--tables"}, {"--check"}}, "does not fit its counts"},
      {"table count above the records",
       [](std::string& i) { putU16(reinterpret_cast<uint8_t*>(&i[2]), 4); },
       {{"21"}, {"-t", "1"}, {"--tables"}, {"--check"}}, "is truncated"},
      {"last table record cut",
       [](std::string& i) { i.resize(i.size() - 6); },
       {{"--check"}}, "holds 1 table besides fillers, its header gives 2"},
      {"filler turned into a table",
       [&](std::string& i) { setTableField(i, topics, 1, 0, 3, 2); },
       {{"--check"}}, "holds 3 tables besides fillers, its header gives 2"},
      {"topic offset past the list",
       [&](std::string& i) { setTopicField(i, 2, 4, listSize + 100, 4); },
       {{"21/30"}, {"--check"}}, "outside the list"},
      {"negative topic offset",
       [&](std::string& i) { setTopicField(i, 2, 4, 0xFFFFFFF0u, 4); },
       {{"21/30"}, {"--check"}}, "outside the list"},
      {"topic offset one byte on",
       [&](std::string& i) {
         // One byte on is inside the topic's first line, so it is not a line start.
         setTopicField(i, 2, 4, m.topics[2].offset + 1, 4);
       },
       {{"21/30"}, {"--check"}}, "not at the start of a line after a separator line"},
      {"topic offset at a text line",
       [&](std::string& i) {
         // "INT 21 - GET VERSION" is 20 characters and its line end 2 more, so 22 bytes on is the
         // start of the "Return:" line. That is a proper line start, but the line before it is
         // text and not a separator.
         setTopicField(i, 2, 4, m.topics[2].offset + 22, 4);
       },
       {{"21/30"}, {"--check"}}, "not at the start of a line after a separator line"},
      {"topic after a separator that opens no topic",
       [&](std::string& i) {
         // This line does follow a separator, but one marked with '!', which opens no topic.
         // Looking for the dashes alone would let it through.
         setTopicField(i, 0, 4, static_cast<uint32_t>(m.text.find("Numbers")),
                       4);
       },
       {{"00"}, {"--check"}}, "after a separator line"},
      {"topic lines past the end",
       [&](std::string& i) { setTopicField(i, 8, 2, 500, 2); },
       {{"2F"}, {"--check"}}, "lines run past the end of the list"},
      {"topics out of order",
       [&](std::string& i) {
         // The offset of topic 5 is a good position by itself. The fault shows only in comparison
         // with a neighbour, as topic 2 now lies before topic 1.
         setTopicField(i, 1, 4, m.topics[5].offset, 4);
       },
       {{"--check"}}, "not after the topic before it"},
      {"table offset past the list",
       [&](std::string& i) { setTableField(i, topics, 0, 2, listSize, 4); },
       {{"-t", "1"}, {"--check"}}, "outside the list"},
      {"table offset inside a line",
       [&](std::string& i) {
         // Three bytes on falls within the text "(Table 0001)".
         setTableField(i, topics, 0, 2, m.tables[0].offset + 3, 4);
       },
       {{"-t", "1"}, {"--check"}}, "not at the start of a line"},
      {"table lines past the end",
       [&](std::string& i) { setTableField(i, topics, 2, 0, 400, 2); },
       {{"-t", "3"}, {"--check"}}, "lines run past the end of the list"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile("INTERRUP.LST", m.text);
    std::string index = good;
    c.corrupt(index);
    writeFile("INTERRUP.IDX", index);
    for (const auto& command : c.commands) {
      std::string label = std::string(c.name) + " " +
                          ::testing::PrintToString(command);
      Result r = show(command);
      EXPECT_EQ(r.status, 1) << label << ": " << r.out;
      // Nothing may reach standard output before the error is found, or a user could take part of
      // a topic for the whole.
      EXPECT_EQ(r.out, "") << label;
      EXPECT_NE(r.err.find("index INTERRUP.IDX"), std::string::npos)
          << label << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos)
          << label << ": " << r.err;
    }
  }
}

TEST(ShowBadIndex, IndexOfAnotherList) {
  TempDir dir;
  ListMaker m = sampleList();
  writeFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
  // The same list with one more header line: every offset is off.
  writeFile("INTERRUP.LST", "Interrupt List\r\nextra line\r\n" +
                                m.text.substr(m.text.find("(c)")));
  // The extra line is 10 characters plus its line end, so the stored offsets fall 12 bytes short
  // of the real positions. Messages count topics from 1, so topic 1 here is the sample's topic 0.
  Result check = show({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("index INTERRUP.IDX does not belong to list "
                           "INTERRUP.LST: topic 1 (INT 00)"),
            std::string::npos)
      << check.err;
  // An ordinary lookup has to notice the mismatch as well, without --check, and print nothing.
  Result lookup = show({"21"});
  EXPECT_EQ(lookup.status, 1);
  EXPECT_EQ(lookup.out, "");
  EXPECT_NE(lookup.err.find("does not belong to list"), std::string::npos);
}

TEST(ShowCheck, PassesOnAMatchingIndex) {
  TempDir dir;
  writeListAndIndex(sampleList());
  Result r = show({"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The 33 lines are those of the whole list: 4 before the first topic, 9 topic separators, 18
  // lines within topics, the end separator and the closing words. A line added to the sample
  // changes this number.
  EXPECT_EQ(r.out,
            "index INTERRUP.IDX fits list INTERRUP.LST: 9 topics, 2 tables, "
            "1 filler, 33 lines\n");
  EXPECT_EQ(r.err, "");
}

TEST(ShowCheck, MissingFilesAreStatusOne) {
  TempDir dir;
  // With neither file present, the index is the one reported.
  Result noIndex = show({"--check"});
  EXPECT_EQ(noIndex.status, 1);
  EXPECT_NE(noIndex.err.find("cannot open index INTERRUP.IDX"),
            std::string::npos)
      << noIndex.err;
  // Now the index exists and the list is what is missing. The index holds no tables, which a topic
  // lookup does not need.
  writeFile("INTERRUP.IDX", indexBytes(sampleList().topics, {}));
  Result noList = show({"21"});
  EXPECT_EQ(noList.status, 1);
  EXPECT_NE(noList.err.find("cannot find list interrupt.lst"),
            std::string::npos)
      << noList.err;
  // Something does exist under this name, so the message has to differ from the one for a missing
  // index.
  mkdir("dir.idx", 0700);
  Result directory = show({"-i", "dir.idx", "--topics"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("not a regular file"), std::string::npos);
}

// ---- Names -------------------------------------------------------------------

TEST(ShowNames, DefaultsFollowTheDosNameRules) {
  struct Case {
    std::string list;
    std::string index;
    std::vector<std::string> args;
  };
  // Default names are found in upper, lower or mixed case, with the base name either whole or cut
  // to eight characters. The last case applies the cut to a name from the command line:
  // longlistname.lst is found as LONGLIST.LST. The case before it finds a file that bears the long
  // name itself.
  const Case cases[] = {
      {"interrupt.lst", "INTERRUP.IDX", {"21/30"}},
      {"INTERRUP.LST", "interrupt.idx", {"21/30"}},
      {"Interrup.Lst", "Interrupt.Idx", {"21/30"}},
      {"InterRupt.LST", "interrup.idx", {"21/30"}},
      {"other.lst", "other.idx", {"-l", "OTHER.LST", "-i", "Other.IDX", "21/30"}},
      {"longlistname.lst", "x.idx", {"-l", "longlistname.lst", "-i", "x.idx", "21/30"}},
      {"LONGLIST.LST", "x.idx", {"-l", "longlistname.lst", "-i", "x.idx", "21/30"}},
  };
  ListMaker m = sampleList();
  for (const Case& c : cases) {
    // A new directory for each case leaves one spelling of each file to be found, so a file from
    // an earlier case cannot answer the lookup.
    TempDir dir;
    writeFile(c.list, m.text);
    writeFile(c.index, indexBytes(m.topics, m.tables));
    Result r = show(c.args);
    EXPECT_EQ(r.status, 0) << c.list << " " << c.index << ": " << r.err;
    EXPECT_EQ(r.out, joinBlocks(m, {2, 1})) << c.list;
  }
}

// ---- Paging ------------------------------------------------------------------

TEST(ShowPager, PagerCommandFromTheEnvironment) {
  struct Case {
    const char* variable;
    std::string command;
  };
  // An unset variable falls back to less, while one that is empty or blank turns paging off. "cat"
  // counts as no pager too. Other commands are kept with their options.
  const Case cases[] = {
      {nullptr, "less"},
      {"", ""},
      {"  ", ""},
      {"cat", ""},
      {"more", "more"},
      {"less -R", "less -R"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pagerCommand(c.variable), c.command)
        << (c.variable ? c.variable : "(unset)");
  }
}

TEST(ShowPager, ScreenRowsCountWrappedLines) {
  struct Case {
    std::string text;
    size_t columns;
    size_t rows;
  };
  // 80 characters fill one row of 80 columns and 81 need a second. "no newline" has 10 characters,
  // which take 4 + 4 + 2 in 4 columns and so 3 rows, even without a closing newline. Blank lines
  // take a row each.
  const Case cases[] = {
      {"", 80, 0},
      {"a\n", 80, 1},
      {"a\nb\n", 80, 2},
      {"\n\n", 80, 2},
      {std::string(80, 'x') + "\n", 80, 1},
      {std::string(81, 'x') + "\n", 80, 2},
      // A glyph of several bytes is one column.
      {"\xE2\x94\x82\xE2\x94\x82\n", 2, 1},
      {"no newline", 4, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screenRows(c.text, c.columns), c.rows) << c.text;
  }
}

TEST(ShowPager, RedirectedOutputIsNeverPaged) {
  TempDir dir;
  writeListAndIndex(sampleList());
  // A pager that would leave a mark; stdout here is a file.
  std::string pager = "touch paged; cat";
  // The variable is set in the test process because the child inherits its environment, and
  // removed right after the run so that later tests do not see it.
  setenv("PAGER", pager.c_str(), 1);
  Result r = runProgram({VELDIX_SHOW, "--topics"});
  unsetenv("PAGER");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, show({"--topics"}).out);
  // access() fails when the mark file is absent, which shows that the pager command was not run.
  EXPECT_NE(access("paged", F_OK), 0);
}

// ---- End to end with the compiler ----------------------------------------------

// A list's lines as the compiler splits them (CR, then one byte skipped).
struct ListLine {
  // Position of the line's first byte in the list, counted from 0 as the index records do.
  int64_t offset;
  std::string text;
};

// Splits the list without help from the reader under test, so the expectations do not share its
// mistakes. For "a\r\nb" it gives "a" at 0 and "b" at 3. The jump of two past a CR also ends the
// loop after a last line without a line end, and a final CR LF adds no empty line.
std::vector<ListLine> splitLines(const std::string& list) {
  std::vector<ListLine> lines;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t cr = list.find('\r', pos);
    size_t end = cr == std::string::npos ? list.size() : cr;
    lines.push_back({static_cast<int64_t>(pos), list.substr(pos, end - pos)});
    pos = end + 2;
  }
  return lines;
}

// compare() accepts a line shorter than eight characters and reports it as different, so no length
// check is needed.
bool isSeparatorLine(const std::string& line) {
  return line.compare(0, 8, "--------") == 0;
}

// Tab stops every 8 columns; the test lists are ASCII.
std::string expandTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // The loop adds a blank before it tests the column, so a tab that stands on a stop moves on by
    // eight columns instead of none.
    do {
      out += ' ';
    } while (out.size() % 8 != 0);
  }
  return out;
}

// Each topic of a list as the reader must print it: the separator line and
// the lines up to the next separator.
struct ExpectedTopic {
  // Start of the line after the separator, which is what a topic record stores.
  int64_t offset;
  std::string block;
};

// Goes through the lines once with a flag for whether a topic is open. Lines ahead of the first
// separator and lines after a '!' separator find it false and are left out.
std::vector<ExpectedTopic> expectedTopics(const std::vector<ListLine>& lines) {
  std::vector<ExpectedTopic> topics;
  bool open = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (isSeparatorLine(text)) {
      // The ninth character decides: '!' closes the running topic without opening another. A line
      // of just eight dashes has no ninth character and opens a topic.
      open = text.size() < 9 || text[8] != '!';
      if (open) {
        // A separator on the last line has no line after it, so the offset is where that line
        // would start: past the separator and two bytes of line end.
        int64_t next = i + 1 < lines.size() ? lines[i + 1].offset
                                            : lines[i].offset + text.size() + 2;
        topics.push_back({next, expandTabs(text) + "\n"});
      }
      continue;
    }
    if (open) topics.back().block += expandTabs(text) + "\n";
  }
  return topics;
}

// Selector arguments from a --topics line ("INT 21 AH=44  offset ...").
std::vector<std::string> selectorOf(const std::string& listing,
                                    int64_t* offset) {
  std::istringstream in(listing);
  std::string word;
  std::vector<std::string> args;
  in >> word;  // INT
  in >> word;
  args.push_back(word);
  while (in >> word && word != "offset") args.push_back(word);
  in >> *offset;
  return args;
}

// A closing newline does not add an empty last line, so the size is the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Compiles the list in the current directory and checks every topic: its
// record points after its separator, and looking it up by its selector
// prints its text exactly as the list has it.
void expectEveryTopicShownExactly(const std::string& list) {
  // The list must already be in the current directory under a name the compiler finds; `list`
  // holds the same bytes for working out the expectation. The index made here is left in place for
  // the checks that callers run next.
  Result compiled = runProgram({VELDIX_COMPILER});
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
  ASSERT_EQ(access("INTERRUP.IDX", F_OK), 0);

  std::vector<ExpectedTopic> expected = expectedTopics(splitLines(list));
  Result listing = runProgram({VELDIX_SHOW, "--topics"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> records = linesOf(listing.out);
  // The loop below uses one index for both vectors, so it must not start when their sizes differ.
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    int64_t offset = -1;
    std::vector<std::string> args = selectorOf(records[i], &offset);
    EXPECT_EQ(offset, expected[i].offset) << records[i];
    std::vector<std::string> command = {VELDIX_SHOW};
    command.insert(command.end(), args.begin(), args.end());
    // The selector can match other topics too, so the output may hold more than this one. That is
    // why the block is searched for and not compared with the whole output.
    Result r = runProgram(command);
    EXPECT_EQ(r.status, 0) << records[i] << ": " << r.err;
    // The block stands whole in the output, between line ends.
    size_t at = r.out.find(expected[i].block);
    // A match in the middle of a line does not count. The search moves on by one character until
    // the block starts the output or follows a newline.
    while (at != std::string::npos && at != 0 && r.out[at - 1] != '\n') {
      at = r.out.find(expected[i].block, at + 1);
    }
    EXPECT_NE(at, std::string::npos)
        << records[i] << "\nwant:\n" << expected[i].block << "got:\n" << r.out;
  }
  Result check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  // Only the beginning is compared, since the name of the list differs between the callers.
  EXPECT_EQ(check.out.rfind("index INTERRUP.IDX fits list ", 0), 0u)
      << check.out;
}

// --check fails on copies of the index spoilt in the ways files get spoilt.
void expectCheckFailsOnCorruptCopies() {
  const std::string good = readFile("INTERRUP.IDX");
  // The cases below change the second topic record, so the index must hold the header and at least
  // two topics, 46 bytes.
  ASSERT_GE(good.size(), 4u + 21 * 2);
  uint16_t topics = getU16(reinterpret_cast<const uint8_t*>(good.data()));
  struct Case {
    const char* name;
    std::function<void(std::string&)> corrupt;
  };
  const Case cases[] = {
      {"topic offset changed",
       [](std::string& i) {
         // The offset field of the second topic: 4 header bytes, one record of 21 and 4 bytes into
         // the next, which is byte 29.
         uint8_t* at = reinterpret_cast<uint8_t*>(&i[4 + 21 * 1 + 4]);
         putU32(at, getU32(at) + 1);
       }},
      {"topic offset moved back a line",
       [](std::string& i) {
         uint8_t* at = reinterpret_cast<uint8_t*>(&i[4 + 21 * 1 + 4]);
         // Four bytes back lie the last two characters of the separator and its line end, so the
         // offset now points into the separator line.
         putU32(at, getU32(at) - 4);
       }},
      {"last byte cut", [](std::string& i) { i.pop_back(); }},
      {"last record cut", [](std::string& i) { i.resize(i.size() - 6); }},
      {"cut among the topics", [](std::string& i) { i.resize(4 + 21 + 10); }},
      {"cut to the header", [](std::string& i) { i.resize(4); }},
      {"table offset changed",
       [topics](std::string& i) {
         // Table records begin behind the topics, whose number comes from the header. The loop
         // passes over fillers, whose offset is 0, and moves the first real table on by one byte.
         size_t first = 4 + 21 * static_cast<size_t>(topics);
         for (size_t r = first; r + 6 <= i.size(); r += 6) {
           uint8_t* at = reinterpret_cast<uint8_t*>(&i[r + 2]);
           if (getU32(at) != 0) {
             putU32(at, getU32(at) + 1);
             return;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    std::string index = good;
    c.corrupt(index);
    // Guards against a case that changes nothing, such as the table case on an index without
    // tables. The check would then run on an intact copy and the failure would be hard to explain.
    ASSERT_NE(index, good) << c.name;
    // The damaged copy gets its own name, so INTERRUP.IDX stays intact for later checks.
    writeFile("spoilt.idx", index);
    Result r = runProgram({VELDIX_SHOW, "-i", "spoilt.idx", "--check"});
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.err.find("index spoilt.idx"), std::string::npos)
        << c.name << ": " << r.err;
  }
}

// Makes the same comparison as expectJsonMatchesText, but with the built program and the index the
// compiler has just written.
void expectJsonParses() {
  Result json = runProgram({VELDIX_SHOW, "--topics", "--tables", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  writeFile("listing.json", json.out);
  Result parsed = runProgram({"python3", "-c", kJsonToText, "listing.json"});
  if (parsed.status == 127) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  Result text = runProgram({VELDIX_SHOW, "--topics", "--tables"});
  EXPECT_EQ(parsed.out, text.out);
}

TEST(ShowEndToEnd, SampleTopicsAreShownExactly) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST");
  ASSERT_FALSE(list.empty());
  writeFile("INTERRUP.LST", list);
  // This call has to come first, as it compiles the index that the two checks after it read.
  expectEveryTopicShownExactly(list);
  expectCheckFailsOnCorruptCopies();
  expectJsonParses();
}

// Both samples: four-digit table numbers, and five digits read whole.
class ShowSampleTables : public testing::TestWithParam<const char*> {};

TEST_P(ShowSampleTables, ShownFromTheirFirstLine) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/" + GetParam());
  ASSERT_FALSE(list.empty()) << GetParam();
  writeFile("INTERRUP.LST", list);
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  Result check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  std::vector<ListLine> lines = splitLines(list);
  std::map<int, size_t> markerLine;  // table number -> line of its marker
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    size_t at = text.find("(Table ");
    if (at != std::string::npos) {
      // The number starts 7 characters into the marker. With five digits the bracket stands 12
      // characters in, as in "(Table 12345)"; otherwise four digits are taken.
      size_t digits = text.size() > at + 12 && text[at + 12] == ')' ? 5 : 4;
      markerLine[std::stoi(text.substr(at + 7, digits))] = i;
    }
  }
  ASSERT_FALSE(markerLine.empty());
  // Every table, every number missing between two tables, and table 1.
  std::set<int> numbers = {1};
  // Goes over the whole range and not just the markers found, so that gaps are asked for as well
  // and must be refused.
  for (int n = markerLine.begin()->first; n <= markerLine.rbegin()->first; ++n) {
    numbers.insert(n);
  }
  for (int n : numbers) {
    // Leading zeros as the list writes the number select the same table.
    std::string asked = n % 2 == 0 ? std::to_string(n) : "0" + std::to_string(n);
    // Even numbers are asked for plain and odd ones with a zero in front, such as 4 and 03, so
    // both spellings are tried.
    Result r = runProgram({VELDIX_SHOW, "-t", asked});
    if (markerLine.count(n) == 0) {
      EXPECT_EQ(r.status, 1) << n;
      // The message gives the number without the zero that may have been typed.
      EXPECT_EQ(r.err, "veldix-show: the list has no table " +
                           std::to_string(n) + "\n");
      continue;
    }
    ASSERT_EQ(r.status, 0) << n << ": " << r.err;
    // The table starts at its marker line, or at the column header the
    // marker ends, and runs on over consecutive lines of the list.
    size_t marker = markerLine[n];
    // A marker at the start of its line is the table's first line. When it stands further along,
    // the table is expected to start one line above it.
    bool opens = lines[marker].text.rfind("(Table ", 0) == 0;
    size_t first = opens ? marker : marker - 1;
    std::vector<std::string> shown = linesOf(r.out);
    ASSERT_FALSE(shown.empty()) << n;
    for (size_t k = 0; k < shown.size(); ++k) {
      // Stops the test before it reads past the last line, in case the table is printed too long.
      ASSERT_LT(first + k, lines.size());
      EXPECT_EQ(shown[k], expandTabs(lines[first + k].text)) << n << " " << k;
    }
    // The loop above would accept a table that is cut short. This makes sure that the first line
    // not shown is a blank or a separator, which is where a table ends.
    const std::string& after = lines[first + shown.size()].text;
    EXPECT_TRUE(after.empty() || isSeparatorLine(after))
        << "table " << n << " stops before its end: " << after;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ShowSampleTables,
                         testing::Values("INTERRUP.LST", "five-digit/INTERRUP.LST"));

// A list of `topics` topics with random selectors, text and tables, in the
// format the compiler reads; every topic closed by a separator.
std::string generateList(unsigned seed, int topics) {
  // The engine is local, so the list depends on the arguments alone and not on which tests ran
  // before.
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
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
    // None of the four letters is '!', so this separator does open a topic.
    separator += "BDVX"[pick(4)];
    separator += "-" + hex2(pick(256));
    // Two times in three the selector gives AH, then either AL or dashes in its place. Otherwise
    // both places are dashes and the topic is a general one.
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
    // Adds 20 to 49 dashes, so separators vary in length and offsets are not evenly spaced.
    separator += std::string(20 + pick(30), '-');
    text += separator + "\r\n";
    // Zero is possible, so some topics have no text of their own.
    int lines = pick(6);
    for (int l = 0; l < lines; ++l) {
      std::string line = "line " + std::to_string(l) + "\tof topic " +
                         std::to_string(t);
      if (pick(4) == 0) line += "\t\tvalue " + hex2(pick(256)) + "h";
      text += line + "\r\n";
    }
    if (pick(3) == 0) {
      // Numbers rise by 1 or 2, which keeps them in order. If the first step is 2, the list starts
      // with table 2 and table 1 is a filler.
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
      // The blank line ends the table, so topic text or a separator after it is not taken for
      // table rows.
      text += "\r\n";
    }
  }
  // The closing separator makes sure that the last topic is not still open at the end of the list.
  text += "--------!---End-------------------\r\nlast words\r\n";
  return text;
}

TEST(ShowEndToEnd, GeneratedListsAreShownExactly) {
  for (unsigned seed : {1u, 2u, 3u}) {
    // Adds the seed to failure messages, so a failing list can be generated again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    std::string list = generateList(seed, 120);
    writeFile("interrupt.lst", list);
    expectEveryTopicShownExactly(list);
    expectCheckFailsOnCorruptCopies();
    expectJsonParses();
  }
}

TEST(ShowEndToEnd, ReplacedIndexIsReadUnderItsExistingName) {
  TempDir dir;
  std::string list = generateList(7, 10);
  writeFile("Interrupt.Lst", list);
  // The old index has a lower-case name and contents too short to be valid. The compiler has to
  // replace this very file: a new INTERRUP.IDX beside it would leave the stale one to be found.
  writeFile("interrupt.idx", "stale");
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  Result check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  // Both names appear as they are spelled on disk, not as the defaults.
  EXPECT_NE(check.out.find("index interrupt.idx fits list Interrupt.Lst"),
            std::string::npos)
      << check.out;
}

}  // namespace
}  // namespace veldix
