// Memory kept back for reporting that memory ran out.
#ifndef VELDIX_PLATFORM_MEMORY_RESERVE_H_
#define VELDIX_PLATFORM_MEMORY_RESERVE_H_

namespace veldix {

// Takes a reserve that the first refused allocation gives back before
// std::bad_alloc is thrown: the exception object itself, its unwinding and
// the rows that report it need memory, and the runtime's own emergency
// pool may not have been had under a tight limit. False when not even the
// reserve can be had: the caller reports without allocating and ends.
bool holdMemoryReserve();

}  // namespace veldix

#endif  // VELDIX_PLATFORM_MEMORY_RESERVE_H_
