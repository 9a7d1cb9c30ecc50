#include "scan/scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/table.h"
#include "scan/topic.h"

namespace veldix {
namespace {

constexpr size_t kWindowBytes = 90;

// The list through one large buffer, so that a line costs no system call.
struct ListReader {
  ReadFile* file = nullptr;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  int64_t bufferStart = 0;  // file offset of buffer[0]
  size_t bufferLength = 0;
};

// Makes bytes [pos, pos + need) available, moving and refilling the
// buffer; `need` never goes past the file's size. False when the file ends
// early or a read fails.
bool refillWindow(ListReader& reader, int64_t pos, size_t need) {
  int64_t end = reader.bufferStart + static_cast<int64_t>(reader.bufferLength);
  // Keep only what lies at or after pos; pos may be one byte past the end
  // (the byte after a carriage return is skipped unread).
  if (pos < end) {
    size_t drop = static_cast<size_t>(pos - reader.bufferStart);
    std::memmove(reader.buffer.get(), reader.buffer.get() + drop,
                 reader.bufferLength - drop);
    reader.bufferLength -= drop;
  } else {
    reader.bufferLength = 0;
  }
  reader.bufferStart = std::min(pos, end);
  while (reader.bufferStart + static_cast<int64_t>(reader.bufferLength) <
         pos + static_cast<int64_t>(need)) {
    int64_t got = reader.file->read(reader.buffer.get() + reader.bufferLength,
                                    reader.capacity - reader.bufferLength);
    if (got <= 0) return false;
    reader.bufferLength += static_cast<size_t>(got);
    if (reader.bufferStart < pos) {
      size_t drop = std::min(static_cast<size_t>(pos - reader.bufferStart),
                             reader.bufferLength);
      std::memmove(reader.buffer.get(), reader.buffer.get() + drop,
                   reader.bufferLength - drop);
      reader.bufferLength -= drop;
      reader.bufferStart += static_cast<int64_t>(drop);
    }
  }
  return true;
}

// Bit i set where block[i] is a carriage return, for 64 bytes.
uint64_t carriageReturnMask(const char* block) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    uint64_t bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    mask |= bits << (16 * i);
  }
  return mask;
#else
  // Eight bytes at a time: 0x80 in each byte that was '\r', gathered into
  // eight bits by one multiplication (the partial products never overlap).
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word;
    std::memcpy(&word, block + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    uint64_t x = word ^ 0x0D0D0D0D0D0D0D0Dull;
    uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7);
    mask |= ((high * 0x0002040810204081ull) >> 56) << (8 * i);
  }
  return mask;
#endif
}

// Lists the offsets of the carriage returns in buffer[from, to) into
// `ends`, which has room for to - from + 3 entries; returns how many.
size_t listLineEnds(const char* buffer, size_t from, size_t to, uint32_t* ends) {
  size_t count = 0;
  for (; from + 64 <= to; from += 64) {
    // Most blocks end one line or two: three entries are written without a
    // branch on how many there are, each counted only if it was one. The
    // top bit keeps the count of trailing zeros defined.
    uint64_t bits = carriageReturnMask(buffer + from);
    for (int k = 0; k < 3; ++k) {
      ends[count] = static_cast<uint32_t>(
          from + static_cast<size_t>(__builtin_ctzll(bits | (uint64_t{1} << 63))));
      count += bits != 0;
      bits &= bits - 1;
    }
    for (; bits != 0; bits &= bits - 1) {
      ends[count++] = static_cast<uint32_t>(from + static_cast<size_t>(__builtin_ctzll(bits)));
    }
  }
  for (; from < to; ++from) {
    if (buffer[from] == '\r') ends[count++] = static_cast<uint32_t>(from);
  }
  return count;
}

// The next table marker in the buffer, found with memchr once and kept
// until the scan passes it: a line then costs a comparison or two. Offsets
// are into the buffer as it stands: reset() after the buffer moves.
class TableMarkers {
 public:
  void reset() {
    at_ = 0;
    found_ = false;
  }

  // Whether "(Table " lies wholly in [from, to); the buffer holds
  // [from, bufferLength).
  bool inLine(const char* buffer, size_t from, size_t to, size_t bufferLength) {
    if (at_ < from || (!found_ && at_ + kMarker.size() <= to)) {
      search(buffer, from, bufferLength);
    }
    return found_ && at_ + kMarker.size() <= to;
  }

 private:
  static constexpr std::string_view kMarker = "(Table ";

  // Sets at_ to the first marker at or after `from`, or (found_ false) to
  // the first place not searched yet.
  void search(const char* buffer, size_t from, size_t bufferLength) {
    found_ = false;
    while (true) {
      const void* hit = std::memchr(buffer + from, '(', bufferLength - from);
      if (hit == nullptr) {
        at_ = bufferLength;
        return;
      }
      at_ = static_cast<size_t>(static_cast<const char*>(hit) - buffer);
      // A '(' too near the end is decided once more of the list is read.
      if (bufferLength - at_ < kMarker.size()) return;
      if (std::memcmp(buffer + at_, kMarker.data(), kMarker.size()) == 0) {
        found_ = true;
        return;
      }
      from = at_ + 1;
    }
  }

  size_t at_ = 0;
  bool found_ = false;
};

}  // namespace

[[noreturn]] void listReadFailed(Run& run, const std::string& listName) {
  startFreshRow(run.console);
  writeText(run.console, "error reading input file '");
  writeName(run.console, listName);
  writeText(run.console, "'");
  endRow(run.console);
  throw RunEnd{1};
}

void checkEntryFits(Run& run, const ScanState& state, uint16_t count,
                    const char* tooMany, uint32_t entryBytes, int64_t offset) {
  // A wrapped count or offset would write an index that points elsewhere.
  if (count == std::numeric_limits<uint16_t>::max()) {
    fatalError(run.console, state.linesRead, tooMany);
  }
  if (largestFreeBlock(run.heap) < entryBytes) {
    fatalError(run.console, state.linesRead, "out of memory");
  }
  if (offset > std::numeric_limits<int32_t>::max()) {
    fatalError(run.console, state.linesRead, "list file too large");
  }
}

void runScan(Run& run, ScanState& state, const std::string& path,
             const std::string& listName) {
  int64_t size = 0;
  std::unique_ptr<ReadFile> file = run.platform->openForReading(path, &size);
  if (!file) listReadFailed(run, listName);

  ListReader reader;
  reader.file = file.get();
  // Line ends are listed as 32-bit offsets into the buffer.
  reader.capacity = std::clamp<size_t>(run.options.readBufferBytes, 2 * kWindowBytes,
                                       std::numeric_limits<uint32_t>::max());
  reader.buffer.reset(new char[reader.capacity]);
  const char* buffer = reader.buffer.get();
  Console& console = run.console;
  TableMarkers tableMarkers;

  // The line ends of the buffer are listed a few kilobytes ahead of the
  // scan, so that finding one costs a load and a comparison, and no branch
  // that depends on the line's length. Offsets are into the buffer as it
  // stands; the list starts over when the buffer moves.
  constexpr size_t kListedBytes = 8192;
  std::unique_ptr<uint32_t[]> lineEnds(new uint32_t[kListedBytes + 3]);
  const uint32_t* nextEnd = lineEnds.get();
  const uint32_t* listEnd = lineEnds.get();
  size_t listedTo = 0;  // every '\r' before it is listed
  size_t bufferLength = 0;
  int64_t bufferStart = 0;
  // The first '\r' in [at, at + n) of the buffer, or kNone; one found is
  // taken, so the next search starts after it.
  constexpr size_t kNone = static_cast<size_t>(-1);
  auto findLineEnd = [&](size_t at, size_t n) {
    while (true) {
      // A '\r' right after a line's '\r' is the skipped byte.
      while (nextEnd != listEnd && *nextEnd < at) ++nextEnd;
      if (nextEnd != listEnd) {
        size_t cr = *nextEnd;
        if (cr >= at + n) return kNone;
        ++nextEnd;
        return cr;
      }
      if (listedTo >= at + n) return kNone;
      size_t from = std::max(listedTo, at);
      listedTo = std::min(bufferLength, from + kListedBytes);
      nextEnd = lineEnds.get();
      listEnd = nextEnd + listLineEnds(buffer, from, listedTo, lineEnds.get());
    }
  };

  // What changes line by line is kept here, in registers, and written back
  // to `state` before anything that reads it: recognition, a fatal error,
  // the end of the scan.
  uint32_t linesRead = state.linesRead;
  int64_t linePos = state.linePos;
  int64_t prevLinePos = state.prevLinePos;
  uint64_t topicCount = 0;
  uint64_t tableCount = 0;
  bool inTopic = false;
  bool inTable = false;
  uint16_t topicLines = 0;  // lineCount of the open topic
  uint16_t tableLines = 0;  // lineCount of the open table
  auto writeBack = [&] {
    state.linesRead = linesRead;
    state.linePos = linePos;
    state.prevLinePos = prevLinePos;
    state.inTopic = inTopic;
    state.inTable = inTable;
    if (inTopic) state.topics.back().lineCount = topicLines;
    if (inTable) state.tables.back().lineCount = tableLines;
  };
  auto readBack = [&] {
    topicCount = state.topicCount;
    tableCount = state.tableCount;
    inTopic = state.inTopic;
    inTable = state.inTable;
    if (inTopic) topicLines = state.topics.back().lineCount;
    if (inTable) tableLines = state.tables.back().lineCount;
  };
  readBack();

  // One line of `length` bytes at buffer offset `at`, read; `pos` is past it.
  int64_t pos = 0;
  auto countLine = [&](size_t at, size_t length) {
    ++linesRead;
    if (inTopic) {
      if (topicLines == 65000) {
        writeBack();
        fatalError(console, linesRead, "to many lines in topic");
      }
      ++topicLines;
    }
    if (inTable) {
      ++tableLines;
      if (length == 0) {
        state.tables.back().lineCount = tableLines;
        inTable = false;
      }
    }

    uint64_t* figures = startProgress(console, ProgressKind::kProcessing);
    figures[0] = linesRead;
    figures[1] = topicCount;
    figures[2] = tableCount;
    figures[3] = static_cast<uint64_t>(linePos);
    figures[4] = static_cast<uint64_t>(size);
    finishProgress(console);

    const char* line = buffer + at;
    if (length >= 8 && std::memcmp(line, "--------", 8) == 0) {
      writeBack();
      state.line.assign(line, length);
      recognizeSeparator(run, state, pos);
      readBack();
    } else if (tableMarkers.inLine(buffer, at, at + length, bufferLength)) {
      writeBack();
      state.line.assign(line, length);
      recognizeTableMarker(run, state);
      readBack();
    }
    prevLinePos = linePos;
  };

  while (pos < size) {
    // Any line: its window may need the buffer refilled, or be cut short
    // by the end of the file.
    linePos = pos;
    size_t got = static_cast<size_t>(std::min<int64_t>(kWindowBytes, size - pos));
    if (pos + static_cast<int64_t>(got) > bufferStart + static_cast<int64_t>(bufferLength)) {
      if (!refillWindow(reader, pos, got)) {
        writeBack();
        listReadFailed(run, listName);
      }
      bufferStart = reader.bufferStart;
      bufferLength = reader.bufferLength;
      listedTo = static_cast<size_t>(pos - bufferStart);
      nextEnd = listEnd = lineEnds.get();
      tableMarkers.reset();
    }
    size_t at = static_cast<size_t>(pos - bufferStart);
    // A short read at the end of the file has its last byte taken as the
    // terminator, as the original did: a last line without a line end
    // loses its last character.
    size_t searched = got < kWindowBytes ? got - 1 : got;
    size_t cr = findLineEnd(at, searched);
    size_t length;
    if (cr != kNone) {
      length = cr - at;
    } else if (got < kWindowBytes) {
      length = got - 1;
    } else {
      writeBack();
      fatalError(console, uint64_t{linesRead} + 1, "line too long");
    }
    // The byte after the carriage return is skipped whatever it is.
    pos = linePos + static_cast<int64_t>(length) + 2;
    countLine(at, length);

    // The lines whose whole window is in the buffer, which is nearly all.
    int64_t wholeWindows =
        std::min(size, bufferStart + static_cast<int64_t>(bufferLength)) -
        static_cast<int64_t>(kWindowBytes);
    while (pos <= wholeWindows) {
      at = static_cast<size_t>(pos - bufferStart);
      cr = findLineEnd(at, kWindowBytes);
      if (cr == kNone) break;  // too long: reported above
      linePos = pos;
      length = cr - at;
      pos = linePos + static_cast<int64_t>(length) + 2;
      countLine(at, length);
    }
  }
  writeBack();
  stageDone(console);
}

}  // namespace veldix
