// The table ordering against a literal exchange sort.
#include "index/ordering.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "tests/test_support.h"

namespace veldix {
namespace {

// The exchange sort by passes over adjacent pairs, literally.
uint64_t literalExchangeSort(std::vector<TableEntry>& tables) {
  uint64_t passes = 0;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    ++passes;
    for (size_t i = 0; i + 1 < tables.size(); ++i) {
      if (tables[i].number > tables[i + 1].number) {
        std::swap(tables[i], tables[i + 1]);
        swapped = true;
      }
    }
  }
  return passes;
}

// The ordering as the writer runs it: the tables sorted, then a spinner row
// for each pass.
void orderTables(veldix::Run& run, std::deque<TableEntry>& tables) {
  showSortingPasses(run.console, sortTables(tables));
}

TEST(OrderingTest, MatchesTheExchangeSortOnRandomLists) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    // Every fourth list is nearly in order: numbers that ascend, each off
    // by a few, some equal.
    const bool near = round % 4 == 1;
    size_t size = random() % (near ? 600 : 60);
    int range = 1 + static_cast<int>(random() % (round % 3 == 0 ? 5 : 70000));
    std::vector<TableEntry> tables(size);
    for (size_t i = 0; i < size; ++i) {
      tables[i].number = near ? static_cast<int32_t>(2 * i + random() % 9)
                              : static_cast<int32_t>(random() % range) & 0xFFFF;
      tables[i].offset = static_cast<int32_t>(i);  // identifies the entry
      tables[i].lineCount = static_cast<uint16_t>(random());
    }
    std::vector<TableEntry> expected = tables;
    uint64_t passes = literalExchangeSort(expected);
    std::deque<TableEntry> sorted(tables.begin(), tables.end());
    EXPECT_EQ(exchangeSortPasses(sorted), passes) << round;

    veldix::Run run;
    FakePlatform platform;
    run.platform = &platform;
    initConsole(run.console, platform);
    orderTables(run, sorted);
    for (size_t i = 0; i < size; ++i) {
      EXPECT_EQ(sorted[i].offset, expected[i].offset) << round;
      EXPECT_EQ(sorted[i].lineCount, expected[i].lineCount) << round;
    }
  }
}

TEST(OrderingTest, SpinnerShowsOneRowAPass) {
  struct Case {
    std::vector<int32_t> numbers;
    const char* last;  // the spinner character the final row shows
  };
  const Case cases[] = {
      {{}, "\xe2\x94\x82"},
      {{1}, "\xe2\x94\x82"},
      {{1, 2, 3}, "\xe2\x94\x82"},
      {{3, 1, 2}, "/"},
      {{3, 2, 1}, "\xe2\x94\x80"},
      {{4, 3, 2, 1}, "\\"},
      {{5, 4, 3, 2, 1}, "\xe2\x94\x82"},
      // Equal numbers are in order; two greater before the last are not.
      {{1, 1, 2, 2}, "\xe2\x94\x82"},
      {{2, 2, 1}, "\xe2\x94\x80"},
  };
  for (const Case& c : cases) {
    veldix::Run run;
    FakePlatform platform;
    platform.terminal = true;  // every row, as it is drawn
    run.platform = &platform;
    initConsole(run.console, platform);
    std::deque<TableEntry> tables;
    for (int32_t n : c.numbers) tables.push_back(TableEntry{0, 0, n});
    orderTables(run, tables);
    EXPECT_TRUE(platform.output.ends_with(std::string("\rsorting table index : ") +
                                          c.last + "\r\x1b[68C..done.\r\n"))
        << platform.output;
  }
}

}  // namespace
}  // namespace veldix
