// The accounting heap the entries are taken from. Its figures stand for the
// free memory of a DOS heap: blocks of 8 bytes, never given back, so the
// largest free block is all that is free.
#ifndef VELDIX_RUN_HEAP_H_
#define VELDIX_RUN_HEAP_H_

#include <cstdint>

namespace veldix {

struct Heap {
  uint64_t capacity = 0;  // whole 8-byte blocks
  uint64_t used = 0;
};

inline void initHeap(Heap& heap, uint64_t capacity) {
  heap.capacity = capacity / 8 * 8;
  heap.used = 0;
}
inline uint64_t totalFree(const Heap& heap) { return heap.capacity - heap.used; }
inline uint64_t largestFreeBlock(const Heap& heap) { return totalFree(heap); }
// What `bytes` take from the heap: whole 8-byte blocks.
constexpr uint64_t heapBlockBytes(uint64_t bytes) { return (bytes + 7) / 8 * 8; }
// The caller has checked that the block fits.
inline void takeBlock(Heap& heap, uint64_t bytes) { heap.used += heapBlockBytes(bytes); }

}  // namespace veldix

#endif  // VELDIX_RUN_HEAP_H_
