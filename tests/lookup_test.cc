// Lookups on the fake platform: which topics a selector shows and in which
// order, tables, the compiler's line rules, text that cannot drive the
// terminal, indexes that do not fit their list and hostile ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/query.h"
#include "tests/show_support.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

// Checks which topics and tables a lookup shows, in which order and with which messages, by
// running the reader on a FakePlatform that holds a list and its index. Most tests take their list
// from sampleList or build one by hand with ListMaker; generated lists go through the compiler,
// which writes the index itself. Topics are named by their place in the list from 0, and
// joinBlocks turns those numbers into the expected text. The later tests break the match between
// index and list, or make reads fail, and set how much may still be shown.
FakePlatform sampleFiles(const ListMaker& m) {
  FakePlatform platform;
  addListAndIndex(platform, m);
  return platform;
}

TEST(LookupTest, TopicsThatFitShowBestFirst) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> topics;
  };
  // A topic that names a register with another value is left out, so 21/44/02 drops topic 3, whose
  // AL is 00. Of the rest, those that name more of the registers asked come first, then those that
  // name fewer others, then list order. For 21/44 that gives topic 5 (AH alone), 3 and 4 (AH, and
  // AL besides), then 1, which names none. Without an interrupt a topic must name at least one
  // register asked, so AX=4402 does not show topic 1.
  const Case cases[] = {
      {{"00"}, {0}},
      {{"0"}, {0}},
      // Nothing asked but the interrupt: those that name fewer registers
      // first, the general topic before all.
      {{"21"}, {1, 2, 5, 3, 4}},
      {{"21/44"}, {5, 3, 4, 1}},
      {{"21/44/02"}, {4, 5, 1}},
      {{"21/44/02", "AL=02"}, {4, 5, 1}},
      // A register asked for but not named by a topic does not exclude it;
      // the topic that names it comes first.
      {{"21", "AL=02"}, {4, 1, 2, 5}},
      {{"21/31"}, {1}},
      {{"10", "BX=1234"}, {6, 7}},
      {{"10/4f/02", "bx=1234"}, {6, 7}},
      {{"10", "BH=12", "BL=34"}, {6, 7}},
      {{"10", "BX=1235"}, {7}},
      {{"10", "SI=4F52"}, {7, 6}},
      {{"10", "si=4f53"}, {6}},
      {{"2F", "DI=1"}, {8}},
      {{"2F", "DI=2"}, {}},
      {{"-l", "INTERRUP.LST", "-i", "INTERRUP.IDX", "21/30"}, {2, 1}},
      // The list's own notations.
      {{"INT 21/AX=4402h"}, {4, 5, 1}},
      {{"INT", "21h", "AX=4402"}, {4, 5, 1}},
      {{"214402"}, {4, 5, 1}},
      {{"0x21/0x44"}, {5, 3, 4, 1}},
      // Without an interrupt: every topic that names a register asked.
      {{"AX=4402"}, {4, 5}},
      {{"SI=4F52"}, {7}},
      // Only the topics that name exactly the registers asked.
      {{"--exact", "21/44"}, {5}},
      {{"21", "--exact"}, {1}},
      {{"--exact", "10", "SI=4F52"}, {7}},
      {{"--exact", "21/44/01"}, {}},
  };
  ListMaker m = sampleList();
  FakePlatform platform = sampleFiles(m);
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    ShowResult r = showOn(platform, c.args);
    // An empty list of topics stands for a lookup that finds nothing, which has to end with status
    // 1 and no output.
    if (c.topics.empty()) {
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_EQ(r.out, "") << label;
      EXPECT_NE(r.err.find("veldix-show: no topic for "), std::string::npos) << label;
      continue;
    }
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.out, joinBlocks(m, c.topics)) << label;
    EXPECT_EQ(r.err, "") << label;
  }
}

TEST(LookupTest, NoTopicNamesWhatWasAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The message shows the request as it was understood: in capitals, the interrupt first, DX split
  // into DH=0A and DL=0B, and DI kept whole and filled to four digits.
  const Case cases[] = {
      {{"22"}, "veldix-show: no topic for INT 22\n"},
      {{"2f", "dx=0a0b", "DI=2"},
       "veldix-show: no topic for INT 2F DH=0A DL=0B DI=0002\n"},
      {{"AX=9999"}, "veldix-show: no topic for AH=99 AL=99\n"},
      {{"--exact", "21/44/01"},
       "veldix-show: no topic for INT 21 AH=44 AL=01 that names exactly those "
       "registers\n"},
  };
  FakePlatform platform = sampleFiles(sampleList());
  for (const Case& c : cases) {
    ShowResult r = showOn(platform, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(LookupTest, BriefShowsOneLineATopic) {
  ListMaker m = sampleList();
  FakePlatform platform = sampleFiles(m);
  ShowResult r = showOn(platform, {"--brief", "21/44"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The rows come in ranked order, not list order, and the titles line up after the widest
  // selector shown: 8 characters and two spaces here, 16 and two in the next lookup.
  EXPECT_EQ(r.out,
            "21/44     INT 21 - IOCTL\n"
            "21/44/00  INT 21 - IOCTL - GET DEVICE INFORMATION\n"
            "21/44/02  INT 21 - IOCTL - READ FROM CONTROL CHANNEL\n"
            "21        INT 21 - DOS - any function\n");
  ShowResult words = showOn(platform, {"10", "BX=1234", "--brief"});
  EXPECT_EQ(words.out,
            "10/4F/02 BX=1234  INT 10 - VESA - SET MODE\n"
            "10 SI=4F52        INT 10 - SI CHECK\n");
}

// On generated lists, each topic looked up by its own selector comes
// first, or first among the topics with that selector.
TEST(LookupTest, OwnSelectorShowsTheTopicFirst) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FakePlatform platform;
    Compiled compiled = compileList(generateList(seed, 400), RunOptions(), &platform);
    ASSERT_TRUE(compiled.written) << compiled.output;
    // Guards the loop below, which would prove little on a list with few topics.
    ASSERT_GT(compiled.topics.size(), 300u);
    for (size_t i = 0; i < compiled.topics.size(); ++i) {
      std::string selector = selectorText(selectorOf(compiled.topics[i]));
      // Topics with the same selector rank equally and keep list order, so the one to expect is
      // the earliest that has this selector, which may stand before topic i.
      size_t first = i;
      for (size_t k = 0; k < i; ++k) {
        if (selectorText(selectorOf(compiled.topics[k])) == selector) {
          first = k;
          break;
        }
      }
      std::vector<size_t> ranked =
          rankTopics(compiled.topics, selectorOf(compiled.topics[i]), false);
      ASSERT_FALSE(ranked.empty()) << selector;
      EXPECT_EQ(ranked[0], first) << selector;
      // The ranking is checked directly for each topic; every 40th also goes through the whole
      // program, which is slower.
      if (i % 40 == 0) {
        ShowResult r = showOn(platform, {"--brief", selector});
        EXPECT_EQ(r.status, 0) << selector << ": " << r.err;
        std::string first = r.out.substr(0, r.out.find('\n'));
        // Two spaces must follow the selector, as one would let "10" pass for the row of "10
        // SI=4F52". A row may also be the selector alone.
        EXPECT_TRUE(first == selector || first.rfind(selector + "  ", 0) == 0)
            << selector << ":\n"
            << r.out;
      }
    }
  }
}

TEST(LookupTest, TableShowsItsLinesOrSaysThereIsNone) {
  // Where the table stands is told in the error text even when the lookup succeeds, so the output
  // holds nothing but the table's own lines.
  const std::string kInIoctl =
      "veldix-show: table 1 stands in topic 21/44/02: INT 21 - IOCTL - READ FROM CONTROL "
      "CHANNEL\n";
  struct Case {
    std::string number;
    int status;
    std::string out;
    std::string err;
  };
  // Leading zeros and a # do not change the number. Table 2 has only a filler record in the index,
  // so it counts as missing and is passed over when the nearest are named: 1 and 3 for table 2,
  // and 3 below for table 4.
  const Case cases[] = {
      {"1", 0, "(Table 0001)\nValues for status:\n 00h none\n", kInIoctl},
      {"0001", 0, "(Table 0001)\nValues for status:\n 00h none\n", kInIoctl},
      {"#0001", 0, "(Table 0001)\nValues for status:\n 00h none\n", kInIoctl},
      {"00001", 0, "(Table 0001)\nValues for status:\n 00h none\n", kInIoctl},
      {"3", 0, "Bit(s)  Description     (Table 0003)\n 0      ready\n",
       "veldix-show: table 3 stands in topic 2F DI=0001: INT 2F - DI CHECK\n"},
      // A table that is not there names the nearest that are.
      {"2", 1, "",
       "veldix-show: the list has no table 2; the nearest are 1 below and 3 above\n"},
      {"4", 1, "",
       "veldix-show: the list has no table 4; the nearest are 3 below and none above\n"},
      {"99999", 1, "",
       "veldix-show: the list has no table 99999; the nearest are 3 below and none "
       "above\n"},
  };
  FakePlatform platform = sampleFiles(sampleList());
  for (const Case& c : cases) {
    // The first element has to name its type, as the compiler cannot deduce the type of the list
    // from bare braces alone.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-t", c.number},
                                                 {"--table=" + c.number},
                                                 {"-t" + c.number}}) {
      ShowResult r = showOn(platform, args);
      EXPECT_EQ(r.status, c.status) << c.number;
      EXPECT_EQ(r.out, c.out) << c.number;
      EXPECT_EQ(r.err, c.err) << c.number;
    }
  }
}

TEST(LookupTest, LinesFollowTheCompilersRules) {
  struct Case {
    const char* name;
    std::function<void(ListMaker&)> build;
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
  };
  // The second argument of m.line is the line end. With "\rX" the X belongs to no line, and with
  // "\r\r" the second CR is skipped too, so it does not start an empty line.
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
      {"a separator after a CR and a CR",
       [](ListMaker& m) {
         m.line("text", "\r\r");
         m.topic("--------D-21--", 0x21);
         m.line("one");
         m.closeTopic("--------!---");
       },
       {"21"},
       "--------D-21--\none\n"},
      {"a separator on the last line has no text",
       [](ListMaker& m) { m.topic("--------D-21--", 0x21); },
       {"21"},
       "--------D-21--\n"},
      {"a last separator without a line end",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         // Drops the CR and LF that end the separator line, so that the file stops at its last
         // dash.
         m.text.resize(m.text.size() - 2);
         // The scan takes the last byte of a short read as the terminator and skips one more. For
         // the 14-byte separator at p it finds the end at p + 13 and goes on at p + 15, while the
         // file ends at p + 14. The topic's offset is therefore one past the file size, and the
         // reader has to accept it.
         m.topics.back().offset = static_cast<int32_t>(m.text.size() + 1);
       },
       {"21"},
       "--------D-21--\n"},
      {"the last line of a topic open at the end is not counted",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         m.line("one");
         m.line("two", "");
       },
       {"21"},
       "--------D-21--\none\n"},
      {"a table on the last line, without a line end, shows whole",
       [](ListMaker& m) {
         m.table(1, 1);
         m.line("(Table 0001)", "");
       },
       {"-t", "1"},
       "(Table 0001)\n",
       "veldix-show: table 1 stands in no topic\n"},
      {"tabs stop every 8 columns on each line",
       [](ListMaker& m) {
         m.topic("--------D-21--", 0x21);
         m.line("a\tb\tc");
         m.line("\tx");
         m.closeTopic("--------!---");
       },
       {"21"},
       "--------D-21--\na       b       c\n        x\n"},
  };
  for (const Case& c : cases) {
    ListMaker m;
    m.line("Interrupt List");
    m.line("(c)");
    c.build(m);
    // Every case shares the two header lines and this call, so build adds only what lies between.
    m.end();
    FakePlatform platform = sampleFiles(m);
    ShowResult r = showOn(platform, c.args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // The records are written by hand, so --check has to agree that they fit the list; otherwise
    // the case would test a broken index.
    ShowResult check = showOn(platform, {"--check"});
    EXPECT_EQ(check.status, 0) << c.name << ": " << check.err;
  }
}

TEST(LookupTest, NoByteOfTheListDrivesTheTerminal) {
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c)");
  std::string every;
  for (int b = 0; b < 256; ++b) {
    // CR is left out because it would end the line and swallow the byte after it. LF stays in,
    // since by itself it ends nothing.
    if (b != '\r') every += static_cast<char>(b);
  }
  m.topic("--------X-33\x1B]0;title\x07--", 0x33);
  m.line(every.substr(0, 80));
  m.line(every.substr(80, 80));
  // The 255 bytes are spread over lines of 80, 80 and 95.
  m.line(every.substr(160));
  m.closeTopic("--------!---");
  m.table(1, 1);
  // The literal is split so that the digits of "31m" do not become part of the hex escape \x9B.
  m.line(
      "\x1B[31m(Table 0001)\x9B"
      "31m");
  FakePlatform platform = sampleFiles(m);
  // Covers the separator and text of a topic, its title in a brief row, a table's line and the
  // full listing, as each prints bytes of the list. The first element names the type for the
  // others.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"33"}, {"--brief", "33"}, {"-t", "1"}, {"--topics"}}) {
    ShowResult r = showOn(platform, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(safeForTerminal(r.out)) << r.out;
  }
  // The topic has 255 bytes of text besides its separator. More than 300 bytes of output show that
  // the control bytes are turned into longer UTF-8 signs, not just dropped.
  EXPECT_GT(showOn(platform, {"33"}).out.size(), 300u);
}

// Indexes that break the rules end at once with a clear message, before
// anything is shown; where the records fit the list's size but not its
// text, what can be shown is, within bounds, with a warning.
TEST(LookupTest, HostileIndexes) {
  constexpr int kLongTopic = 65000;
  // One topic of 65,000 lines of 60 bytes.
  std::string longList = "Interrupt List\r\n(c)\r\n--------D-21--\r\n";
  // The three lines before it take 16, 5 and 16 bytes, so the topic starts at offset 37, the
  // number in the messages below.
  const int32_t longTopicAt = static_cast<int32_t>(longList.size());
  for (int i = 0; i < kLongTopic; ++i) longList += std::string(58, 'x') + "\r\n";
  longList += "--------!---End\r\n";
  TopicEntry longTopic;
  longTopic.regMask = kNoRegisters;
  longTopic.intNo = 0x21;
  longTopic.offset = longTopicAt;
  longTopic.lineCount = kLongTopic;

  // 65,535 separators in a row, then the long topic's lines: each record
  // names a separator of its own but the lines of all that follow.
  std::string crowded = "Interrupt List\r\n(c)\r\n";
  std::vector<TopicEntry> crowdedTopics;
  for (int i = 0; i < 65535; ++i) {
    crowded += "--------D-21--\r\n";
    TopicEntry t = longTopic;
    // Record i starts at 37 + 16 * i, so the offsets rise and each stands right after a separator.
    // The records pass those checks, and only their line counts are wrong.
    t.offset = static_cast<int32_t>(crowded.size());
    crowdedTopics.push_back(t);
  }
  for (int i = 0; i < kLongTopic; ++i) crowded += std::string(58, 'y') + "\r\n";

  // A real index of a generated list, as the compiler writes it.
  FakePlatform compiledOn;
  Compiled compiled = compileList(generateList(5, 2000), RunOptions(), &compiledOn);
  ASSERT_TRUE(compiled.written);
  // Each copy below breaks one rule of an index that is otherwise right, so the message can be
  // tied to that rule.
  std::vector<TopicEntry> reversed(compiled.topics.rbegin(), compiled.topics.rend());
  std::vector<TopicEntry> swapped = compiled.topics;
  // Places 10 and 11 are topics 11 and 12 in messages. After the swap topic 11 still starts later
  // than topic 10, so topic 12 is the first out of order.
  std::swap(swapped[10], swapped[11]);
  std::vector<TopicEntry> repeated = compiled.topics;
  // Offsets must rise strictly: an equal one is refused like a smaller one.
  repeated[7] = repeated[6];
  std::vector<TopicEntry> pastTheEnd = compiled.topics;
  // One past the size is allowed, for a last separator without a line end, so two past it is the
  // first offset outside.
  pastTheEnd.back().offset =
      static_cast<int32_t>(compiledOn.files["INTERRUP.LST"].data.size() + 2);
  std::vector<TopicEntry> tooLong = compiled.topics;
  tooLong.back().lineCount = kLongTopic;
  const std::string& generated = compiledOn.files["INTERRUP.LST"].data;

  const std::string shortList =
      "Interrupt List\r\n(c)\r\n--------D-21--\r\none\r\ntwo\r\n";
  // The header lines are the same as in the long list, so offset 37 is right here too; only the
  // 65,000 lines are more than the two that follow.
  TopicEntry shortTopic = longTopic;

  struct Case {
    const char* name;
    // A pointer, so that the cases do not copy lists of several megabytes; the strings are locals
    // of the test and outlive the cases.
    const std::string* list;
    std::vector<TopicEntry> topics;
    std::vector<TableEntry> tables;
    std::vector<std::string> args;
    int status;
    std::string message;  // in the error or the warning
    // Zero for an index that is refused. Otherwise twice the list's size, a bound that output
    // repeating overlapping records would break: 65,535 topics of 65,000 lines each would be over
    // four thousand million lines.
    size_t mostOutput;    // bytes
  };
  std::vector<TableEntry> overlappingTables;
  for (int n = 1; n <= 3; ++n) {
    TableEntry t;
    t.number = n;
    t.offset = longTopicAt;
    // From offset 37 the long list has 65,001 lines, its closing separator included, so 65,535 run
    // past the end. Unlike topics, tables may share an offset without the index being refused.
    t.lineCount = 0xFFFF;
    overlappingTables.push_back(t);
  }
  const Case cases[] = {
      {"one topic named 65,535 times",
       &longList,
       std::vector<TopicEntry>(65535, longTopic),
       {},
       {"21"},
       1,
       "has its topics out of order: topic 2 (INT 21) starts at offset 37, the offset of "
       "the "
       "topic before it",
       0},
      {"records reversed",
       &generated,
       reversed,
       {},
       {"21"},
       1,
       "has its topics out of order",
       0},
      {"records out of order",
       &generated,
       swapped,
       {},
       {"21"},
       1,
       "has its topics out of order: topic 12 (",
       0},
      {"a record repeated",
       &generated,
       repeated,
       {},
       {"21"},
       1,
       "the offset of the topic before it",
       0},
      {"a topic past the end",
       &generated,
       pastTheEnd,
       {},
       {"--topics"},
       1,
       "outside the list",
       0},
      {"overlapping topics: each shown up to the next separator",
       &crowded,
       crowdedTopics,
       {},
       {"21"},
       0,
       "topic 1 (INT 21) starts at offset 37; its 65000 lines do not end where the "
       "next separator starts",
       2 * crowded.size()},
      {"overlapping topics, one line each",
       &crowded,
       crowdedTopics,
       {},
       {"--brief", "21"},
       0,
       "",
       2 * crowded.size()},
      {"a topic that runs over the list's last separator",
       &generated,
       tooLong,
       {},
       {selectorText(selectorOf(tooLong.back()))},
       0,
       "its 65000 lines do not end where the next separator starts",
       2 * generated.size()},
      {"a last topic whose lines run past the end",
       &shortList,
       {shortTopic},
       {},
       {"21"},
       0,
       "topic 1 (INT 21) starts at offset 37; its 65000 lines run past the end of the "
       "list",
       2 * shortList.size()},
      {"overlapping tables",
       &longList,
       {longTopic},
       overlappingTables,
       {"-t", "2"},
       0,
       "table 2 starts at offset 37; its 65535 lines run past the end of the list",
       2 * longList.size()},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", *c.list);
    platform.addFile("INTERRUP.IDX", indexBytes(c.topics, c.tables));
    ShowResult r = showOn(platform, c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_LE(r.out.size(), c.mostOutput) << c.name;
    // An empty message is found in any text, so the case that has one checks only status and size.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    if (c.status != 0) {
      // A refusal must also say how to mend the index.
      EXPECT_NE(r.err.find("; run veldix to rebuild it\n"), std::string::npos) << c.name;
    }
  }
}

// The list changed after the index was written: the lookup says so, shows
// what it can and keeps its status.
TEST(LookupTest, StaleIndexIsWarnedAbout) {
  ListMaker m = sampleList();
  const std::string index = indexBytes(m.topics, m.tables);
  {
    FakePlatform platform;
    addListAndIndex(platform, m);
    // The index is older than the list, which is enough for a warning though the two still fit
    // each other.
    platform.files["INTERRUP.IDX"].modifiedNanos = 1000;
    platform.files["INTERRUP.LST"].modifiedNanos = 2000;
    ShowResult r = showOn(platform, {"21/30"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, joinBlocks(m, {2, 1}));
    EXPECT_EQ(
        r.err,
        "veldix-show: warning: list INTERRUP.LST was changed after index INTERRUP.IDX "
        "was written; run veldix to rebuild it\n");
    ShowResult table = showOn(platform, {"-t", "1"});
    EXPECT_EQ(table.status, 0);
    // The error text also says which topic the table stands in, so only the warning is looked for.
    EXPECT_NE(table.err.find("run veldix to rebuild it"), std::string::npos);
  }
  {
    // A line added to topic 2: it shows its old lines and the warning; a
    // topic after it no longer starts after its separator.
    std::string list = m.text;
    std::string after = "Return: AL = major version\r\n";
    // The new line is 28 bytes long and goes in behind topic 2's old lines. Offsets up to topic 2
    // stay right, while those of the topics after it are 28 too small in the old index.
    list.insert(list.find(after) + after.size(), "Return: AH = minor version\r\n");
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", list);
    platform.addFile("INTERRUP.IDX", index);
    // --exact keeps the lookup to topic 2, so its warning is the whole error text. The message
    // calls it topic 3, since it counts from 1.
    ShowResult r = showOn(platform, {"--exact", "21/30"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, m.blocks[2]);
    EXPECT_EQ(
        r.err,
        "veldix-show: warning: index INTERRUP.IDX does not fit list INTERRUP.LST: topic "
        "3 "
        "(INT 21 AH=30) starts at offset " +
            std::to_string(m.topics[2].offset) +
            "; its 2 lines do not end where the next separator starts; run veldix to "
            "rebuild it\n");
    // Topic 3 is the best match here and its offset now falls inside other text. The lookup stops
    // there, and topic 1, which also fits and has not moved, is not shown either.
    ShowResult later = showOn(platform, {"21/44/00"});
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.out, "");
    EXPECT_NE(
        later.err.find("not at the start of a line after a separator line; run veldix "
                       "to rebuild it"),
        std::string::npos)
        << later.err;
  }
}

TEST(LookupTest, ReadFailuresSayWhy) {
  ListMaker m = sampleList();
  FakePlatform platform = sampleFiles(m);
  // Five bytes into topic 2, which 21/30 shows first, so the failure comes while its text is read
  // and nothing has been printed.
  platform.files["INTERRUP.LST"].failReadAt = m.topics[2].offset + 5;
  ShowResult r = showOn(platform, {"21/30"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("veldix-show: cannot read list INTERRUP.LST: Input/output error\n"),
      std::string::npos)
      << r.err;
  // Turns the read error off again, so that the next lookup meets only the early end.
  platform.files["INTERRUP.LST"].failReadAt = -1;
  // The file now gives no bytes from this point on, as if it had been cut short. That must be
  // reported as a failure, not shown as a shorter topic.
  platform.files["INTERRUP.LST"].endsAt = m.topics[2].offset + 5;
  ShowResult shrank = showOn(platform, {"21/30"});
  EXPECT_EQ(shrank.status, 1);
  EXPECT_NE(shrank.err.find("cannot read list INTERRUP.LST: it ended early"),
            std::string::npos)
      << shrank.err;
}

}  // namespace
}  // namespace veldix
