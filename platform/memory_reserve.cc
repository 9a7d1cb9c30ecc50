#include "platform/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace veldix {
namespace {

// Enough for a few exception objects and the rows that say how the run
// ended; small beside any limit a run can work under.
constexpr size_t kReserveBytes = 4 * 1024;

void* gReserve = nullptr;

// Called by operator new when the allocator refuses. The reserve goes back
// to the allocator, and the exception is thrown from here rather than the
// allocation tried again, so that the freed room is left for the
// exception and its report.
void onRefusedAllocation() {
  std::set_new_handler(nullptr);
  std::free(gReserve);
  gReserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool holdMemoryReserve() {
  if (gReserve == nullptr) gReserve = std::malloc(kReserveBytes);
  if (gReserve == nullptr) return false;
  // Touched, so that the pages are the process's own before any limit bites.
  static_cast<volatile char*>(gReserve)[0] = 0;
  std::set_new_handler(onRefusedAllocation);
  return true;
}

}  // namespace veldix
