#ifndef VELDIX_INDEX_ORDERING_H_
#define VELDIX_INDEX_ORDERING_H_

#include <cstdint>
#include <deque>

#include "index/entries.h"
#include "run/console.h"

namespace veldix {

// How many passes an exchange sort over adjacent pairs (exchanging only
// strictly greater numbers, stopping after a pass without exchange) makes
// on `tables`: one more than the most tables with a greater number that any
// table has before it.
uint64_t exchangeSortPasses(const std::deque<TableEntry>& tables);

// Bytes the ordering holds while it works.
uint64_t orderingWorkingBytes();

// Sorts the tables by number, keeping the list order of equal numbers;
// returns the passes the exchange sort would make.
uint64_t sortTables(std::deque<TableEntry>& tables);
// One spinner row for each of those passes, so the screen is exactly the
// exchange sort's at O(n log n), and the stage's end.
void showSortingPasses(Console& console, uint64_t passes);

}  // namespace veldix

#endif  // VELDIX_INDEX_ORDERING_H_
