// The blocks the scan's entry lists grow by, carved from large chunks: the
// entries of a long list then take few page faults instead of one every
// 4 KiB, which the scan's own thread pays as it records them.
#ifndef VELDIX_SCAN_ENTRY_BLOCKS_H_
#define VELDIX_SCAN_ENTRY_BLOCKS_H_

#include <cstddef>

namespace veldix {

// A block of `bytes`, aligned for any entry; throws std::bad_alloc. The
// chunks are given back once every block taken from them is.
void* takeEntryBlock(size_t bytes);
void giveEntryBlock(void* block, size_t bytes);

template <typename T>
struct EntryAllocator {
  using value_type = T;
  EntryAllocator() = default;
  template <typename U>
  EntryAllocator(const EntryAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(takeEntryBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { giveEntryBlock(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const EntryAllocator<U>&) const {
    return true;
  }
};

}  // namespace veldix

#endif  // VELDIX_SCAN_ENTRY_BLOCKS_H_
