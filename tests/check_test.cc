// --check against lookups: the same indexes are refused, with the file's
// name, the first broken rule and the hint to rebuild.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/show_support.h"

namespace veldix {
namespace {

// Drives the reader through showOn over in-memory files and pins the exit status and text of
// --check. A matching pair comes first, then a table of damaged index images, each made from the
// same good bytes and run through --check and, in many rows, lookups as well. The later tests
// leave the index bytes whole and change what surrounds them: another list's text, the
// modification times, or a failing read. Together they separate an index that is broken in itself
// from one that disagrees with its list and from a list that cannot be read.
TEST(CheckTest, PassesOnAMatchingIndex) {
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  ShowResult r = showOn(platform, {"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The sample index holds three table records, but one of them is a filler and is counted apart.
  // Its header gives 2 tables, so a check that compared the header with all records would refuse
  // this good index.
  EXPECT_EQ(r.out,
            "index INTERRUP.IDX fits list INTERRUP.LST: 9 topics, 2 tables, 1 filler, 33 "
            "lines\n");
  EXPECT_EQ(r.err, "");
}

TEST(CheckTest, IndexesThatDoNotFit) {
  ListMaker m = sampleList();
  // Built once and copied for each case below, so no damage carries over from one case to the
  // next.
  const std::string good = indexBytes(m.topics, m.tables);
  const int topics = static_cast<int>(m.topics.size());
  const uint32_t listSize = static_cast<uint32_t>(m.text.size());
  // These are byte positions inside one record. The line count takes 2 bytes and the offset 4, and
  // the width handed to putField has to agree with that or the neighbouring field is overwritten
  // too.
  constexpr int kLineCount = 2;  // fields of a topic record
  constexpr int kOffset = 4;
  constexpr int kTableLines = 0;  // fields of a table record
  constexpr int kTableOffset = 2;
  auto topicField = [&](int topic, int field, uint32_t value, int width) {
    // The inner lambda captures by value because it is stored in a Case and runs after this call's
    // parameters are gone. The value is unsigned, but the reader shows offsets as signed:
    // 0xFFFFFFF0 is expected back as -16.
    return [=](std::string& i) { putField(i, topicFieldAt(topic, field), value, width); };
  };
  // Table records are placed with the help of the topic count, so this relies on the index still
  // having all its topics. Record 1 is the filler: giving it 3 lines makes it count as a table,
  // which turns 2 tables into 3 against a header that still says 2.
  auto tableField = [&](int record, int field, uint32_t value, int width) {
    return [=](std::string& i) {
      putField(i, tableFieldAt(topics, record, field), value, width);
    };
  };
  // Topics count from 0 here but from 1 in the messages. Writing offsetOf(2) into topic 3
  // therefore gives a complaint about topic 4, at the offset of the topic before it.
  auto offsetOf = [&](int topic) {
    return static_cast<uint32_t>(m.topics[topic].offset);
  };
  struct Case {
    const char* name;
    // Edits the index image in place; the list beside it stays intact in every case.
    std::function<void(std::string&)> corrupt;
    std::vector<std::vector<std::string>> commands;  // each must fail
    // Matched as a part of the error text. It is a string rather than a literal because some rows
    // build in offsets taken from the sample list.
    std::string message;
  };
  // The size cases each break a different relation. Keeping three topic records and 5 bytes cuts
  // into the fourth while the header still promises nine. A table count of 4 exceeds the three
  // records present, fillers included. Dropping one whole table record leaves a plausible size, so
  // only counting the real tables shows 1 against 2. A row that lists --check alone makes no claim
  // about what lookups do with that index.
  const Case cases[] = {
      {"empty file",
       [](std::string& i) { i.clear(); },
       {{"21"}, {"-t", "1"}, {"--topics"}, {"--check"}},
       "index INTERRUP.IDX is too short to be an index (0 bytes)"},
      {"three bytes",
       [](std::string& i) { i.resize(3); },
       {{"21"}, {"--tables"}, {"--check"}},
       "too short to be an index"},
      {"topic records cut off",
       [](std::string& i) { i.resize(kHeaderBytes + 3 * kTopicRecordBytes + 5); },
       {{"21"}, {"-t", "1"}, {"--topics"}, {"--check"}},
       "is truncated"},
      {"topic count too large",
       [](std::string& i) { putField(i, 0, 0xFFFF, 2); },
       {{"21"}, {"--topics"}, {"--check"}},
       "is truncated"},
      {"last byte cut",
       [](std::string& i) { i.pop_back(); },
       {{"21"}, {"-t", "1"}, {"--tables"}, {"--check"}},
       "does not fit its counts"},
      {"table count above the records",
       [](std::string& i) { putField(i, 2, 4, 2); },
       {{"21"}, {"-t", "1"}, {"--tables"}, {"--check"}},
       "is truncated"},
      {"topics out of order",
       topicField(1, kOffset, offsetOf(5), 4),
       {{"21"}, {"--topics"}, {"--check"}},
       "not after the topic before it"},
      {"a topic repeated",
       topicField(3, kOffset, offsetOf(2), 4),
       {{"00"}, {"--check"}},
       "topic 4 (INT 21 AH=44 AL=00) starts at offset " + std::to_string(offsetOf(2)) +
           ", the offset of the topic before it"},
      {"0xFFFF before the last topic",
       topicField(3, kLineCount, kNoLinesCounted, 2),
       {{"00"}, {"--check"}},
       "only the last topic can have"},
      {"last table record cut",
       [](std::string& i) { i.resize(i.size() - kTableRecordBytes); },
       {{"--check"}},
       "holds 1 table besides fillers, its header gives 2"},
      {"filler turned into a table",
       tableField(1, kTableLines, 3, 2),
       {{"--check"}},
       "holds 3 tables besides fillers, its header gives 2"},
      {"topic offset past the list",
       topicField(8, kOffset, listSize + 2, 4),
       {{"2F"}, {"00"}, {"--topics"}, {"--check"}},
       "outside the list"},
      {"negative topic offset",
       topicField(0, kOffset, 0xFFFFFFF0u, 4),
       {{"00"}, {"--check"}},
       "topic 1 (INT 00) starts at offset -16, outside the list"},
      {"topic offset one byte on",
       topicField(2, kOffset, offsetOf(2) + 1, 4),
       {{"21/30"}, {"--topics"}, {"--check"}},
       "not at the start of a line after a separator line"},
      {"topic offset at a text line",
       topicField(2, kOffset, offsetOf(2) + 22, 4),
       {{"21/30"}, {"--search=dos"}, {"--check"}},
       "not at the start of a line after a separator line"},
      {"topic after a separator that opens no topic",
       topicField(0, kOffset, static_cast<uint32_t>(m.text.find("Numbers")), 4),
       {{"00"}, {"--check"}},
       "topic 1 (INT 00) starts at offset"},
      {"topic lines over the next separator",
       topicField(8, kLineCount, 500, 2),
       {{"--check"}},
       "topic 9 (INT 2F DI=0001) starts at offset " + std::to_string(offsetOf(8)) +
           "; its 500 lines do not end where the next separator starts (it has 4 lines)"},
      {"topic lines short of the next separator",
       topicField(4, kLineCount, 5, 2),
       {{"--check"}},
       "its 5 lines do not end where the next separator starts (it has 6 lines)"},
      {"a topic the index lacks",
       [&](std::string& i) {
         // Takes out the whole sixth topic record, starting at its first field, so the records
         // behind it move up and stay aligned.
         i.erase(topicFieldAt(5, 0), kTopicRecordBytes);
         // The header count has to drop from 9 to 8 as well. Otherwise the index would be refused
         // for its size, and the comparison with the list's own topics would not be what is
         // tested.
         putField(i, 0, static_cast<uint32_t>(topics - 1), 2);
       },
       {{"--check"}},
       "the list has a topic at offset " + std::to_string(offsetOf(5)) +
           " (line 22) that the "
           "index lacks"},
      {"table offset past the list",
       tableField(0, kTableOffset, listSize, 4),
       {{"-t", "1"}, {"21"}, {"--check"}},
       "table 1 starts at offset " + std::to_string(listSize) + ", outside the list"},
      {"table offset inside a line",
       tableField(0, kTableOffset, static_cast<uint32_t>(m.tables[0].offset + 3), 4),
       {{"-t", "1"}, {"--check"}},
       "not at the start of a line"},
      {"table lines past the end",
       tableField(2, kTableLines, 400, 2),
       {{"--check"}},
       "its 400 lines run past the end of the list"},
  };
  for (const Case& c : cases) {
    std::string index = good;
    c.corrupt(index);
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", m.text);
    platform.addFile("INTERRUP.IDX", index);
    // All commands of a case share one platform, so they must agree about exactly the same files.
    for (const auto& command : c.commands) {
      std::string label = std::string(c.name) + " " + ::testing::PrintToString(command);
      ShowResult r = showOn(platform, command);
      EXPECT_EQ(r.status, 1) << label << ": " << r.out;
      // The refusal has to come before any output: a lookup may not print part of a topic and then
      // fail.
      EXPECT_EQ(r.out, "") << label;
      EXPECT_NE(r.err.find("index INTERRUP.IDX"), std::string::npos)
          << label << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << label << ": " << r.err;
      // Tested as an ending, so the hint must be the last thing printed, after the broken rule.
      EXPECT_TRUE(r.err.ends_with("; run veldix to rebuild it\n"))
          << label << ": " << r.err;
    }
  }
}

// The index is sound in itself, so its counts and sizes give nothing away; only comparing its
// offsets with the text of this list can refuse it. The inserted line moves what follows by 12
// bytes, and the first topic already fails to land on its start.
TEST(CheckTest, IndexOfAnotherList) {
  ListMaker m = sampleList();
  FakePlatform platform;
  platform.addFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
  // The same list with one more header line: every offset is off.
  platform.addFile("INTERRUP.LST", "Interrupt List\r\nextra line\r\n" +
                                       m.text.substr(m.text.find("(c)")));
  ShowResult check = showOn(platform, {"--check"});
  EXPECT_EQ(check.status, 1);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the exact offset and reason open.
  EXPECT_EQ(check.err.rfind("veldix-show: index INTERRUP.IDX does not belong to list "
                            "INTERRUP.LST: topic 1 (INT 00)",
                            0),
            0u)
      << check.err;
  ShowResult lookup = showOn(platform, {"21"});
  EXPECT_EQ(lookup.status, 1);
  EXPECT_EQ(lookup.out, "");
  EXPECT_NE(lookup.err.find("does not belong to list"), std::string::npos);
}

// The contents still fit each other here; the modification times alone decide. A list at 6 against
// an index at 5 is refused.
TEST(CheckTest, ListChangedAfterTheIndexFails) {
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  platform.files["INTERRUP.IDX"].modifiedNanos = 5;
  platform.files["INTERRUP.LST"].modifiedNanos = 6;
  ShowResult r = showOn(platform, {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "veldix-show: list INTERRUP.LST was changed after index INTERRUP.IDX was written; "
      "run veldix to rebuild it\n");
  // Equal times pass, which fixes the comparison as strictly newer. Refusing equality too would
  // reject an index stamped with the same time as its list.
  platform.files["INTERRUP.IDX"].modifiedNanos = 6;
  EXPECT_EQ(showOn(platform, {"--check"}).status, 0);
}

// A read error is no verdict on the index. The whole message is compared, so it must name the list
// and the system's reason and must not carry the hint to rebuild.
TEST(CheckTest, ReadFailure) {
  ListMaker m = sampleList();
  FakePlatform platform;
  addListAndIndex(platform, m);
  platform.files["INTERRUP.LST"].failReadAt = 100;
  ShowResult r = showOn(platform, {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "veldix-show: cannot read list INTERRUP.LST: Input/output error\n");
}

}  // namespace
}  // namespace veldix
