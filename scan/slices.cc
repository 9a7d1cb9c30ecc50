#include "scan/slices.h"

#include <algorithm>
#include <bit>
#include <new>
#include <system_error>

#include "scan/table.h"

namespace veldix {

SliceLayout layoutSlices(int64_t fileSize, size_t sliceBytes, uint64_t pollBytes) {
  SliceLayout layout;
  layout.fileSize = fileSize;
  layout.sliceBytes = static_cast<int64_t>(std::max<size_t>(sliceBytes, 1));
  layout.pollBytes = std::bit_floor(std::max<uint64_t>(pollBytes, 1));
  layout.count = std::max<uint64_t>(
      1, static_cast<uint64_t>((fileSize + layout.sliceBytes - 1) / layout.sliceBytes));
  return layout;
}

namespace {

// The separators are read with a made-up last value: where one of them
// turns out to depend on it, the scan reads it again with the real one.
void readEvents(Slice& slice) {
  for (LineEvent& event : slice.framed.events) {
    if (event.kind != LineKind::kSeparator && event.kind != LineKind::kMarker) continue;
    const std::string_view text(slice.bytes.data + (event.pos - slice.bytes.base),
                                event.length);
    if (event.kind == LineKind::kMarker) {
      event.value = tableNumberAt(text, event.marker);
    } else {
      event.value = static_cast<uint32_t>(slice.separators.size());
      slice.separators.push_back(readSeparator(text, 0));
    }
  }
}

}  // namespace

// Where a slice's first line starts follows from the slice before it: it is
// the first line start at or after the slice's start, and it is one of three
// places, the slice's start, the byte after it, or two bytes past the first
// carriage return at or after it, as the last line before ends two bytes
// before, one byte before or past the start. So the carry from slice to
// slice is one position. A slice need not wait for it: every framing, from
// whatever line start, ends a line at the first carriage return whose byte
// before is no carriage return, and starts the next two bytes past it (its
// sure line start). Each thread frames its slice from there; the scan frames
// the few bytes from the carried start to the sure one itself, in order:
// at most one line, unless the slice opens with a run of carriage returns
// (empty lines), and never more than the slice.
void prepareSlice(ReadFile& file, const SliceLayout& layout, uint64_t k, Slice& slice) {
  const int64_t start = sliceStart(layout, k);
  const int64_t end = sliceEnd(layout, k);
  const int64_t size = layout.fileSize;
  const int64_t from = std::max<int64_t>(start - 1, 0);
  const bool last = end == size;
  // The last slice asks for one byte at the list's size: a list that gives
  // more than its size says was not read whole.
  const int64_t to = last ? size + 1 : std::min<int64_t>(end + kWindowBytes - 1, size);
  int64_t got = 0;
  while (from + got < to) {
    int64_t n =
        file.readAt(from + got, slice.buffer + got, static_cast<size_t>(to - from - got));
    if (n <= 0) break;
    got += n;
  }
  const int64_t belowSize = std::min(to, size) - from;
  slice.bytes = ListBytes{slice.buffer, from, std::min(got, belowSize), size};
  slice.readShort = got < belowSize;
  slice.longerThanSize = got > belowSize;
  slice.failure = nullptr;
  slice.sureStart = firstSureLineStart(slice.bytes, start, end);
  if (slice.sureStart != kNoLine && slice.sureStart >= end) slice.sureStart = kNoLine;
  slice.framed.events.clear();
  slice.framed.lines = 0;
  slice.separators.clear();
  if (slice.sureStart == kNoLine) return;
  FramingRange range;
  range.from = slice.sureStart;
  range.prevPos = kUnknownPos;
  range.until = end;
  range.pollBytes = layout.pollBytes;
  try {
    frameLines(slice.bytes, range, &slice.framed);
    readEvents(slice);
  } catch (const std::bad_alloc&) {
    slice.failure = std::current_exception();
  }
}

namespace {

// About the densest list there is (short topics, a table in every other
// one) frames one event in every 128 bytes and reads a separator in 256.
constexpr size_t kBytesPerEvent = 128;
constexpr size_t kBytesPerSeparator = 256;

}  // namespace

SlicePipeline::SlicePipeline(ReadFile& file, const SliceLayout& layout, unsigned threads)
    : file_(file), layout_(layout) {
  threads = static_cast<unsigned>(std::clamp<uint64_t>(threads, 1, layout.count));
  // With threads, a slice is being recognized while each thread frames one
  // and as many more wait, framed, so that a thread seldom waits for a free
  // buffer; alone, one slice at a time.
  size_t wanted = threads == 1 ? 1 : 2 * threads + 1;
  const size_t bytes = sliceBufferBytes(static_cast<size_t>(layout.sliceBytes));
  size_t had = wanted;
  for (;; --had) {
    char* got = had == 1 ? new char[had * bytes] : new (std::nothrow) char[had * bytes];
    if (got != nullptr) {
      buffers_.reset(got);
      break;
    }
  }
  slots_.resize(had);
  for (size_t i = 0; i < had; ++i) slots_[i].buffer = buffers_.get() + i * bytes;
  states_.assign(slots_.size(), State::kFree);
  // The first slice is the scan's own: it frames it while the threads
  // start on the next ones, instead of waiting for one of them.
  states_[0] = State::kFraming;
  nextToFrame_ = 1;
  firstIsOurs_ = true;
  threads = std::min<unsigned>(threads, had == 1 ? 1 : static_cast<unsigned>(had) - 1);
  // Room for a usual slice's events and separators, taken here: a thread
  // that allocates first makes an arena of its own, whose mappings hold up
  // every other thread's page faults while the reads begin. A slice that
  // needs more grows its own.
  if (threads > 1) {
    try {
      for (Slice& slot : slots_) {
        slot.framed.events.reserve(bytes / kBytesPerEvent);
        slot.separators.reserve(bytes / kBytesPerSeparator);
      }
    } catch (const std::bad_alloc&) {
    }
  }
  // The threads wait for the lock until all are started: a thread that
  // reads meanwhile makes each start after it slower, as changes to the
  // address space then reach every processor the process runs on.
  std::lock_guard<std::mutex> lock(mutex_);
  workers_.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, never an error
    }
  }
}

SlicePipeline::~SlicePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SlicePipeline::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && nextToFrame_ < layout_.count) {
    uint64_t k = nextToFrame_;
    // Its slot still holds a slice the scan has not released.
    if (k >= released_ + slots_.size()) {
      if (freeWaiters_++ == 0) waitedAt_ = released_;
      freed_.wait(lock);
      --freeWaiters_;
      continue;
    }
    ++nextToFrame_;
    size_t slot = k % slots_.size();
    states_[slot] = State::kFraming;
    bool wakeNext = freeWaiters_ > 0 && nextToFrame_ < released_ + slots_.size();
    lock.unlock();
    if (wakeNext) freed_.notify_one();
    prepareSlice(file_, layout_, k, slots_[slot]);
    lock.lock();
    states_[slot] = State::kReady;
    if (k == released_ && scanWaits_)
      ready_.notify_one();  // only the scan waits, for that slice
  }
}

Slice& SlicePipeline::take(uint64_t k) {
  size_t slot = k % slots_.size();
  if (k == 0 && firstIsOurs_) {
    firstIsOurs_ = false;
    prepareSlice(file_, layout_, 0, slots_[0]);
    std::lock_guard<std::mutex> lock(mutex_);
    states_[0] = State::kReady;
    return slots_[0];
  }
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (nextToFrame_ > k && states_[slot] == State::kReady) return slots_[slot];
    if (nextToFrame_ == k) {
      // No thread has taken it: the scan frames it itself.
      ++nextToFrame_;
      states_[slot] = State::kFraming;
      lock.unlock();
      prepareSlice(file_, layout_, k, slots_[slot]);
      lock.lock();
      states_[slot] = State::kReady;
      return slots_[slot];
    }
    scanWaits_ = true;
    ready_.wait(lock);
    scanWaits_ = false;
  }
}

void SlicePipeline::release(uint64_t k) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[k % slots_.size()] = State::kFree;
    released_ = k + 1;
    // Threads that wait for a buffer are woken once half the buffers are
    // free: one here, and each wakes the next while there is a buffer for
    // it, so the scan pays one wake-up, not one a slice. The slice the scan
    // waits for is never one of theirs.
    wake = freeWaiters_ > 0 && (released_ - waitedAt_) * 2 >= slots_.size();
    if (wake) waitedAt_ = released_;
  }
  if (wake) freed_.notify_one();
}

}  // namespace veldix
