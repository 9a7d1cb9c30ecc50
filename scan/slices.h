// The list read in slices by positioned reads and framed on a small pool
// of threads, handed to the scan one slice at a time, in file order.
#ifndef VELDIX_SCAN_SLICES_H_
#define VELDIX_SCAN_SLICES_H_

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "scan/framing.h"
#include "scan/topic.h"

namespace veldix {

struct SliceLayout {
  int64_t fileSize = 0;
  int64_t sliceBytes = 1;
  uint64_t pollBytes = 1 << 16;
  uint64_t count = 1;  // an empty list has one empty slice: its read finds a longer list
};

SliceLayout layoutSlices(int64_t fileSize, size_t sliceBytes, uint64_t pollBytes);
inline int64_t sliceStart(const SliceLayout& layout, uint64_t k) {
  return static_cast<int64_t>(k) * layout.sliceBytes;
}
inline int64_t sliceEnd(const SliceLayout& layout, uint64_t k) {
  return std::min(sliceStart(layout, k) + layout.sliceBytes, layout.fileSize);
}
// Bytes a slice buffer holds: the slice, the byte before it and the
// windows of the lines that start at its end.
inline size_t sliceBufferBytes(size_t sliceBytes) {
  return sliceBytes + kWindowBytes + 1;
}

// One slice, read and framed from its sure line start on.
struct Slice {
  char* buffer = nullptr;  // the slice's part of the pipeline's buffers
  ListBytes bytes;
  bool readShort = false;       // the list gave fewer bytes than it should
  bool longerThanSize = false;  // a byte was read at the list's size
  int64_t sureStart = kNoLine;  // `framed` starts there, kNoLine: nothing framed
  FramedLines framed;
  std::vector<SeparatorValues> separators;  // read ahead, in the events' order
  std::exception_ptr failure;               // what stopped the framing (memory)
};

// Reads slice k into `slice` and frames it: the lines that start in it
// from its sure line start on, with their separators and table numbers
// read. The same for every thread.
void prepareSlice(ReadFile& file, const SliceLayout& layout, uint64_t k, Slice& slice);

class SlicePipeline {
 public:
  // Starts up to threads - 1 threads beside the caller's; fewer when a
  // thread cannot start or a buffer cannot be had, never none but the caller.
  SlicePipeline(ReadFile& file, const SliceLayout& layout, unsigned threads);
  ~SlicePipeline();
  SlicePipeline(const SlicePipeline&) = delete;
  SlicePipeline& operator=(const SlicePipeline&) = delete;

  // Slice k, framed: taken from a thread, or framed here when none has
  // taken it yet. Slices are taken in order, each released before the next.
  Slice& take(uint64_t k);
  void release(uint64_t k);

 private:
  enum class State : uint8_t { kFree, kFraming, kReady };
  void work();

  ReadFile& file_;
  SliceLayout layout_;
  // Every slot's buffer, in one block.
  std::unique_ptr<char[]> buffers_;
  std::vector<Slice> slots_;
  std::vector<State> states_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable freed_;
  uint64_t nextToFrame_ = 0;
  bool firstIsOurs_ = false;  // slice 0 is framed by the scan, when it takes it
  uint64_t released_ = 0;     // slices before it are done with
  bool stopping_ = false;
  bool scanWaits_ = false;
  unsigned freeWaiters_ = 0;  // threads waiting for a free buffer
  uint64_t waitedAt_ = 0;     // released_ when the first of them began to wait
  std::vector<std::thread> workers_;
};

}  // namespace veldix

#endif  // VELDIX_SCAN_SLICES_H_
