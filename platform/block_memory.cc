#include "platform/block_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace veldix {

BlockMemory::BlockMemory(size_t bytes, bool huge) {
  if (bytes == 0) return;
  size_ = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  data_ = static_cast<char*>(std::aligned_alloc(kHugePage, size_));
  if (data_ == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only a hint: where the system has no huge pages, ordinary ones serve.
  if (huge) madvise(data_, size_, MADV_HUGEPAGE);
#else
  (void)huge;
#endif
}

BlockMemory::~BlockMemory() { std::free(data_); }

}  // namespace veldix
