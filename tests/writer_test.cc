// The index file: table section with fillers, warnings, and every way the
// write can fail without touching an existing index.
#include "index/writer.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace veldix {
namespace {

std::vector<std::string> tablesNumbered(const std::vector<const char*>& numbers) {
  std::vector<std::string> lines;
  for (const char* number : numbers) {
    lines.push_back(std::string("(Table ") + number + ")");
    lines.push_back("row");
    lines.push_back("");
  }
  return lines;
}

bool isFiller(const TableEntry& entry) {
  return entry.lineCount == 2 && entry.offset == 0;
}

TEST(WriterTest, MissingNumbersGetFillersAndAWarning) {
  Compiled out = compileList(listWith(tablesNumbered({"0001", "0002", "0005"})));
  EXPECT_EQ(out.tableCount, 3);
  ASSERT_EQ(out.tables.size(), 5u);
  EXPECT_FALSE(isFiller(out.tables[0]));
  EXPECT_FALSE(isFiller(out.tables[1]));
  EXPECT_TRUE(isFiller(out.tables[2]));
  EXPECT_TRUE(isFiller(out.tables[3]));
  EXPECT_FALSE(isFiller(out.tables[4]));
  EXPECT_NE(out.output.find("writing table index :    2  66.7%\n"
                            "warning : missing tables between 2 and 5..creating dummy\n"
                            "writing table index :    3 100.0%"),
            std::string::npos)
      << out.output;
}

TEST(WriterTest, FirstTableNumbers) {
  struct Case {
    std::vector<const char*> numbers;
    size_t records;
    const char* warning;
  };
  const Case cases[] = {
      {{"0001"}, 1, nullptr},
      {{"0003"}, 3, "between 0 and 3"},
      {{"0007", "0007"}, 7 + 1, "between 7 and 7"},  // the second: no filler
      {{"0001", "-001"}, 2, "between 1 and 65535"},  // signed bounds: no fillers
      {{"12)"}, 1, "between 0 and 0"},
  };
  for (const Case& c : cases) {
    Compiled out = compileList(listWith(tablesNumbered(c.numbers)));
    EXPECT_EQ(out.tables.size(), c.records) << c.numbers[0];
    EXPECT_EQ(out.tableCount, c.numbers.size());
    if (c.warning != nullptr) {
      EXPECT_NE(out.output.find(c.warning), std::string::npos) << out.output;
    } else {
      EXPECT_EQ(out.output.find("warning"), std::string::npos) << out.output;
    }
  }
}

// The warning's line feed comes after the sort's finished row.
TEST(WriterTest, WarningOnTheFirstTableLeavesAnEmptyRow) {
  Compiled out = compileList(listWith(tablesNumbered({"0003"})));
  EXPECT_NE(out.output.find("..done.\n\nwarning : missing tables between 0 and 3"),
            std::string::npos)
      << out.output;
}

TEST(WriterTest, SectionsWithoutEntries) {
  Compiled noTopics = compileList(listWith(tablesNumbered({"0001"})));
  EXPECT_EQ(noTopics.index.size(), 4u + 6u);
  EXPECT_NE(noTopics.output.find("\n" + std::string(68, ' ') + "..done.\nsorting"),
            std::string::npos);

  Compiled noTables = compileList(listWith({"--------D-21", "x"}));
  EXPECT_EQ(noTables.index.size(), 4u + 21u);
  EXPECT_EQ(noTables.tables.size(), 0u);
}

TEST(WriterTest, TablesAreWrittenInNumberOrderWithTheirOwnOffsets) {
  Compiled out = compileList(listWith(tablesNumbered({"0002", "0001"})));
  ASSERT_EQ(out.tables.size(), 2u);
  // Table 2 stood first in the list, so its offset is the smaller one.
  EXPECT_GT(out.tables[0].offset, out.tables[1].offset);
  EXPECT_NE(out.output.find("sorting table index : /"), std::string::npos);
}

// A small list with a previous index that must survive every failure.
struct WriteFault : public ::testing::Test {
  const std::string previous = "previous index bytes";
  const std::string list = listWith({"--------D-2144", "x", "(Table 0002)", "y", ""});
  FakePlatform platform;

  void SetUp() override { reset(); }
  // A new machine with the list and the previous index, for one more case.
  void reset() {
    platform = FakePlatform();
    platform.addFile("INTERRUP.LST", list);
    platform.addFile("interrupt.idx", previous);
  }
  RunResult run() { return runOn(platform); }
  void expectIndexUntouched(const RunResult& result, const std::string& context) {
    EXPECT_EQ(result.status, 1) << context;
    EXPECT_TRUE(result.output.ends_with("error writing index file 'interrupt.idx'\n"))
        << context << result.output;
    EXPECT_EQ(result.output.find("done.\n", result.output.rfind("..done.") + 7),
              std::string::npos)
        << context;
    EXPECT_EQ(platform.files["interrupt.idx"].data, previous) << context;
    EXPECT_TRUE(platform.temporaryFiles().empty()) << context;
  }
};

TEST_F(WriteFault, GoodRunReplacesTheIndexUnderItsOwnName) {
  RunResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(platform.files["interrupt.idx"].data.size(), 4u + 21 + 12);
  EXPECT_EQ(platform.files.count("INTERRUP.IDX"), 0u);
  EXPECT_TRUE(platform.temporaryFiles().empty());
}

TEST_F(WriteFault, WriteFailingAtEveryByte) {
  for (int64_t at = 0; at < 4 + 21 + 12; ++at) {
    reset();
    platform.failWriteAtByte = at;
    RunResult result = run();
    expectIndexUntouched(result, "byte " + std::to_string(at));
    // All the writer's rows come first.
    EXPECT_NE(result.output.find("writing table index :    1 100.0%"), std::string::npos);
  }
}

TEST_F(WriteFault, SyncCloseAndRenameFailures) {
  for (int fault = 0; fault < 3; ++fault) {
    reset();
    platform.failSync = fault == 0;
    platform.failClose = fault == 1;
    platform.failRename = fault == 2;
    expectIndexUntouched(run(), "fault " + std::to_string(fault));
  }
}

// The temporary file cannot be made: the error follows the scan's row.
TEST_F(WriteFault, ReadOnlyDirectory) {
  platform.readOnlyDirs.insert(".");
  RunResult result = run();
  expectIndexUntouched(result, "read-only");
  EXPECT_EQ(result.output.find("writing topic index"), std::string::npos);
  EXPECT_NE(result.output.find("..done.\nerror writing index file"), std::string::npos);
}

TEST_F(WriteFault, IndexNameTakenByADirectory) {
  platform.files.erase("interrupt.idx");
  platform.addDirectory("Interrup.Idx");
  platform.addFile("Interrup.Idx/keep", "kept");
  RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("error writing index file 'Interrup.Idx'\n"));
  EXPECT_TRUE(platform.isDirectory("Interrup.Idx"));
  EXPECT_EQ(platform.files["Interrup.Idx/keep"].data, "kept");
  EXPECT_TRUE(platform.temporaryFiles().empty());
}

// The new index takes the permission bits and the group of the one it
// replaces, before a byte is written; a new one keeps the default.
TEST_F(WriteFault, ReplacedIndexKeepsItsModeAndGroup) {
  struct Case {
    bool previous;
    uint32_t mode;
    uint32_t group;
  };
  const FakeFile fresh;
  for (Case c : {Case{true, 0640, 100}, Case{true, 0600, 0}, Case{true, 0664, 7},
                 Case{false, fresh.mode, fresh.group}}) {
    reset();
    if (c.previous) {
      platform.files["interrupt.idx"].mode = c.mode;
      platform.files["interrupt.idx"].group = c.group;
    } else {
      platform.files.erase("interrupt.idx");
    }
    RunResult result = run();
    const char* name = c.previous ? "interrupt.idx" : "INTERRUP.IDX";
    EXPECT_EQ(result.status, 0) << std::oct << c.mode;
    EXPECT_NE(platform.files[name].data, previous);
    EXPECT_EQ(platform.files[name].mode, c.mode) << std::oct << c.mode;
    EXPECT_EQ(platform.files[name].group, c.group) << c.group;
  }
}

// Bits that cannot be set would leave the index more open than it was.
TEST_F(WriteFault, ModeThatCannotBeSetIsAWriteError) {
  platform.files["interrupt.idx"].mode = 0600;
  platform.failPermissions = true;
  RunResult result = run();
  expectIndexUntouched(result, "permissions");
  EXPECT_EQ(platform.files["interrupt.idx"].mode, 0600u);
  EXPECT_EQ(result.output.find("writing topic index"), std::string::npos);
}

// Ctrl-C at any point of the writer and the closing report: status 255, no
// temporary file, and the index either the previous one or the whole new one.
TEST_F(WriteFault, BreakWhileWriting) {
  FakePlatform probe;
  probe.addFile("INTERRUP.LST", list);
  runOn(probe);
  const std::string good = probe.files["INTERRUP.IDX"].data;
  uint64_t polls = probe.breakPolls;
  for (uint64_t at = polls - 20; at <= polls; ++at) {
    reset();
    platform.breakAtPoll = at;
    RunResult result = run();
    EXPECT_EQ(result.status, 255) << at;
    EXPECT_TRUE(result.output.ends_with("^C\n")) << result.output;
    EXPECT_TRUE(platform.temporaryFiles().empty()) << at;
    const std::string& index = platform.files["interrupt.idx"].data;
    EXPECT_TRUE(index == previous || index == good) << at;
  }
}

}  // namespace
}  // namespace veldix
