// Finding the list and the index: DOS names, VELDIX_LIST, the index beside
// the list, and messages that say what was tried and why it failed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/compiler.h"
#include "tests/show_support.h"
#include "tests/test_support.h"
#include "text/display.h"

namespace veldix {
namespace {

// Checks which files the programs pick for the list and the index, and what they print when one
// cannot be found or opened. Each case fills its own FakePlatform with names and contents, runs
// the reader with showOn, whose last argument is the value of VELDIX_LIST, and compares status,
// output and error text. Where the lookup should work it asks for 21/30, and topics 2 and 1 of the
// sample prove that the right pair of files was read. Two tests also run the compiler through
// runOn, to compare its names and messages.
TEST(LocateTest, DefaultsFollowTheDosNameRules) {
  struct Case {
    std::string list;
    std::string index;
    std::vector<std::string> args;
  };
  // Without options either the full name or its 8.3 form will do, in any case, and the list and
  // the index may differ in which they use. A name given by -l is shortened in the same way:
  // longlistname.lst also finds LONGLIST.LST, its first eight letters.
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
    FakePlatform platform;
    platform.addFile(c.list, m.text);
    platform.addFile(c.index, indexBytes(m.topics, m.tables));
    ShowResult r = showOn(platform, c.args);
    EXPECT_EQ(r.status, 0) << c.list << " " << c.index << ": " << r.err;
    EXPECT_EQ(r.out, joinBlocks(m, {2, 1})) << c.list;
  }
}

// A list named by -l or VELDIX_LIST has its index looked for beside it
// first, then in the current folder.
TEST(LocateTest, AnyFolder) {
  ListMaker m = sampleList();
  const std::string index = indexBytes(m.topics, m.tables);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    // Null leaves the variable unset.
    const char* variable;
  };
  // A junk file stands wherever a wrong choice is possible, so picking it would spoil the lookup.
  // In "beside comes first" that is the index in the current folder, and in "-l wins over
  // VELDIX_LIST" it is the list that the variable names. For the 8.3 case biglistfile.lst becomes
  // BIGLISTF.LST in the same folder.
  const Case cases[] = {
      {"VELDIX_LIST, index beside it",
       {{"lists/big.lst", m.text}, {"lists/interrupt.idx", index}},
       {"21/30"},
       "lists/big.lst"},
      {"VELDIX_LIST, index here",
       {{"lists/big.lst", m.text}, {"INTERRUP.IDX", index}},
       {"21/30"},
       "lists/big.lst"},
      {"beside comes first",
       {{"lists/big.lst", m.text},
        {"lists/Interrup.Idx", index},
        {"INTERRUP.IDX", "junk"}},
       {"21/30"},
       "lists/big.lst"},
      {"-l, index beside it",
       {{"lists/INTERRUP.LST", m.text}, {"lists/INTERRUP.IDX", index}},
       {"-l", "lists/interrupt.lst", "21/30"},
       nullptr},
      {"-l wins over VELDIX_LIST",
       {{"lists/big.lst", m.text}, {"lists/INTERRUP.IDX", index}, {"other.lst", "junk"}},
       {"-l", "lists/big.lst", "21/30"},
       "other.lst"},
      {"VELDIX_LIST by its 8.3 form",
       {{"lists/BIGLISTF.LST", m.text}, {"INTERRUP.IDX", index}},
       {"21/30"},
       "lists/biglistfile.lst"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    for (const auto& [path, data] : c.files) platform.addFile(path, data);
    ShowResult r = showOn(platform, c.args, c.variable);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, joinBlocks(m, {2, 1})) << c.name;
  }
}

// The compiler takes no environment variable: VELDIX_LIST is nothing to it.
TEST(LocateTest, TheCompilerIgnoresVeldixList) {
  FakePlatform platform;
  platform.addFile("lists/big.lst", sampleList().text);
  // The only list lies in lists/, so a run without arguments must fail on the default name,
  // interrupt.lst.
  RunResult run = runOn(platform);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("error opening input file 'interrupt.lst'"),
            std::string::npos);
}

TEST(LocateTest, MissingFilesSayWhatWasTried) {
  ListMaker m = sampleList();
  const std::string index = indexBytes(m.topics, m.tables);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    const char* variable;
    std::string err;
  };
  // The message names each form that was tried, so x.lst, which already fits 8.3, stands alone,
  // while longindexname.idx is followed by longinde.idx. The second line with advice comes when
  // the name was a default or came from VELDIX_LIST; after -l or -i there is none.
  const Case cases[] = {
      {"no index",
       {{"INTERRUP.LST", m.text}},
       {"21"},
       nullptr,
       "veldix-show: cannot find index interrupt.idx nor interrup.idx (in any case) in "
       "the "
       "current folder\nveldix-show: run veldix to make it, or give it with -i INDEX\n"},
      {"no index beside the list nor here",
       {{"lists/big.lst", m.text}},
       {"21"},
       "lists/big.lst",
       "veldix-show: cannot find index interrupt.idx nor interrup.idx (in any case) "
       "beside "
       "list lists/big.lst nor in the current folder\n"
       "veldix-show: run veldix to make it, or give it with -i INDEX\n"},
      {"no list",
       {{"INTERRUP.IDX", index}},
       {"21"},
       nullptr,
       "veldix-show: cannot find list interrupt.lst nor interrup.lst (in any case) in "
       "the "
       "current folder\nveldix-show: give the list with -l LIST or VELDIX_LIST=LIST\n"},
      {"no list where VELDIX_LIST says",
       {{"INTERRUP.IDX", index}},
       {"21"},
       "nu/interrupt.lst",
       "veldix-show: cannot find list nu/interrupt.lst nor nu/interrup.lst (in any "
       "case), named "
       "by VELDIX_LIST\nveldix-show: give the list with -l LIST or VELDIX_LIST=LIST\n"},
      // The 8.3 form is of the name's last part only.
      {"no list given by -l",
       {{"INTERRUP.IDX", index}},
       {"-l", "/tmp/nu/x.lst", "21"},
       nullptr,
       "veldix-show: cannot find list /tmp/nu/x.lst (in any case)\n"},
      {"no index given by -i",
       {{"INTERRUP.LST", m.text}},
       {"-i", "my/longindexname.idx", "21"},
       nullptr,
       "veldix-show: cannot find index my/longindexname.idx nor my/longinde.idx (in any "
       "case)\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    for (const auto& [path, data] : c.files) platform.addFile(path, data);
    ShowResult r = showOn(platform, c.args, c.variable);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // The whole text is compared, so any further warning would fail the case too.
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(LocateTest, FilesThatCannotBeOpenedSayWhy) {
  ListMaker m = sampleList();
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> spoil;
    std::vector<std::string> args;
    std::string err;
  };
  // Here the file is found but opening it fails, so the message gives the name as stored and the
  // system's reason. Adding lists/x.lst/a is what makes lists/x.lst a folder.
  const Case cases[] = {
      {"unreadable index",
       [](FakePlatform& p) { p.files["INTERRUP.IDX"].unreadable = true; },
       {"21"},
       "veldix-show: cannot open index INTERRUP.IDX: Permission denied\n"},
      {"unreadable list",
       [](FakePlatform& p) { p.files["INTERRUP.LST"].unreadable = true; },
       {"21"},
       "veldix-show: cannot open list INTERRUP.LST: Permission denied\n"},
      {"a folder as the index",
       [](FakePlatform& p) { p.addDirectory("dir.idx"); },
       {"-i", "dir.idx", "--topics"},
       "veldix-show: cannot open index dir.idx: Is a directory\n"},
      {"a folder as the list",
       [](FakePlatform& p) { p.addFile("lists/x.lst/a", ""); },
       {"-l", "lists/x.lst", "21"},
       "veldix-show: cannot open list lists/x.lst: Is a directory\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    addListAndIndex(platform, m);
    // The files must be there before they are spoiled, since the first two cases set a flag on an
    // entry that addListAndIndex has made. Each case has a fresh platform, so no damage carries
    // over.
    c.spoil(platform);
    ShowResult r = showOn(platform, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// A name with control bytes is shown alike by both programs, and safely.
TEST(LocateTest, NamesShowAsTheCompilerShowsThem) {
  // Two of the literals are split after \x9B because a hex escape takes every hex digit that
  // follows, and the 2 of "2J" would become part of it. The names hold control bytes, a C1 control
  // in UTF-8, bytes that are not valid UTF-8, and plain accented letters.
  const std::string names[] = {
      "no\x1Bsuch\tname\xC2\x85\xFF.lst",
      "bad\x1B[2J\x9B"
      "2J.lst",
      "liste-\xC3\xA9t\xC3\xA9.lst",
      "c1\xC2\x9B"
      "2J.lst",
  };
  // Control bytes show as their code page 437 signs: 1B as a left arrow, and the tab as a circle
  // rather than as spaces. The C1 control C2 85 becomes the replacement character, and the lone
  // FF, not valid UTF-8, becomes a no-break space.
  EXPECT_EQ(shownName(names[0]),
            "no\xE2\x86\x90such\xE2\x97\x8Bname\xEF\xBF\xBD\xC2\xA0.lst");
  for (const std::string& name : names) {
    FakePlatform compiler;
    RunResult run = runOn(compiler, {name});
    EXPECT_EQ(run.output, "error opening input file '" + shownName(name) +
                              "', run veldix.exe -? for help\n");
    FakePlatform reader;
    addListAndIndex(reader, sampleList());
    ShowResult r = showOn(reader, {"-l", name, "21"});
    EXPECT_EQ(r.status, 1);
    // Only the start is compared, as the message goes on after the name.
    EXPECT_EQ(r.err.rfind("veldix-show: cannot find list " + shownName(name), 0), 0u)
        << r.err;
    EXPECT_TRUE(safeForTerminal(r.err)) << r.err;
  }
}

}  // namespace
}  // namespace veldix
