#include "scan/entry_blocks.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <vector>

namespace veldix {
namespace {

// The first chunk is small, for the many short lists; the next ones are
// large pages, where the system gives them.
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kLargeChunk = 2 << 20;
constexpr size_t kBlockAlignment = alignof(std::max_align_t);

struct Chunk {
  char* bytes;
  size_t size;
  std::align_val_t alignment;
};

struct Arena {
  std::mutex mutex;
  std::vector<Chunk> chunks;
  size_t used = 0;  // of the last chunk
  size_t live = 0;  // blocks taken and not given back
};

Arena& arena() {
  static Arena* theArena = new Arena;  // never destroyed: blocks outlive statics
  return *theArena;
}

void addChunk(Arena& a, size_t wanted) {
  bool large = !a.chunks.empty() || wanted > kFirstChunk;
  size_t size = large ? (wanted + kLargeChunk - 1) / kLargeChunk * kLargeChunk : kFirstChunk;
  std::align_val_t alignment{large ? kLargeChunk : kBlockAlignment};
  a.chunks.reserve(a.chunks.size() + 1);
  char* bytes = static_cast<char*>(::operator new(size, alignment));
  if (large) madvise(bytes, size, MADV_HUGEPAGE);
  a.chunks.push_back(Chunk{bytes, size, alignment});
  a.used = 0;
}

void releaseChunks(Arena& a) {
  for (const Chunk& chunk : a.chunks) ::operator delete(chunk.bytes, chunk.alignment);
  a.chunks.clear();
  a.used = 0;
}

}  // namespace

void* takeEntryBlock(size_t bytes) {
  Arena& a = arena();
  std::lock_guard<std::mutex> lock(a.mutex);
  size_t size = (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
  if (a.chunks.empty() || a.chunks.back().size - a.used < size) addChunk(a, size);
  void* block = a.chunks.back().bytes + a.used;
  a.used += size;
  ++a.live;
  return block;
}

void giveEntryBlock(void* block, size_t) {
  if (block == nullptr) return;
  Arena& a = arena();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (--a.live == 0) releaseChunks(a);
}

}  // namespace veldix
