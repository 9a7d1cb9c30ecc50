// Memory for a few large working buffers that are filled and dropped in
// one run (a reader's blocks of a list).
#ifndef VELDIX_PLATFORM_BLOCK_MEMORY_H_
#define VELDIX_PLATFORM_BLOCK_MEMORY_H_

#include <cstddef>

namespace veldix {

// Bytes aligned to huge pages and, when `huge`, asked of the system in
// huge pages where it gives them for the asking (Linux's transparent huge
// pages in "madvise" mode), else in ordinary pages: filling and freeing a
// few megabytes then costs a few page faults, not a few thousand (a huge
// page is cleared whole at its first touch: for memory that is filled,
// not for a little of it). std::bad_alloc when it cannot be had.
class BlockMemory {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  BlockMemory(size_t bytes, bool huge);
  ~BlockMemory();
  BlockMemory(const BlockMemory&) = delete;
  BlockMemory& operator=(const BlockMemory&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_BLOCK_MEMORY_H_
