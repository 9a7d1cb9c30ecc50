// The index read back: the rules every reader applies, and what it says
// when a file breaks them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "index/reader.h"
#include "tests/fake_platform.h"

namespace veldix {
namespace {

// Builds small index files in memory, reads them back through a fake platform, and compares both
// the result and the exact wording of each complaint. Records pass through bytesOf, which encodes
// them, then through read, which opens the stored bytes as the file "I" and hands them to
// readIndex. Rules that need only the index are tested on that read alone; those that need the
// list's size come after it, through checkOffsets, and table records are fetched from the index
// once it is read.
TopicEntry topicAt(int32_t offset, uint16_t lines = 1) {
  TopicEntry t;
  t.regMask = kNoRegisters;
  // Messages print this number in hexadecimal, which is why the cases expect "INT 21".
  t.intNo = 0x21;
  t.offset = offset;
  t.lineCount = lines;
  return t;
}

// Records as given: tables numbered 0 draw no filler.
std::string bytesOf(const std::vector<TopicEntry>& topics,
                    const std::vector<TableEntry>& tables, int tableCount = -1) {
  IndexHeader header = headerOf(topics, tables);
  // Only the header's count changes, not the records written after it, so a file can claim more
  // tables than it holds.
  if (tableCount >= 0) header.tableCount = static_cast<uint16_t>(tableCount);
  std::string out;
  encodeIndex(header, topics, tables, [&](const uint8_t* bytes, size_t n) {
    out.append(reinterpret_cast<const char*>(bytes), n);
  });
  return out;
}

bool read(FakePlatform& platform, IndexFile* index, std::string* problem) {
  int64_t size = 0;
  // The size reported at opening goes to readIndex with the file, whose ownership moves there too.
  std::unique_ptr<ReadFile> file = platform.openForReading("I", &size);
  return readIndex(std::move(file), size, index, problem);
}

TEST(IndexReaderTest, RulesOfTheFileAlone) {
  TableEntry table;
  table.lineCount = 3;
  table.offset = 10;
  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;  // empty: the index is read
  };
  // The cut cases rest on the record sizes: two topics end at byte 46 and a table record takes 6.
  // One topic ends at 25, so a cut at 28 leaves 3 bytes, half a table record, while a cut at 30
  // falls inside the second topic.
  const Case cases[] = {
      {"no records", bytesOf({}, {}), ""},
      {"topics and tables", bytesOf({topicAt(10), topicAt(20)}, {table}), ""},
      {"the last topic counts no line", bytesOf({topicAt(10), topicAt(20, 0xFFFF)}, {}),
       ""},
      {"empty", "", "is too short to be an index (0 bytes)"},
      {"one byte", "x", "is too short to be an index (1 byte)"},
      {"topics cut", bytesOf({topicAt(10), topicAt(20)}, {}).substr(0, 30),
       "is truncated: its header gives 2 topics (46 bytes with the header), the file has "
       "30 "
       "bytes"},
      {"half a table record", bytesOf({topicAt(10)}, {table}).substr(0, 28),
       "does not fit its counts: after 1 topic, 3 bytes are left, not a whole number of "
       "6-byte "
       "table records"},
      {"more tables counted than held", bytesOf({}, {table}, 2),
       "is truncated: its header gives 2 tables, the file holds 1 table record"},
      {"topics out of order", bytesOf({topicAt(20), topicAt(10)}, {}),
       "has its topics out of order: topic 2 (INT 21) starts at offset 10, not after the "
       "topic "
       "before it (offset 20)"},
      {"a topic repeated", bytesOf({topicAt(10), topicAt(10)}, {}),
       "has its topics out of order: topic 2 (INT 21) starts at offset 10, the offset of "
       "the "
       "topic before it"},
      {"no line counted before the last", bytesOf({topicAt(10, 0xFFFF), topicAt(20)}, {}),
       "gives topic 1 (INT 21) the line count 0xFFFF, which only the last topic can "
       "have"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.addFile("I", c.bytes);
    IndexFile index;
    std::string problem;
    EXPECT_EQ(read(platform, &index, &problem), c.problem.empty())
        << c.name << ": " << problem;
    // Compared on success as well: a good read must leave the problem text empty.
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

TEST(IndexReaderTest, OffsetsWithinTheList) {
  // Topics may start as far as 101, one past the end, but a table at 100 is already outside.
  // Tables may share an offset, and fillers pass without a place in the list.
  const int64_t listSize = 100;
  TableEntry filler;
  filler.lineCount = kFillerLineCount;
  filler.offset = kFillerOffset;
  auto tableAt = [](int32_t offset) {
    TableEntry t;
    t.lineCount = 1;
    t.offset = offset;
    return t;
  };
  struct Case {
    const char* name;
    std::vector<TopicEntry> topics;
    std::vector<TableEntry> tables;
    std::string problem;
  };
  const Case cases[] = {
      {"inside", {topicAt(0), topicAt(99)}, {tableAt(0), filler, tableAt(99)}, ""},
      // A separator on the last line without a line end gives its topic
      // the offset one byte past the end.
      {"one past the end", {topicAt(101, 0xFFFF)}, {}, ""},
      {"two past the end",
       {topicAt(102)},
       {},
       "topic 1 (INT 21) starts at offset 102, outside the list (100 bytes)"},
      {"negative",
       {topicAt(-5), topicAt(3)},
       {},
       "topic 1 (INT 21) starts at offset -5, outside the list (100 bytes)"},
      {"a table at the end",
       {},
       {tableAt(5), tableAt(100)},
       "table 2 starts at offset 100, outside the list (100 bytes)"},
      {"fillers repeat and tables overlap",
       {},
       {filler, filler, tableAt(5), tableAt(5)},
       ""},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.addFile("I", bytesOf(c.topics, c.tables));
    IndexFile index;
    std::string problem;
    // Even the cases with bad offsets must read: -5 before 3 is still ascending order, and the
    // read is never told the list's size.
    ASSERT_TRUE(read(platform, &index, &problem)) << c.name << ": " << problem;
    // Starts as true so that the check below proves checkOffsets clears it, also when it reports a
    // bad offset.
    bool unreadable = true;
    EXPECT_EQ(checkOffsets(index, listSize, &problem, &unreadable), c.problem.empty())
        << c.name;
    EXPECT_FALSE(unreadable);
    if (!c.problem.empty()) {
      EXPECT_EQ(problem, c.problem) << c.name;
    }
  }
}

TEST(IndexReaderTest, TableRecordsAreNumberedFromOne) {
  std::vector<TableEntry> tables;
  for (int i = 0; i < 9000; ++i) {  // more than one read's worth
    TableEntry t;
    // Count and offset both follow from the position, so a record skipped, repeated or misread
    // where two reads meet would show.
    t.lineCount = static_cast<uint16_t>(i);
    t.offset = i * 3;
    tables.push_back(t);
  }
  FakePlatform platform;
  platform.addFile("I", bytesOf({topicAt(1)}, tables));
  IndexFile index;
  std::string problem;
  ASSERT_TRUE(read(platform, &index, &problem));
  EXPECT_EQ(index.tableRecords, 9000);
  int seen = 0;
  ASSERT_TRUE(forEachTableRecord(
      index,
      [&](const TableEntry& t) {
        // The records were built without numbers, so the number seen here comes from the record's
        // position in the file.
        EXPECT_EQ(t.number, seen + 1);
        EXPECT_EQ(t.offset, seen * 3);
        ++seen;
        return true;
      },
      &problem));
  EXPECT_EQ(seen, 9000);
  TableEntry one;
  // The position asked for counts from zero while the number counts from one: position 8999 gives
  // table 9000, whose line count was set to 8999.
  ASSERT_TRUE(readTableRecord(index, 8999, &one, &problem));
  EXPECT_EQ(one.number, 9000);
  EXPECT_EQ(one.lineCount, 8999);
}

TEST(IndexReaderTest, ReadFailuresSayWhy) {
  FakePlatform platform;
  platform.addFile("I", bytesOf({topicAt(1), topicAt(2)}, {}));
  // Byte 10 lies within the first topic's record, so the failure strikes after the read has begun,
  // not at opening.
  platform.files["I"].failReadAt = 10;
  IndexFile index;
  std::string problem;
  EXPECT_FALSE(read(platform, &index, &problem));
  EXPECT_EQ(problem, "cannot be read: Input/output error");
  platform.files["I"].failReadAt = -1;
  // The file still reports its full size when opened but runs dry at byte 10. That is told apart
  // from a file too small for its counts, which is called truncated.
  platform.files["I"].endsAt = 10;
  EXPECT_FALSE(read(platform, &index, &problem));
  EXPECT_EQ(problem, "cannot be read: it ended early");
}

}  // namespace
}  // namespace veldix
