// veldix-show end to end: both real programs on the samples and on
// generated lists, in a temporary folder; the pager seen from outside; and
// the README's demo, run as it is written.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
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
#include <sstream>
#include <string>
#include <vector>

#include "index/format.h"
#include "tests/show_support.h"
#include "text/display.h"

namespace veldix {
namespace {

// A file that cannot be opened reads as an empty string, with no error, so tests that need a
// sample assert that the result is not empty.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Truncates what was there, which the tests use to edit a list or spoil an index in place. The
// fatal assertion needs a void function and leaves only this helper: the calling test runs on.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A fresh directory that is the current one while the object lives: the
// programs look their default names up there.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, not
    // a pointer to a literal.
    char pattern[] = "/tmp/veldix-show-test-XXXXXX";
    char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    // With a null buffer getcwd allocates one of the right size, which is freed below once it is
    // copied.
    char* cwd = getcwd(nullptr, 0);
    old_ = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~TempDir() {
    // Step out before deleting. If the old directory is gone, the tree is left alone, not removed
    // from under the process.
    if (chdir(old_.c_str()) != 0) return;
    // FTW_DEPTH visits a directory after its contents, so remove() finds it empty; FTW_PHYS keeps
    // the walk from following symbolic links out of the tree. The 16 limits how many directories
    // are held open at once.
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};

// Runs a program in the current directory with standard input empty.
ShowResult runProgram(const std::vector<std::string>& argv) {
  ShowResult result;
  // The captures are relative names, so they land in the current directory, normally that of a
  // live TempDir. Because they are regular files, the program never sees a terminal on its output.
  std::string outPath = "stdout.capture", errPath = "stderr.capture";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    // A name without a slash, such as python3, is looked up in PATH. The call returns only when
    // the program could not be started.
    execvp(args[0], args.data());
    // _exit, not exit: the child holds copies of the test's unflushed output and exit handlers,
    // which must not run twice. Callers can take 127 to mean that the program did not start, as in
    // a shell.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported the shell's way, so signal 11 gives 139 and cannot pass for an
  // expected 0 or 1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  // Removed after each run, so that the next program does not find them among the files of its
  // folder.
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

// A list's lines as the compiler splits them (CR, then one byte skipped).
struct ListLineAt {
  // Where the line starts, in bytes from the start of the list; the index's offsets are compared
  // with this.
  int64_t offset;
  std::string text;
};

// For "ab\r\ncd" this gives "ab" at 0 and "cd" at 4. A list that ends in CR LF has no empty line
// after it, because pos then equals the size and the loop stops.
std::vector<ListLineAt> splitLines(const std::string& list) {
  std::vector<ListLineAt> lines;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t cr = list.find('\r', pos);
    // Without another CR the rest of the list is one line, even if it holds line feeds.
    size_t end = cr == std::string::npos ? list.size() : cr;
    lines.push_back({static_cast<int64_t>(pos), list.substr(pos, end - pos)});
    // Steps over the CR and whichever byte follows it. After a last line without CR this passes
    // the end, which also stops the loop.
    pos = end + 2;
  }
  return lines;
}

// Needs eight dashes at the very start; a shorter line compares unequal, so no length check is
// needed.
bool isSeparator(const std::string& line) { return line.compare(0, 8, "--------") == 0; }

// Expected text goes through this conversion before it is compared with a program's output, while
// separators and table markers are looked for in the raw bytes.
std::string shown(const std::string& line) {
  std::string out;
  appendListText(&out, line);
  return out;
}

// Each topic of a list as the reader must print it: the separator line and
// the lines up to the next separator.
struct ExpectedTopic {
  // Start of the line after the separator, not of the separator itself.
  int64_t offset;
  std::string title;
  // The separator and the topic's other lines in display form, each ended by a line feed.
  std::string block;
};

// Works out the topics from the list alone, without the index, so that the programs' answers are
// checked against something independent of them.
std::vector<ExpectedTopic> expectedTopics(const std::vector<ListLineAt>& lines) {
  std::vector<ExpectedTopic> topics;
  bool open = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (isSeparator(text)) {
      // Each separator closes the topic before it, but one with '!' in the ninth place opens none:
      // "--------D-21" starts a topic, while the lines after "--------!---" belong to no topic. A
      // bare row of eight dashes does open one.
      open = text.size() < 9 || text[8] != '!';
      if (open) {
        // A separator on the last line has no next line to point to, so the expected offset is
        // where one would start: its own offset, its length and two bytes for the line end.
        int64_t next = i + 1 < lines.size()
                           ? lines[i + 1].offset
                           : lines[i].offset + static_cast<int64_t>(text.size()) + 2;
        // Two separators in a row make a topic with an empty title, and so does a separator at the
        // end of the list.
        bool titled = i + 1 < lines.size() && !isSeparator(lines[i + 1].text);
        topics.push_back(
            {next, titled ? shown(lines[i + 1].text) : "", shown(text) + "\n"});
      }
      continue;
    }
    // Lines ahead of the first separator are dropped here too, which keeps back() from being
    // called on an empty vector.
    if (open) topics.back().block += shown(text) + "\n";
  }
  return topics;
}

// Picks one value out of a JSON object written on a single line with a space after each colon. A
// missing name gives an empty string, so a numeric field that is absent makes std::stoll throw in
// the caller.
std::string field(const std::string& object, const std::string& name) {
  std::string key = "\"" + name + "\": ";
  size_t at = object.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (object[at] == '"') {
    std::string out;
    for (size_t i = at + 1; i < object.size() && object[i] != '"'; ++i) {
      if (object[i] == '\\') ++i;
      out += object[i];
    }
    return out;
  }
  // A number or a bare word runs up to the next comma or closing brace.
  return object.substr(at, object.find_first_of(",}", at) - at);
}

// A line feed at the end adds no empty last line, and a last line without one is still returned.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compiles the list in the current directory and checks every topic: its
// record points after its separator, its title is its first line, and
// looking it up by its selector shows its text exactly, first.
void expectEveryTopicShownExactly(const std::string& list) {
  // This leaves the index in the current directory, and the other checks of the same test read it,
  // so this helper has to run first.
  ShowResult compiled = runProgram({VELDIX_COMPILER});
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
  std::vector<ExpectedTopic> expected = expectedTopics(splitLines(list));
  ShowResult json = runProgram({VELDIX_SHOW, "--topics", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::vector<std::string> records;
  for (const std::string& line : linesOf(json.out)) {
    // Keeps the lines that begin an object and skips the rest of the JSON, which relies on each
    // record having a line to itself.
    if (line.rfind("{", 0) == 0) records.push_back(line);
  }
  // Fatal, because the loop below indexes both vectors with one counter.
  ASSERT_EQ(records.size(), expected.size());
  // Several topics may share a selector, and one lookup prints them all; this tells the first of
  // them from the later ones.
  std::set<std::string> seen;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(std::stoll(field(records[i], "offset")), expected[i].offset) << records[i];
    EXPECT_EQ(field(records[i], "title"), expected[i].title) << records[i];
    std::string selector = field(records[i], "selector");
    ShowResult r = runProgram({VELDIX_SHOW, selector});
    EXPECT_EQ(r.status, 0) << selector << ": " << r.err;
    // A lookup through an index that was just built must not warn about anything.
    EXPECT_EQ(r.err, "") << selector;
    // The first topic with this selector comes first.
    if (seen.insert(selector).second) {
      EXPECT_EQ(r.out.rfind(expected[i].block, 0), 0u) << selector << "\nwant:\n"
                                                       << expected[i].block << "got:\n"
                                                       << r.out;
    } else {
      // Later topics of the same selector only have to appear somewhere in the output, since
      // others are printed before them.
      EXPECT_NE(r.out.find(expected[i].block), std::string::npos) << selector;
    }
  }
  ShowResult check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.rfind("index INTERRUP.IDX fits list ", 0), 0u) << check.out;
}

// --check fails on copies of the index spoilt in the ways files get spoilt.
void expectCheckFailsOnCorruptCopies() {
  const std::string good = readFile("INTERRUP.IDX");
  // The cases change topics 0 and 1, so the index must hold at least two topic records after its
  // header.
  ASSERT_GE(good.size(), kHeaderBytes + kTopicRecordBytes * 2);
  uint16_t topics =
      decodeHeader(reinterpret_cast<const uint8_t*>(good.data())).topicCount;
  // Points at the offset, four bytes into a topic's record, inside the string itself, so that
  // writing through it changes that copy of the index.
  auto offsetField = [](std::string& i, int topic) {
    return reinterpret_cast<uint8_t*>(&i[topicFieldAt(topic, 4)]);
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> corrupt;
  };
  // Two kinds of damage: fields with wrong values in a file of the right length, and files cut at
  // various places, some of them between whole records and so with no partial record to give them
  // away.
  const Case cases[] = {
      {"topic offset changed",
       [&](std::string& i) { putU32(offsetField(i, 1), getU32(offsetField(i, 1)) + 1); }},
      {"topic offset moved back a line",
       [&](std::string& i) { putU32(offsetField(i, 1), getU32(offsetField(i, 1)) - 4); }},
      {"topic line count changed",
       [&](std::string& i) { putField(i, topicFieldAt(0, 2), 1000, 2); }},
      {"last byte cut", [](std::string& i) { i.pop_back(); }},
      {"last record cut", [](std::string& i) { i.resize(i.size() - kTableRecordBytes); }},
      {"cut among the topics",
       [](std::string& i) { i.resize(kHeaderBytes + kTopicRecordBytes + 10); }},
      {"cut to the header", [](std::string& i) { i.resize(kHeaderBytes); }},
      {"table offset changed",
       [topics](std::string& i) {
         // Walks the table records to the first one with an offset other than 0 and moves that
         // offset by one byte. If there is none, the copy stays as it was and the ASSERT_NE below
         // reports it.
         for (size_t r = tableFieldAt(topics, 0, 0); r + kTableRecordBytes <= i.size();
              r += kTableRecordBytes) {
           uint8_t* at = reinterpret_cast<uint8_t*>(&i[r + 2]);
           if (getU32(at) != 0) {
             putU32(at, getU32(at) + 1);
             return;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    // Every case starts from the good index, so damage never adds up.
    std::string index = good;
    c.corrupt(index);
    // Guards against a case that changed nothing, whose failure to be detected would say nothing
    // about --check.
    ASSERT_NE(index, good) << c.name;
    // A separate name leaves INTERRUP.IDX whole for the checks that follow.
    writeFile("spoilt.idx", index);
    ShowResult r = runProgram({VELDIX_SHOW, "-i", "spoilt.idx", "--check"});
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.err.find("index spoilt.idx"), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("run veldix to rebuild it"), std::string::npos) << c.name;
  }
}

// Turns --json output back into the text listing; the two must agree.
const char kJsonToText[] = R"(
import json, sys
objects = json.load(open(sys.argv[1]))
width = max([len(o["selector"]) for o in objects if o["type"] == "topic"] or [0])
for o in objects:
    if o["type"] == "topic":
        print(o["selector"] + (" " * (width - len(o["selector"]) + 2) + o["title"]
                               if o["title"] else ""))
    else:
        print("TABLE %d  offset %d  lines %d%s" % (o["table"], o["offset"], o["lines"],
              "  filler" if o["filler"] else ""))
)";

// Rebuilding the text from the JSON covers every field that the text shows, including the column
// width, which is the longest selector plus two spaces.
void expectJsonAgreesWithText() {
  ShowResult json = runProgram({VELDIX_SHOW, "--topics", "--tables", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  writeFile("listing.json", json.out);
  ShowResult parsed = runProgram({"python3", "-c", kJsonToText, "listing.json"});
  // 127 is what runProgram gives when execvp fails. The skip returns from this helper only, and
  // failures already recorded still count.
  if (parsed.status == 127) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  ShowResult text = runProgram({VELDIX_SHOW, "--topics", "--tables"});
  EXPECT_EQ(parsed.out, text.out);
}

TEST(ShowEndToEnd, SampleTopicsAreShownExactly) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST");
  // A missing sample would read as an empty list, and the test would then fail later for a less
  // obvious reason.
  ASSERT_FALSE(list.empty());
  writeFile("INTERRUP.LST", list);
  // Builds the index that the next two calls use, so the order matters.
  expectEveryTopicShownExactly(list);
  expectCheckFailsOnCorruptCopies();
  expectJsonAgreesWithText();
}

// Both samples: four-digit table numbers, and five digits read whole.
class ShowSampleTables : public testing::TestWithParam<const char*> {};

TEST_P(ShowSampleTables, ShownFromTheirFirstLine) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/" + GetParam());
  ASSERT_FALSE(list.empty()) << GetParam();
  writeFile("INTERRUP.LST", list);
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  ShowResult check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  std::vector<ListLineAt> lines = splitLines(list);
  std::map<int, size_t> markerLine;  // table number -> line of its marker
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    size_t at = text.find("(Table ");
    if (at != std::string::npos) {
      // The digits start 7 characters after the bracket. In "(Table 0016)" the closing bracket is
      // at 11, in "(Table 01683)" at 12, so a bracket at 12 means five digits. The size check
      // keeps the look at 12 inside the line.
      size_t digits = text.size() > at + 12 && text[at + 12] == ')' ? 5 : 4;
      // If a number has more than one marker, the last one wins.
      markerLine[std::stoi(text.substr(at + 7, digits))] = i;
    }
  }
  // The range below reads the first and last keys, which an empty map does not have.
  ASSERT_FALSE(markerLine.empty());
  // Every table, every number missing between two tables, and table 1.
  std::set<int> numbers = {1};
  // Filling the gaps makes the loop ask for absent numbers too, and so tests the error message as
  // well as the tables.
  for (int n = markerLine.begin()->first; n <= markerLine.rbegin()->first; ++n)
    numbers.insert(n);
  for (int n : numbers) {
    // Leading zeros and "#" as the list writes the number select the same table.
    std::string asked = n % 3 == 0   ? std::to_string(n)
                        : n % 3 == 1 ? "0" + std::to_string(n)
                                     : "#" + std::to_string(n);
    ShowResult r = runProgram({VELDIX_SHOW, "-t", asked});
    if (markerLine.count(n) == 0) {
      EXPECT_EQ(r.status, 1) << n;
      EXPECT_EQ(r.err.rfind("veldix-show: the list has no table " + std::to_string(n) +
                                "; the nearest are ",
                            0),
                0u)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << n << ": " << r.err;
    // The table starts at its marker line, or at the column header the
    // marker ends, and runs on over consecutive lines of the list.
    size_t marker = markerLine[n];
    // A marker at the very start of its line is the first row shown; anywhere else the line before
    // it must come first.
    bool opens = lines[marker].text.rfind("(Table ", 0) == 0;
    size_t first = opens ? marker : marker - 1;
    std::vector<std::string> rows = linesOf(r.out);
    ASSERT_FALSE(rows.empty()) << n;
    for (size_t k = 0; k < rows.size(); ++k) {
      // Output that runs past the end of the list stops the test here, before the index is used.
      ASSERT_LT(first + k, lines.size());
      EXPECT_EQ(rows[k], shown(lines[first + k].text)) << n << " " << k;
    }
    // The comparison above would accept output cut short, so the list line after the last row
    // shown must be one that ends a table: an empty line or a separator.
    const std::string& after = lines[first + rows.size()].text;
    EXPECT_TRUE(after.empty() || isSeparator(after))
        << "table " << n << " stops early: " << after;
  }
}

// The names are paths below VELDIX_EXAMPLES. The test copies either sample to INTERRUP.LST, where
// the programs look by default.
INSTANTIATE_TEST_SUITE_P(Samples, ShowSampleTables,
                         testing::Values("INTERRUP.LST", "five-digit/INTERRUP.LST"));

TEST(ShowEndToEnd, GeneratedListsAreShownExactly) {
  for (unsigned seed : {1u, 2u, 3u}) {
    // Adds the seed to each failure message, including those from the helpers, so that the list
    // can be generated again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Declared inside the loop, so each seed gets an empty folder and no index is carried over
    // from the last.
    TempDir dir;
    std::string list = generateList(seed, 120);
    // The list's name is lower case here, but the new index is still INTERRUP.IDX, the name the
    // helpers read.
    writeFile("interrupt.lst", list);
    expectEveryTopicShownExactly(list);
    expectCheckFailsOnCorruptCopies();
    expectJsonAgreesWithText();
  }
}

TEST(ShowEndToEnd, ReplacedIndexIsReadUnderItsExistingName) {
  TempDir dir;
  writeFile("Interrupt.Lst", generateList(7, 10));
  // The compiler must replace this content yet keep the file's lower-case name; the message of
  // --check below shows both names as they are on disk.
  writeFile("interrupt.idx", "stale");
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  ShowResult check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("index interrupt.idx fits list Interrupt.Lst"),
            std::string::npos)
      << check.out;
}

// An edited list: the index is older, and both the lookup and --check say
// to rebuild it; after veldix runs again they are quiet.
TEST(ShowEndToEnd, StaleIndexAfterAnEdit) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST");
  writeFile("INTERRUP.LST", list);
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  std::string edited = list;
  std::string line = "SeeAlso: AX=4400h\r\n";
  // The sample must contain this line for the insert to have a place. The new line is 21 bytes
  // with its line end, so every later topic starts 21 bytes after the offset recorded for it.
  edited.insert(edited.find(line) + line.size(), "Note: one more line\r\n");
  // A later modification time than the index's, whatever the clock's grain.
  writeFile("INTERRUP.LST", edited);
  // The first entry is the access time, left alone; the second sets the modification time ten
  // seconds ahead.
  struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "INTERRUP.LST", times, 0), 0);
  ShowResult lookup = runProgram({VELDIX_SHOW, "21/44/01"});
  // A stale index only earns the lookup a warning, with status 0, whereas --check below fails with
  // 1.
  EXPECT_EQ(lookup.status, 0);
  EXPECT_NE(lookup.err.find("run veldix to rebuild it"), std::string::npos) << lookup.err;
  ShowResult check = runProgram({VELDIX_SHOW, "--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("run veldix to rebuild it"), std::string::npos) << check.err;
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  // The list still carries the future time set above and would look newer than the rebuilt index,
  // so it is moved ten seconds into the past.
  struct timespec now[2] = {{0, UTIME_OMIT}, {time(nullptr) - 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "INTERRUP.LST", now, 0), 0);
  EXPECT_EQ(runProgram({VELDIX_SHOW, "--check"}).status, 0);
  EXPECT_EQ(runProgram({VELDIX_SHOW, "21/44/01"}).err, "");
}

TEST(ShowEndToEnd, RedirectedOutputIsNeverPaged) {
  TempDir dir;
  std::string list = readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST");
  writeFile("INTERRUP.LST", list);
  ASSERT_EQ(runProgram({VELDIX_COMPILER}).status, 0);
  // A pager that would leave a mark; stdout here is a file.
  setenv("PAGER", "touch paged; cat", 1);
  ShowResult r = runProgram({VELDIX_SHOW, "--topics"});
  // The variable belongs to the test process and passes to every child, so it is cleared before
  // later tests run.
  unsetenv("PAGER");
  EXPECT_EQ(r.status, 0) << r.err;
  // Shows that the listing itself reached the file, so the missing mark below is not due to a
  // program that printed nothing.
  EXPECT_EQ(r.out.substr(0, 3), "00 ");
  EXPECT_NE(access("paged", F_OK), 0);
}

// VELDIX_LIST from the real environment; the compiler does not read it.
TEST(ShowEndToEnd, VeldixListNamesTheDefaultList) {
  TempDir dir;
  mkdir("lists", 0700);
  writeFile("lists/big.lst", readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST"));
  setenv("VELDIX_LIST", "lists/big.lst", 1);
  ShowResult compiler = runProgram({VELDIX_COMPILER});
  EXPECT_EQ(compiler.status, 1);  // it looked for interrupt.lst
  // Given the path as an argument, the compiler accepts the same list that it would not take from
  // the environment.
  ASSERT_EQ(runProgram({VELDIX_COMPILER, "lists/big.lst"}).status, 0);
  ShowResult r = runProgram({VELDIX_SHOW, "--brief", "21/44/01"});
  unsetenv("VELDIX_LIST");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out.rfind("21/44/01  INT 21 - DOS 2+ - IOCTL - SET DEVICE INFORMATION\n", 0), 0u)
      << r.out;
}

// Both programs show a name with control bytes alike.
TEST(ShowEndToEnd, BothProgramsShowANameAlike) {
  TempDir dir;
  // No such file exists, so each program has to print the name in an error message.
  const std::string name = "no\x1Bsuch\tname\xC2\x85\xFF.lst";
  ShowResult compiler = runProgram({VELDIX_COMPILER, name});
  ShowResult reader = runProgram({VELDIX_SHOW, "-l", name, "-i", name, "21"});
  std::string shownName = "no\xE2\x86\x90such\xE2\x97\x8Bname\xEF\xBF\xBD\xC2\xA0.lst";
  // The compiler reports on standard output and the reader on standard error, hence out here and
  // err on the next line.
  EXPECT_NE(compiler.out.find("'" + shownName + "'"), std::string::npos) << compiler.out;
  EXPECT_NE(reader.err.find("index " + shownName + " "), std::string::npos) << reader.err;
  EXPECT_TRUE(safeForTerminal(reader.err));
}

// Both programs show the one version; a list named --version is still
// compiled by a path to it.
TEST(ShowEndToEnd, BothProgramsShowTheOneVersion) {
  TempDir dir;
  ShowResult compiler = runProgram({VELDIX_COMPILER, "--version"});
  ShowResult reader = runProgram({VELDIX_SHOW, "--version"});
  EXPECT_EQ(compiler.status, 0);
  EXPECT_EQ(compiler.out, std::string("veldix ") + VELDIX_VERSION + "\n");
  EXPECT_EQ(compiler.err, "");
  EXPECT_EQ(reader.status, 0);
  EXPECT_EQ(reader.out, std::string("veldix-show ") + VELDIX_VERSION + "\n");
  // Nothing was compiled: asking for the version leaves no index behind.
  EXPECT_NE(access("INTERRUP.IDX", F_OK), 0);

  writeFile("--version", readFile(std::string(VELDIX_EXAMPLES) + "/INTERRUP.LST"));
  // The leading "./" keeps the argument from matching the option. The index still gets its default
  // name in the current directory, whatever the list is called.
  ShowResult named = runProgram({VELDIX_COMPILER, "./--version"});
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_NE(named.out.find("done."), std::string::npos) << named.out;
  EXPECT_EQ(access("INTERRUP.IDX", F_OK), 0);
}

// The README's demo, as written: each "$ " line a command, the lines under
// it what it prints.
TEST(ShowEndToEnd, ReadmeDemoRunsAsWritten) {
  std::string readme = readFile(std::string(VELDIX_SOURCE_DIR) + "/README.md");
  size_t start = readme.find("```console\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the 11 characters of the opening fence with its line end. Only the first console block
  // of the README is run.
  start += 11;
  size_t end = readme.find("```\n", start);
  std::vector<std::string> commands;
  std::vector<std::string> outputs;
  for (const std::string& line : linesOf(readme.substr(start, end - start))) {
    if (line.rfind("$ ", 0) == 0) {
      commands.push_back(line.substr(2));
      outputs.emplace_back();
    } else {
      // Text before the first command has nothing to belong to, and back() needs an element.
      ASSERT_FALSE(outputs.empty()) << line;
      outputs.back() += line + "\n";
    }
  }
  // Keeps the test from passing on a block that was read as empty or nearly so.
  ASSERT_GE(commands.size(), 5u);
  TempDir scratch;
  std::string demo = scratch.path() + "/demo";
  // The commands run from the source directory, so relative paths in the demo start there. With
  // set -e a failed cd ends the script, while a failing demo command does not, because of the "||
  // true" after it.
  std::string script = "set -e\ncd '" + std::string(VELDIX_SOURCE_DIR) + "'\n";
  std::string compiler = VELDIX_COMPILER;
  std::string show = VELDIX_SHOW;
  // The folders of both built programs go first in PATH, so the bare names in the demo mean these
  // builds and not installed ones.
  script += "PATH='" + compiler.substr(0, compiler.rfind('/')) + ":" +
            show.substr(0, show.rfind('/')) + "':\"$PATH\"\n";
  for (const std::string& command : commands) {
    std::string run = command;
    // Moves the demo's folder into the scratch directory. Each search starts again from the
    // beginning, so the replacement must not itself contain "/tmp/demo", or the loop would not
    // end.
    for (size_t at; (at = run.find("/tmp/demo")) != std::string::npos;) {
      run.replace(at, 9, demo);
    }
    // Each command's output, standard error included, after a mark.
    script += "echo '@@@'\n{ " + run + " ; } 2>&1 || true\n";
  }
  writeFile(scratch.path() + "/demo.sh", script);
  ShowResult r = runProgram({"/bin/sh", scratch.path() + "/demo.sh"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got;
  for (const std::string& line : linesOf(r.out)) {
    // A line of just the mark starts the next command's output, so a demo command must not print
    // such a line itself.
    if (line == "@@@") {
      got.emplace_back();
    } else if (!got.empty()) {
      got.back() += line + "\n";
    }
  }
  // Fatal, because outputs and commands are paired by position below.
  ASSERT_EQ(got.size(), commands.size()) << r.out;
  for (size_t i = 0; i < commands.size(); ++i) {
    // The README's text gets the same change of folder as the commands, after which the two must
    // match exactly.
    std::string want = outputs[i];
    for (size_t at; (at = want.find("/tmp/demo")) != std::string::npos;)
      want.replace(at, 9, demo);
    EXPECT_EQ(got[i], want) << "$ " << commands[i];
  }
}

}  // namespace
}  // namespace veldix
