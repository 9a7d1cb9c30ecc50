// DOS name rules for the list and the index.
#include <gtest/gtest.h>

#include <set>

#include "tests/test_support.h"
#include "text/dos_names.h"

namespace veldix {
namespace {

TEST(NamesTest, ShortForm) {
  struct Case {
    const char* name;
    const char* shortForm;
  };
  const Case cases[] = {{"interrupt.lst", "interrup.lst"},
                        {"INTERRUP.LST", "INTERRUP.LST"},
                        {"a.b.longer", "a.b.lon"},
                        {"noextension12", "noextens"},
                        {"short.x", "short.x"},
                        {"trailing.", "trailing."}};
  for (const Case& c : cases) EXPECT_EQ(dosShortForm(c.name), c.shortForm) << c.name;
}

TEST(NamesTest, ListIsFoundWhateverItsCase) {
  struct Case {
    std::vector<std::string> present;
    std::string asked;
    std::string opened;  // empty: not found
  };
  const Case cases[] = {
      {{"INTERRUP.LST"}, "interrupt.lst", "INTERRUP.LST"},
      {{"interrup.lst"}, "interrupt.lst", "interrup.lst"},
      {{"Interrupt.Lst"}, "interrupt.lst", "Interrupt.Lst"},
      {{"interrupt.lst", "INTERRUP.LST"},
       "interrupt.lst",
       "interrupt.lst"},                                                    // exact first
      {{"interrup.lst", "INTERRUP.LST"}, "interrupt.lst", "INTERRUP.LST"},  // byte order
      {{"sub/LIST.TXT"}, "sub/list.txt", "sub/LIST.TXT"},
      {{"SUB/list.txt"}, "sub/list.txt", ""},  // only the last component is loose
      {{"interrupt.lstx"}, "interrupt.lst", ""},
      {{}, "interrupt.lst", ""},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    for (const std::string& path : c.present) platform.addFile(path, "x");
    EXPECT_EQ(findListFile(platform, c.asked), c.opened) << c.asked;
  }
}

TEST(NamesTest, IndexReplacesAnExistingNameOrIsCreatedUpperCase) {
  struct Case {
    std::vector<std::string> present;
    std::string written;
  };
  const Case cases[] = {
      {{}, "INTERRUP.IDX"},
      {{"interrupt.idx"}, "interrupt.idx"},
      {{"Interrup.Idx"}, "Interrup.Idx"},
      {{"interrup.idx", "INTERRUPT.IDX"}, "INTERRUPT.IDX"},
      {{"interrupt.idx.bak", "other.idx"}, "INTERRUP.IDX"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.addFile("INTERRUP.LST", listWith({"--------D-21"}));
    for (const std::string& path : c.present) platform.addFile(path, "old");
    RunResult result = runOn(platform);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(platform.files[c.written].data.size(), 4u + 21u) << c.written;
    for (const std::string& path : c.present) {
      if (path != c.written) {
        EXPECT_EQ(platform.files[path].data, "old") << path;
      }
    }
  }
}

// A folder that can be written but not listed: the usual spellings are
// looked up by name, in a fixed order, so that an index there is replaced
// rather than a second one written beside it.
TEST(NamesTest, IndexInAFolderThatCannotBeListed) {
  struct Case {
    std::vector<std::string> present;
    std::string written;
  };
  const Case cases[] = {
      {{}, "INTERRUP.IDX"},
      {{"interrupt.idx"}, "interrupt.idx"},
      {{"INTERRUP.IDX"}, "INTERRUP.IDX"},
      {{"INTERRUP.IDX", "interrup.idx"}, "interrup.idx"},
      {{"INTERRUP.IDX", "INTERRUPT.IDX", "interrupt.idx"}, "interrupt.idx"},
      {{"interrup.idx", "INTERRUPT.IDX"}, "INTERRUPT.IDX"},
      // Only a listing could find a spelling of mixed case.
      {{"Interrup.Idx"}, "INTERRUP.IDX"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.unlistableDirs.insert(".");
    platform.addFile("INTERRUP.LST", listWith({"--------D-21"}));
    for (const std::string& path : c.present) platform.addFile(path, "old");
    RunResult result = runOn(platform, {"INTERRUP.LST"});
    EXPECT_EQ(result.status, 0) << c.written;
    EXPECT_TRUE(result.output.ends_with("\ndone.\n")) << result.output;
    EXPECT_EQ(platform.files[c.written].data.size(), 4u + 21u) << c.written;
    for (const std::string& path : c.present) {
      if (path != c.written) {
        EXPECT_EQ(platform.files[path].data, "old") << path;
      }
    }
    // No second index beside the one there.
    std::set<std::string> expected(c.present.begin(), c.present.end());
    expected.insert({"INTERRUP.LST", c.written});
    std::set<std::string> left;
    for (const auto& [path, file] : platform.files) left.insert(path);
    EXPECT_EQ(left, expected) << c.written;
  }
}

// The list name given is shown as given, not as the entry found.
TEST(NamesTest, ListNameIsShownAsGiven) {
  FakePlatform platform;
  platform.addFile("MY.LST", "Interrupt List\r\n");
  platform.files["MY.LST"].opensLeft = 1;
  RunResult result = runOn(platform, {"my.lst"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("error reading input file 'my.lst'\n"))
      << result.output;
}

}  // namespace
}  // namespace veldix
