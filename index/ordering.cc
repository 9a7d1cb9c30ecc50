#include "index/ordering.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace veldix {

namespace {

// A Fenwick tree over the 65536 possible numbers counts, for each table,
// the tables before it with a number not greater than its own.
constexpr size_t kNumbers = 65536;
using FenwickCount = uint32_t;
// Up to this many exchange passes, moving each table back to its place
// costs less than a general sort.
constexpr uint64_t kNearOrderPasses = 32;

}  // namespace

uint64_t orderingWorkingBytes() { return (kNumbers + 1) * sizeof(FenwickCount); }

uint64_t exchangeSortPasses(const std::deque<TableEntry>& tables) {
  // Taken whole, touched only when needed: a list whose tables are in
  // order, as most are, makes one pass and needs no count.
  std::unique_ptr<FenwickCount[]> tree(new FenwickCount[kNumbers + 1]);
  auto byLowBits = [](const TableEntry& a, const TableEntry& b) {
    return (a.number & 0xFFFF) < (b.number & 0xFFFF);
  };
  if (std::is_sorted(tables.begin(), tables.end(), byLowBits)) return 1;
  std::fill(tree.get(), tree.get() + kNumbers + 1, FenwickCount{0});
  uint64_t mostGreaterBefore = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    size_t slot = static_cast<size_t>(tables[i].number & 0xFFFF) + 1;
    uint64_t notGreater = 0;
    for (size_t k = slot; k > 0; k -= k & (~k + 1)) notGreater += tree[k];
    mostGreaterBefore = std::max<uint64_t>(mostGreaterBefore, i - notGreater);
    for (size_t k = slot; k <= kNumbers; k += k & (~k + 1)) ++tree[k];
  }
  return mostGreaterBefore + 1;
}

uint64_t sortTables(std::deque<TableEntry>& tables) {
  uint64_t passes = exchangeSortPasses(tables);
  auto byNumber = [](const TableEntry& a, const TableEntry& b) {
    return a.number < b.number;
  };
  if (std::is_sorted(tables.begin(), tables.end(), byNumber)) return passes;
  if (passes <= kNearOrderPasses) {
    // Near order: no table has more than a few greater ones before it, so
    // each moves back a few places at most. Only greater numbers are passed,
    // so equal ones keep their order, as in the exchange sort.
    for (auto it = tables.begin() + 1; it != tables.end(); ++it) {
      TableEntry table = *it;
      auto to = it;
      for (; to != tables.begin() && (to - 1)->number > table.number; --to)
        *to = *(to - 1);
      *to = table;
    }
    return passes;
  }
  std::stable_sort(tables.begin(), tables.end(), byNumber);
  return passes;
}

void showSortingPasses(Console& console, uint64_t passes) {
  ProgressRow row;
  row.kind = ProgressKind::kSorting;
  for (uint64_t pass = 0; pass < passes; ++pass) {
    row.spinner = pass % 4;
    showProgress(console, row);
  }
  stageDone(console);
}

}  // namespace veldix
