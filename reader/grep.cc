#include "reader/grep.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "index/reader.h"
#include "platform/block_memory.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "text/ascii_case.h"
#include "text/cp437.h"
#include "text/display.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The list is read in chunks of this size; a line never crosses from one
// chunk to the next (the rest of a cut line starts the next chunk).
constexpr size_t kGrepChunk = 1 << 20;
constexpr size_t kMaxWords = 64;  // one bit each in a mask
constexpr size_t kKeptLine = 255;

// The byte of the list that shows as `c`; false for a character none
// shows as. A tab and NUL show as blanks, so they stand for no glyph.
bool listByteFor(char32_t c, uint8_t* byte) {
  static const auto kTable = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> table{};
    size_t n = 0;
    for (int b = 1; b < 256; ++b) {
      if (b == '\t') continue;
      table[n++] = {cp437Glyph(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
    }
    std::sort(table.begin(), table.begin() + n);
    return std::make_pair(table, n);
  }();
  const auto& [table, n] = kTable;
  auto at =
      std::lower_bound(table.begin(), table.begin() + n, std::make_pair(c, uint8_t{0}));
  if (at == table.begin() + n || at->first != c) return false;
  *byte = at->second;
  return true;
}

// "--------!---Section: DOS kernel-----" names "Section: DOS kernel".
std::string noteName(std::string_view separator) {
  std::string_view name =
      separator.substr(std::min(separator.size(), kNoTopicMarkAt + 1));
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  while (!name.empty() && name.back() == '-') name.remove_suffix(1);
  return std::string(name);
}

// A table's first line that is its marker alone, "(Table 0001)": its
// caption is on the next line.
bool markerOnly(std::string_view line) {
  if (!line.starts_with(kTableMarker)) return false;
  size_t close = line.find(')');
  if (close == std::string_view::npos) return false;
  for (char c : line.substr(close + 1)) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

using Block = uint8_t __attribute__((vector_size(16)));
using Lanes = uint64_t __attribute__((vector_size(16)));

Block splat(char c) {
  Block b;
  for (int k = 0; k < 16; ++k) b[k] = static_cast<uint8_t>(c);
  return b;
}

Block load(const char* at) {
  Block b;
  std::memcpy(&b, at, sizeof b);
  return b;
}

bool anyLane(Block b) {
  Lanes lanes = reinterpret_cast<Lanes>(b);
  return (lanes[0] | lanes[1]) != 0;
}

// How many bytes of [at, at + n) are `c`, 16 at a time.
size_t countByte(const char* at, size_t n, char c) {
  const Block wanted = splat(c);
  size_t total = 0;
  size_t i = 0;
  while (i + 16 <= n) {
    // Each lane counts to at most 255 before it is added up.
    size_t stop = std::min(n - 15, i + 255 * 16);
    Block counts = {};
    for (; i < stop; i += 16)
      counts += reinterpret_cast<Block>(load(at + i) == wanted) & 1;
    for (int k = 0; k < 16; ++k) total += counts[k];
  }
  for (; i < n; ++i) total += at[i] == c;
  return total;
}

// Calls found(p) for every p < limit where bytes[p] is one of `first`,
// bytes[p + span] one of `last`, and check(p) holds, in order; found
// returns where to look on. Blocks of 16 places are tested at once, first
// and last byte together, so that a common first letter costs little (the
// search by first and last byte, in GCC's vector types: SSE2 or NEON,
// whichever the target has).
template <typename Check, typename Found>
void findAll(std::string_view bytes, size_t limit, std::pair<char, char> first,
             std::pair<char, char> last, size_t span, Check check, Found found) {
  const char* data = bytes.data();
  if (bytes.size() <= span) return;
  limit = std::min(limit, bytes.size() - span);
  const Block first1 = splat(first.first), first2 = splat(first.second);
  const Block last1 = splat(last.first), last2 = splat(last.second);
  auto one = [&](size_t at) {
    bool fits = (data[at] == first.first || data[at] == first.second) &&
                (data[at + span] == last.first || data[at + span] == last.second);
    return fits && check(at) ? found(at) : at + 1;
  };
  size_t p = 0;
  while (p + 16 <= limit) {
    Block a = load(data + p);
    Block b = load(data + p + span);
    Block both = reinterpret_cast<Block>((a == first1) | (a == first2)) &
                 reinterpret_cast<Block>((b == last1) | (b == last2));
    if (!anyLane(both)) {
      p += 16;
      continue;
    }
    size_t end = p + 16;
    while (p < end) p = both[p + 16 - end] == 0 ? p + 1 : one(p);
  }
  while (p < limit) p = one(p);
}

// A byte and its other case, for an ASCII letter.
std::pair<char, char> bothCases(char folded) {
  char other = folded >= 'a' && folded <= 'z' ? static_cast<char>(folded - 32) : folded;
  return {folded, other};
}

// One part of the list being read: a topic, a note, the head, or a table.
struct Part {
  GrepMatch match;
  uint64_t found = 0;      // the words met, one bit each
  int64_t firstLine = 0;   // a table's, counted from 1
  uint32_t lines = 0;      // a table's
  int64_t searchFrom = 0;  // a topic's text starts after its separator line
  // The chunk position of its title line until the title is kept (when a
  // line first holds a word, or when the chunk moves on).
  size_t titleAt = std::string_view::npos;
};

// Where the lines of a chunk end. A carriage return ends a line and the
// byte after it is skipped whatever it is, so in a run of them only every
// other one ends a line: a chunk that holds two in a row has its line
// ends listed one by one; any other has a line end at every one.
class ChunkLines {
 public:
  void reset(std::string_view data) {
    data_ = data;
    exact_ = false;
    findAll(
        data, data.size(), {'\r', '\r'}, {'\r', '\r'}, 1, [](size_t) { return true; },
        [&](size_t) {
          exact_ = true;
          return data.size();
        });
    ends_.clear();
    if (!exact_) return;
    for (size_t pos = 0; pos < data.size();) {
      const void* cr = std::memchr(data.data() + pos, '\r', data.size() - pos);
      if (cr == nullptr) break;
      size_t end = static_cast<size_t>(static_cast<const char*>(cr) - data.data());
      ends_.push_back(end);
      pos = end + 2;
    }
  }

  // Line ends in [from, to).
  size_t endsBetween(size_t from, size_t to) const {
    if (!exact_) return countByte(data_.data() + from, to - from, '\r');
    return static_cast<size_t>(std::lower_bound(ends_.begin(), ends_.end(), to) -
                               std::lower_bound(ends_.begin(), ends_.end(), from));
  }

  bool isEnd(size_t p) const {
    if (!exact_) return data_[p] == '\r';
    return std::binary_search(ends_.begin(), ends_.end(), p);
  }

  // Whether a line starts at p; the chunk starts with one.
  bool startsLine(size_t p) const { return p == 0 || (p >= 2 && isEnd(p - 2)); }

  // The first line end at or after p, or the chunk's size.
  size_t endFrom(size_t p) const {
    if (exact_) {
      auto at = std::lower_bound(ends_.begin(), ends_.end(), p);
      return at == ends_.end() ? data_.size() : *at;
    }
    const void* cr = std::memchr(data_.data() + p, '\r', data_.size() - p);
    return cr == nullptr
               ? data_.size()
               : static_cast<size_t>(static_cast<const char*>(cr) - data_.data());
  }

  // The start of the line that holds p (p no skipped byte).
  size_t startOf(size_t p) const {
    if (exact_) {
      auto at = std::lower_bound(ends_.begin(), ends_.end(), p);
      return at == ends_.begin() ? 0 : *(at - 1) + 2;
    }
    const void* cr = p == 0 ? nullptr : memrchr(data_.data(), '\r', p);
    return cr == nullptr
               ? 0
               : static_cast<size_t>(static_cast<const char*>(cr) - data_.data()) + 2;
  }

  // Where the lines of the chunk that are whole end: past the skipped byte
  // of the last line end that has it. With `lines` left out at the end,
  // so that what follows any line before the cut is in the chunk too.
  size_t cut(int lines) const {
    size_t end = data_.size();
    for (int k = 0; k <= lines; ++k) {
      size_t found = std::string_view::npos;
      if (exact_) {
        auto at = std::lower_bound(ends_.begin(), ends_.end(), end);
        while (at != ends_.begin()) {
          --at;
          if (*at + 2 <= end) {
            found = *at;
            break;
          }
        }
      } else if (end >= 2) {
        const void* cr = memrchr(data_.data(), '\r', end - 1);
        if (cr != nullptr)
          found = static_cast<size_t>(static_cast<const char*>(cr) - data_.data());
      }
      if (found == std::string_view::npos) return 0;
      end = found + 2;
      if (k < lines) end = found;  // look for the end before this one
    }
    return end;
  }

 private:
  std::string_view data_;
  bool exact_ = false;
  std::vector<size_t> ends_;
};

// A separator's or a table's first lines are in the same chunk.
constexpr int kLinesAhead = 2;

// A place in a chunk that the pass looks at.
// Positions and counts in 32 bits: a chunk holds a few megabytes at most,
// and the places of a chunk stream from the searching threads to the walk.
struct GrepEvent {
  uint32_t at;
  uint8_t kind;        // 0 a separator, 1 a table start, 2 a hit
  bool topic = false;  // a separator that opens a topic
  uint32_t which;      // a table's, a word's
  uint32_t ends = 0;   // line ends in the chunk before `at`
  // A separator's line end; a table's title line (its first, or the one
  // after a marker alone).
  uint32_t end = 0;
  bool operator<(const GrepEvent& o) const {
    if (at != o.at) return at < o.at;
    return kind != o.kind ? kind < o.kind : which < o.which;
  }
};

GrepEvent grepEvent(size_t at, uint8_t kind, size_t which) {
  GrepEvent e;
  e.at = static_cast<uint32_t>(at);
  e.kind = kind;
  e.which = static_cast<uint32_t>(which);
  return e;
}

// One chunk of the list, read and searched: the places to look at, in
// order, for the pass to walk. Chunk k is block k of the list (its bytes
// from k * kGrepChunk on) after the lines chunk k - 1 left over.
struct Chunk {
  // The pad, then the block: the lines left over go right before it.
  // ChunkReader::kBufferBytes of the pipeline's memory.
  char* buffer = nullptr;
  size_t blockBytes = 0;
  std::string spill;  // a chunk whose left-over lines do not fit the pad
  std::string_view data;
  int64_t dataAt = 0;
  size_t used = 0;    // the bytes of whole lines taken from it
  bool last = false;  // it reaches the end of the list
  bool failed = false;
  std::string failure;
  ChunkLines lines;
  std::vector<GrepEvent> events;
  size_t endsUsed = 0;  // line ends in the used bytes
};

// Reads the list's blocks (read: any block, on any thread), frames the
// chunks in order (frame: a chunk starts with the lines the one before
// it left over), and finds in each the words, the separators and the
// tables' first lines (search: any framed chunk, on any thread).
class ChunkReader {
 public:
  static constexpr size_t kPad = kGrepChunk;
  static constexpr size_t kBufferBytes = kPad + kGrepChunk;

  ChunkReader(ReadFile& file, int64_t size, const std::vector<std::string>& words,
              const std::vector<TableEntry>& tables)
      : file_(file), size_(size), words_(words), tables_(tables) {}

  size_t blocks() const {
    return static_cast<size_t>((size_ + static_cast<int64_t>(kGrepChunk) - 1) /
                               static_cast<int64_t>(kGrepChunk));
  }

  void read(size_t k, Chunk* c) const {
    int64_t at = static_cast<int64_t>(k * kGrepChunk);
    c->blockBytes = static_cast<size_t>(
        std::min<int64_t>(size_ - at, static_cast<int64_t>(kGrepChunk)));
    c->failure.clear();
    c->failed = !readExactly(file_, at, c->buffer + kPad, c->blockBytes, &c->failure);
  }

  // The chunk of the block read into *c, with the tables that start in
  // it; the blocks in order.
  void frame(Chunk* c) {
    c->events.clear();
    if (c->failed) return;
    size_t kept = carry_.size();
    if (kept <= kPad) {
      char* from = c->buffer + kPad - kept;
      std::memcpy(from, carry_.data(), kept);
      c->data = std::string_view(from, kept + c->blockBytes);
    } else {
      c->spill.assign(carry_);
      c->spill.append(c->buffer + kPad, c->blockBytes);
      c->data = c->spill;
    }
    readAt_ += static_cast<int64_t>(c->blockBytes);
    c->dataAt = dataAt_;
    c->last = readAt_ >= size_;
    c->lines.reset(c->data);
    // Lines left over that outrun the pad (no compiled list has a line
    // near as long) are taken whole, in pieces.
    c->used = c->last || kept > kPad ? c->data.size() : c->lines.cut(kLinesAhead);
    // So is a line longer than a chunk.
    if (c->used == 0) c->used = c->data.size();
    int64_t usedEnd = c->dataAt + static_cast<int64_t>(c->used);
    for (; nextTable_ < tables_.size() && tables_[nextTable_].offset < usedEnd;
         ++nextTable_) {
      int64_t offset = tables_[nextTable_].offset;
      if (offset < c->dataAt) continue;
      c->events.push_back(
          grepEvent(static_cast<size_t>(offset - c->dataAt), 1, nextTable_));
    }
    carry_.assign(c->data.substr(c->used));
    dataAt_ += static_cast<int64_t>(c->used);
  }

  // The words and separators of a framed chunk, all its places in order,
  // and the line ends before each.
  void search(Chunk* c) const {
    if (c->failed) return;
    std::string_view data = c->data;
    size_t used = c->used;
    std::vector<GrepEvent>& events = c->events;
    const ChunkLines& lines = c->lines;
    // The tables, each word's hits and the separators come each in order:
    // merged, not sorted.
    std::vector<size_t> runs = {0};
    auto endRun = [&] {
      if (events.size() > runs.back()) runs.push_back(events.size());
    };
    endRun();
    for (size_t w = 0; w < words_.size(); ++w) {
      const std::string& word = words_[w];
      size_t span = word.size() - 1;
      findAll(
          data, used, bothCases(word.front()), bothCases(word.back()), span,
          [&](size_t p) {
            for (size_t k = 1; k < span; ++k) {
              if (foldAscii(data[p + k]) != word[k]) return false;
            }
            return true;
          },
          [&](size_t p) {
            events.push_back(grepEvent(p, 2, w));
            return p + 1;
          });
      endRun();
    }
    // Separators: at the chunk's start, or after a line end and its
    // skipped byte.
    auto separatorAt = [&](size_t p) {
      return std::memcmp(data.data() + p, kSeparatorStart.data(),
                         kSeparatorStart.size()) == 0;
    };
    if (used >= kSeparatorStart.size() && separatorAt(0))
      events.push_back(grepEvent(0, 0, 0));
    findAll(
        data, used, {'\r', '\r'}, {'-', '-'}, 1 + kSeparatorStart.size(),
        [&](size_t p) { return p + 2 < used && separatorAt(p + 2) && lines.isEnd(p); },
        [&](size_t p) {
          events.push_back(grepEvent(p + 2, 0, 0));
          return p + 2 + kSeparatorStart.size();
        });
    endRun();
    for (size_t k = 2; k < runs.size(); ++k) {
      std::inplace_merge(events.begin(),
                         events.begin() + static_cast<ptrdiff_t>(runs[k - 1]),
                         events.begin() + static_cast<ptrdiff_t>(runs[k]));
    }
    size_t counted = 0;
    size_t ends = 0;
    for (GrepEvent& e : events) {
      ends += lines.endsBetween(counted, e.at);
      counted = e.at;
      e.ends = static_cast<uint32_t>(ends);
    }
    c->endsUsed = ends + lines.endsBetween(counted, used);
    // What the walk would look at in the bytes is looked at here, on the
    // searching thread; the places that turn out to be nothing are
    // dropped (the walk counts lines from the chunk's start, not from the
    // place before).
    size_t kept = 0;
    for (size_t k = 0; k < events.size(); ++k) {
      GrepEvent e = events[k];
      if (e.kind == 0) {
        size_t end = lines.endFrom(e.at);
        std::string_view seen = data.substr(e.at, end - e.at);
        // The compiler drops the last byte of a last line without a line end.
        if (end == data.size() && c->last && !seen.empty()) seen.remove_suffix(1);
        if (!isSeparatorLine(seen)) continue;
        e.end = static_cast<uint32_t>(end);
        e.topic = opensTopic(seen);
      } else if (e.kind == 1) {
        if (!lines.startsLine(e.at)) continue;  // out of place: no lines to search
        e.end = e.at;
        if (tables_[e.which].lineCount > 1) {
          size_t end = lines.endFrom(e.at);
          if (end + 2 < data.size() && markerOnly(data.substr(e.at, end - e.at)))
            e.end = static_cast<uint32_t>(end + 2);
        }
      } else if (e.at > 0 && lines.isEnd(e.at - 1)) {
        continue;  // on the byte skipped after a line end: in no line
      }
      events[kept++] = e;
    }
    events.resize(kept);
  }

 private:
  ReadFile& file_;
  const int64_t size_;
  const std::vector<std::string>& words_;
  const std::vector<TableEntry>& tables_;
  std::string carry_;  // the lines the last chunk left over
  int64_t readAt_ = 0;
  int64_t dataAt_ = 0;
  size_t nextTable_ = 0;
};

// The chunks of a ChunkReader, a few ahead of the caller: blocks read
// and chunks searched on a few threads, framed in order on one more,
// taken in order. Where no thread starts, take() does it all itself;
// where no worker starts, the framing thread reads and searches too.
class ChunkPipeline {
 public:
  explicit ChunkPipeline(ChunkReader& reader)
      : reader_(reader),
        blocks_(reader.blocks()),
        // Every slot's buffer in one block, of huge pages where the system
        // has them and the list fills several: their faults and their
        // freeing cost a few huge pages, not thousands of small ones (an
        // eighth of the time on a 14 MB list).
        memory_(std::min(blocks_, kSlots) * ChunkReader::kBufferBytes, blocks_ > 1) {
    for (size_t k = 0; k < std::min(blocks_, kSlots); ++k)
      slots_[k].chunk.buffer = memory_.data() + k * ChunkReader::kBufferBytes;
    unsigned cpus = std::thread::hardware_concurrency();
    size_t wanted = std::min<size_t>(kWorkers, cpus > 2 ? cpus - 2 : 0);
    if (blocks_ > 1) {
      try {
        framer_ = std::thread([this] { frameAll(); });
        for (size_t k = 0; k < wanted; ++k) workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // Fewer threads; what none does is done by those there are.
      }
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      workerCount_ = workers_.size();
      started_ = true;
    }
    changed_.notify_all();
  }
  ~ChunkPipeline() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (framer_.joinable()) framer_.join();
    for (std::thread& t : workers_) t.join();
  }
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The reader's tables are complete: chunks may be framed. Blocks are
  // read before.
  void startFraming() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      framing_ = true;
    }
    changed_.notify_all();
  }

  // The next chunk, null past the last; valid until the next call. After
  // startFraming().
  Chunk* take() {
    if (taken_ >= blocks_) return nullptr;
    if (!framer_.joinable()) {
      Chunk& chunk = slots_[0].chunk;
      reader_.read(taken_++, &chunk);
      reader_.frame(&chunk);
      reader_.search(&chunk);
      return &chunk;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    if (taken_ > 0) {
      slots_[(taken_ - 1) % kSlots].state = State::kFree;
      changed_.notify_all();
    }
    Slot& slot = slots_[taken_ % kSlots];
    changed_.wait(hold, [&] { return slot.state == State::kSearched; });
    if (slot.failure) std::rethrow_exception(slot.failure);
    ++taken_;
    return &slot.chunk;
  }

 private:
  static constexpr size_t kWorkers = 4;
  static constexpr size_t kSlots = kWorkers + 2;
  enum class State : uint8_t { kFree, kReading, kRead, kFramed, kSearching, kSearched };
  struct Slot {
    State state = State::kFree;
    size_t number = 0;  // the block's place in the list
    Chunk chunk;
    std::exception_ptr failure;
  };

  // The next block, when its slot is free; null when none can be read yet.
  // Under the lock.
  Slot* claimRead() {
    if (nextRead_ >= blocks_) return nullptr;
    Slot& slot = slots_[nextRead_ % kSlots];
    if (slot.state != State::kFree) return nullptr;
    slot.state = State::kReading;
    slot.number = nextRead_++;
    return &slot;
  }

  // Runs step on the slot outside the lock, then gives it state `then`,
  // or kSearched with what it threw.
  template <typename Step>
  void stage(std::unique_lock<std::mutex>& hold, Slot* slot, State then, Step step) {
    hold.unlock();
    std::exception_ptr failure;
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    if (failure) {
      slot->failure = failure;
      then = State::kSearched;
    }
    slot->state = then;
    changed_.notify_all();
  }

  void frameAll() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return stop_ || (started_ && framing_); });
    if (stop_) return;
    for (size_t k = 0; k < blocks_; ++k) {
      Slot& slot = slots_[k % kSlots];
      changed_.wait(hold, [&] {
        return stop_ || (slot.number == k && slot.state == State::kRead) ||
               (workerCount_ == 0 && nextRead_ == k && slot.state == State::kFree);
      });
      if (stop_) return;
      if (slot.state == State::kFree) {
        claimRead();
        stage(hold, &slot, State::kRead, [&] { reader_.read(k, &slot.chunk); });
      }
      if (slot.failure) return;  // the caller stops there
      bool here = workerCount_ == 0;
      stage(hold, &slot, here ? State::kSearched : State::kFramed, [&] {
        reader_.frame(&slot.chunk);
        if (here) reader_.search(&slot.chunk);
      });
      if (slot.failure) return;
    }
  }

  void work() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
      Slot* search = nullptr;
      Slot* read = nullptr;
      changed_.wait(hold, [&] {
        if (stop_) return true;
        // The framed chunk nearest the front of the list, else a block.
        for (Slot& s : slots_) {
          if (s.state == State::kFramed && (!search || s.number < search->number))
            search = &s;
        }
        if (search == nullptr) read = claimRead();
        return search != nullptr || read != nullptr;
      });
      if (stop_) return;
      if (search != nullptr) {
        search->state = State::kSearching;
        stage(hold, search, State::kSearched, [&] { reader_.search(&search->chunk); });
      } else {
        stage(hold, read, State::kRead,
              [&] { reader_.read(read->number, &read->chunk); });
      }
    }
  }

  ChunkReader& reader_;
  const size_t blocks_;
  BlockMemory memory_;
  Slot slots_[kSlots];
  size_t taken_ = 0;
  size_t nextRead_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool started_ = false;
  bool framing_ = false;
  size_t workerCount_ = 0;
  std::thread framer_;
  std::vector<std::thread> workers_;
};

// The pass: the chunks' places walked in order, with the lines counted
// between them.
class GrepPass {
 public:
  // `tables` in the order of their offsets.
  GrepPass(const IndexFile& index, const std::vector<std::string>& words,
           const std::vector<TableEntry>& tables, std::vector<GrepMatch>* matches)
      : index_(index),
        topics_(index.topics),
        matches_(*matches),
        all_(words.size() == kMaxWords ? ~uint64_t{0}
                                       : (uint64_t{1} << words.size()) - 1),
        tables_(tables) {
    section_.match.kind = GrepMatch::Kind::kHead;
  }

  // The chunks of the list `text`. False on a read failure (text.failed)
  // or a record the list does not have where the index says (*problem).
  bool run(ListText& text, ChunkPipeline& chunks, std::string* problem) {
    size_ = text.size;
    while (Chunk* c = chunks.take()) {
      if (c->failed) {
        text.failed = true;
        text.failure = c->failure;
        return false;
      }
      if (!walk(*c, problem)) return false;
    }
    if (nextTopic_ < topics_.size()) {
      *problem = topicWhere(index_, nextTopic_) +
                 ", not at the start of a line after a separator line";
      return false;
    }
    endSection();
    for (Part& table : open_) endPart(&table);
    open_.clear();
    std::stable_sort(
        matches_.begin(), matches_.end(), [](const GrepMatch& a, const GrepMatch& b) {
          if (a.start != b.start) return a.start < b.start;
          return a.kind != GrepMatch::Kind::kTable && b.kind == GrepMatch::Kind::kTable;
        });
    return true;
  }

 private:
  bool walk(const Chunk& c, std::string* problem) {
    lines_ = &c.lines;
    std::string_view bytes = c.data;
    int64_t dataAt = c.dataAt;
    bool last = c.last;
    if (dataAt == 0) section_.titleAt = 0;
    const int64_t base = lineNo_;  // lines that end before the chunk
    for (const GrepEvent& e : c.events) {
      int64_t at = dataAt + static_cast<int64_t>(e.at);
      if (e.kind != 2) lineNo_ = base + static_cast<int64_t>(e.ends);
      if (e.kind == 0) {
        size_t end = e.end;
        bool lastLine = end == bytes.size() && last;
        int64_t next = lastLine ? size_ + 1 : dataAt + static_cast<int64_t>(end) + 2;
        std::string_view line = bytes.substr(e.at, end - e.at);
        endSection();
        if (!startSection(line, e.topic, at, next, bytes, end, lastLine, problem))
          return false;
      } else if (e.kind == 1) {
        const TableEntry& t = tables_[e.which];
        closeTables(lineNo_ + 1);
        Part& table = open_.emplace_back();
        table.match.kind = GrepMatch::Kind::kTable;
        table.match.table = t.number;
        table.match.start = at;
        table.firstLine = lineNo_ + 1;
        table.lines = t.lineCount;
        table.titleAt = e.end;
      } else {
        uint64_t bit = uint64_t{1} << e.which;
        // A word every part open has already met changes nothing: common
        // words cost no more than the count of lines.
        bool news = !(section_.found & bit) && at >= section_.searchFrom;
        for (const Part& table : open_) news = news || !(table.found & bit);
        if (!news) continue;
        lineNo_ = base + static_cast<int64_t>(e.ends);
        int64_t lineNo = lineNo_ + 1;
        auto take = [&](Part* part) {
          if (part->found == 0) {
            keepTitle(part, bytes);
            size_t from = lines_->startOf(e.at);
            size_t end = lines_->endFrom(e.at);
            part->match.line = lineNo;
            part->match.text.assign(bytes.substr(from, end - from).substr(0, kKeptLine));
          }
          part->found |= bit;
        };
        if (at >= section_.searchFrom) take(&section_);
        closeTables(lineNo);
        for (Part& table : open_) take(&table);
      }
    }
    lineNo_ = base + static_cast<int64_t>(c.endsUsed);
    // The chunk moves on: the titles still wanted are kept now.
    keepTitle(&section_, bytes);
    for (Part& table : open_) keepTitle(&table, bytes);
    return true;
  }

  void keepTitle(Part* part, std::string_view bytes) {
    if (part->titleAt == std::string_view::npos) return;
    size_t from = std::min(part->titleAt, bytes.size());
    size_t end = lines_->endFrom(from);
    part->match.title.assign(bytes.substr(from, std::min(end - from, kKeptLine)));
    part->titleAt = std::string_view::npos;
  }

  bool startSection(std::string_view line, bool topic, int64_t at, int64_t next,
                    std::string_view bytes, size_t end, bool lastLine,
                    std::string* problem) {
    section_ = Part();
    if (topic) {
      if (nextTopic_ < topics_.size() && topics_[nextTopic_].offset < next) {
        *problem = topicWhere(index_, nextTopic_) +
                   ", not at the start of a line after a separator line";
        return false;
      }
      if (nextTopic_ < topics_.size() && topics_[nextTopic_].offset == next) {
        section_.match.kind = GrepMatch::Kind::kTopic;
        section_.match.record = nextTopic_++;
        section_.match.start = next;
        // The title: the line after the separator, in the chunk
        // (kLinesAhead).
        if (!lastLine && end + 2 < bytes.size()) section_.titleAt = end + 2;
        section_.searchFrom = next;
        return true;
      }
    }
    // A "!" part, or a topic the index lacks: named by its separator, which
    // is searched too.
    section_.match.kind = GrepMatch::Kind::kNote;
    section_.match.start = at;
    section_.match.name = topic ? std::string(line) : noteName(line);
    section_.searchFrom = at;
    return true;
  }

  // The next section starts afresh (startSection).
  void endSection() { endPart(&section_); }

  // Ends the tables whose lines end before line `lineNo`.
  void closeTables(int64_t lineNo) {
    std::erase_if(open_, [&](Part& table) {
      if (lineNo < table.firstLine + table.lines) return false;
      endPart(&table);
      return true;
    });
  }

  void endPart(Part* part) {
    if (part->found == all_) matches_.push_back(std::move(part->match));
    part->found = 0;
  }

  const IndexFile& index_;
  const std::vector<TopicEntry>& topics_;
  std::vector<GrepMatch>& matches_;
  const uint64_t all_;
  const std::vector<TableEntry>& tables_;
  int64_t size_ = 0;
  const ChunkLines* lines_ = nullptr;  // the chunk being walked
  Part section_;
  std::vector<Part> open_;  // the tables whose lines are being read
  size_t nextTopic_ = 0;
  int64_t lineNo_ = 0;  // lines that end before the place looked at
};

std::string tableLabel(int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "#" + digits;
}

std::string labelOf(const IndexFile& index, const GrepMatch& m) {
  switch (m.kind) {
    case GrepMatch::Kind::kTopic:
      return selectorText(selectorOf(index.topics[m.record]));
    case GrepMatch::Kind::kTable:
      return tableLabel(m.table);
    case GrepMatch::Kind::kNote:
      return "!";
    case GrepMatch::Kind::kHead:
      break;
  }
  return "(head)";
}

void appendMatchJson(std::string* out, const IndexFile& index, const GrepMatch& m,
                     bool brief) {
  std::string shown;
  auto text = [&](const char* field, std::string_view raw) {
    shown.clear();
    appendListText(&shown, raw);
    *out += std::string(", \"") + field + "\": ";
    appendJsonString(out, shown);
  };
  switch (m.kind) {
    case GrepMatch::Kind::kTopic:
      *out += "{\"type\": \"topic\", \"record\": " + std::to_string(m.record + 1) +
              ", \"selector\": ";
      appendJsonString(out, labelOf(index, m));
      text("title", m.title);
      break;
    case GrepMatch::Kind::kTable:
      *out += "{\"type\": \"table\", \"table\": " + std::to_string(m.table);
      text("title", m.title);
      break;
    case GrepMatch::Kind::kNote:
      *out += "{\"type\": \"note\"";
      text("name", m.name);
      break;
    case GrepMatch::Kind::kHead:
      *out += "{\"type\": \"head\"";
      text("title", m.title);
      break;
  }
  *out += ", \"offset\": " + std::to_string(m.start);
  if (!brief) {
    *out += ", \"line\": " + std::to_string(m.line);
    text("text", m.text);
  }
  *out += "}";
}

}  // namespace

bool grepWords(std::string_view text, std::vector<std::string>* words) {
  words->clear();
  bool possible = true;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string word;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      char32_t c = nameCharacter(text, &i);
      uint8_t byte = 0;
      if (c < 0x80) {
        byte = static_cast<uint8_t>(c);
      } else if (!listByteFor(c, &byte)) {
        possible = false;
      }
      // No line holds a carriage return: it ends the line.
      if (byte == '\r') possible = false;
      word += foldAscii(static_cast<char>(byte));
    }
    if (!word.empty() && std::find(words->begin(), words->end(), word) == words->end())
      words->push_back(std::move(word));
  }
  return possible && !words->empty();
}

bool grepList(ReaderFiles& opened, const std::vector<std::string>& words,
              std::vector<GrepMatch>* matches, std::string* err) {
  matches->clear();
  // The list's blocks are read while the tables are: the chunks are framed
  // once the tables are in order.
  ListText& text = opened.list.text;
  std::vector<TableEntry> tables;
  ChunkReader reader(*text.file, text.size, words, tables);
  ChunkPipeline chunks(reader);
  std::string problem;
  bool read = forEachTableRecord(
      opened.index.index,
      [&](const TableEntry& table) {
        if (!isFillerRecord(table) && table.lineCount > 0) tables.push_back(table);
        return true;
      },
      &problem);
  if (!read) {
    *err += indexReadError(opened.index, problem);
    return false;
  }
  std::stable_sort(
      tables.begin(), tables.end(),
      [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
  chunks.startFraming();
  GrepPass pass(opened.index.index, words, tables, matches);
  if (pass.run(text, chunks, &problem)) return true;
  *err += opened.list.text.failed ? listReadError(opened.list)
                                  : mismatchError(opened.index, opened.list, problem);
  return false;
}

int grepText(FileSystem& files, const FileChoice& choice, const Options& options,
             TextSink& out, std::string* err) {
  std::vector<std::string> words;
  bool possible = grepWords(options.grep, &words);
  if (words.empty()) return usageError("--grep needs a word", err);
  if (words.size() > kMaxWords)
    return usageError("--grep takes at most " + std::to_string(kMaxWords) + " words",
                      err);
  // The pass checks every topic's place as it meets its separator.
  std::vector<GrepMatch> matches;
  ReaderNeeds needs;
  needs.onList = [&](ReaderFiles& opened, std::string* err) {
    // A word no byte of the list shows as finds nothing.
    return !possible || grepList(opened, words, &matches, err);
  };
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  SinkBuffer buffer(out);
  const IndexFile& index = opened.index.index;
  if (matches.empty()) {
    if (options.json) buffer.text() += "[]\n";
    buffer.flush();
    *err += "veldix-show: no text of the list holds " + shownName(options.grep) + "\n";
    return kShowFailed;
  }
  if (options.json) {
    for (size_t k = 0; k < matches.size(); ++k) {
      buffer.text() += k == 0 ? "[\n" : ",\n";
      appendMatchJson(&buffer.text(), index, matches[k], options.brief);
      buffer.handOut();
    }
    buffer.text() += "\n]\n";
    return kShowOk;
  }
  size_t width = 0;
  for (const GrepMatch& m : matches) width = std::max(width, labelOf(index, m).size());
  for (const GrepMatch& m : matches) {
    std::string& text = buffer.text();
    std::string label = labelOf(index, m);
    text += label;
    text.append(width - label.size() + 2, ' ');
    appendListText(&text, m.kind == GrepMatch::Kind::kNote ? m.name : m.title);
    if (!options.brief) {
      text += "  line " + std::to_string(m.line) + ": ";
      appendListText(&text, m.text);
    }
    text += '\n';
    buffer.handOut();
  }
  return kShowOk;
}

}  // namespace veldix
