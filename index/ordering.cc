#include "index/ordering.h"

#include <algorithm>
#include <vector>

namespace veldix {

namespace {

// A Fenwick tree over the 65536 possible numbers counts, for each table,
// the tables before it with a number not greater than its own.
constexpr size_t kNumbers = 65536;
using FenwickCount = uint32_t;

}  // namespace

uint64_t orderingWorkingBytes() { return (kNumbers + 1) * sizeof(FenwickCount); }

uint64_t exchangeSortPasses(const TableList& tables) {
  std::vector<FenwickCount> tree(kNumbers + 1, 0);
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

uint64_t sortTables(ScanState& state) {
  uint64_t passes = exchangeSortPasses(state.tables);
  std::stable_sort(state.tables.begin(), state.tables.end(),
                   [](const TableEntry& a, const TableEntry& b) {
                     return a.number < b.number;
                   });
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

void orderTables(Run& run, ScanState& state) {
  showSortingPasses(run.console, sortTables(state));
}

}  // namespace veldix
