#include "scan/scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "scan/line_ends.h"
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

// Where the scan stands, for the loop over the lines that need nothing but
// counting.
struct PlainLines {
  const char* buffer;
  int64_t bufferStart;
  size_t lastWhole;  // the last offset whose whole window is in the buffer
  const uint32_t* nextEnd;     // listed line ends, the last followed by kUnlisted
  const uint32_t* nextMarker;  // listed markers, the last followed by kUnlisted
  int64_t size;
  uint64_t topicCount;
  uint64_t tableCount;
  size_t at;  // where the next line starts
  uint32_t linesRead;
  int64_t prevLinePos;
  bool inTopic;
  bool inTable;
  uint16_t topicLines;
  uint16_t tableLines;
};

constexpr uint32_t kUnlisted = std::numeric_limits<uint32_t>::max();

// Counts lines for as long as each needs nothing else, which is nearly
// every line: its window whole in the buffer and its end listed, no
// separator and no table marker, no table to close, no fatal error, no
// Ctrl-C and no frame due. The first line that needs more is left as it
// is, for the scan's full treatment. Nothing reads the row or the line
// counts while this runs, so they are written once, at the end; the loop
// keeps everything in registers.
//
// Two forms: one that reads the break flag, with no call in the loop, and
// one that asks the platform (the fake one counts every poll).
template <bool kReadsFlag>
[[gnu::noinline]] void countPlainLinesPolling(PlainLines& p, Console& console) {
  const char* const buffer = p.buffer;
  const size_t lastWhole = p.lastWhole;
  // Lines with a marker are left, and so the next marker stays the next.
  const size_t nextMarkerEnd = size_t{*p.nextMarker} + kTableMarker.size();
  // The open topic's count reaches its limit after this many more lines.
  const uint32_t topicStop =
      p.inTopic ? p.linesRead + static_cast<uint16_t>(65000 - p.topicLines)
                : std::numeric_limits<uint32_t>::max();
  const bool inTable = p.inTable;
  const bool terminal = console.terminal;
  const bool drewFrame = console.drewFrame;
  const volatile std::sig_atomic_t* const breakFlag = console.breakFlag;
  uint32_t rowsSinceClock = console.rowsSinceClock;
  const uint32_t* nextEnd = p.nextEnd;
  size_t at = p.at;
  size_t lastAt = 0;
  const uint32_t linesBefore = p.linesRead;
  uint32_t linesRead = linesBefore;
  while (at <= lastWhole) {
    size_t cr = *nextEnd;
    // A '\r' before `at` is a skipped byte; none in the window, too long.
    if (cr < at || cr - at >= kWindowBytes) break;
    if (linesRead == topicStop) break;
    size_t length = cr - at;
    if (length == 0 && inTable) break;
    if (length >= 8 && std::memcmp(buffer + at, "--------", 8) == 0) break;
    // A marker before `at` is one a separator left; the full treatment drops it.
    if (nextMarkerEnd <= cr) break;
    if (terminal && !(drewFrame && rowsSinceClock + 1 < kRowsPerClockRead)) break;
    bool broken = kReadsFlag ? *breakFlag != 0 : console.platform->breakRequested();
    if (broken) break;  // polled again there, and still pending

    ++linesRead;
    rowsSinceClock += terminal;
    lastAt = at;
    ++nextEnd;
    at = cr + 2;
  }
  uint32_t counted = linesRead - linesBefore;
  if (counted == 0) return;
  if (p.inTopic) p.topicLines = static_cast<uint16_t>(p.topicLines + counted);
  if (inTable) p.tableLines = static_cast<uint16_t>(p.tableLines + counted);
  p.nextEnd = nextEnd;
  p.at = at;
  p.linesRead = linesRead;
  p.prevLinePos = p.bufferStart + static_cast<int64_t>(lastAt);
  console.rowsSinceClock = rowsSinceClock;
  uint64_t* figures = console.progress.figures;
  figures[0] = linesRead;
  figures[1] = p.topicCount;
  figures[2] = p.tableCount;
  figures[3] = static_cast<uint64_t>(p.prevLinePos);
  figures[4] = static_cast<uint64_t>(p.size);
}

void countPlainLines(PlainLines& p, Console& console) {
  if (console.progress.kind != ProgressKind::kProcessing) return;
  if (console.breakFlag != nullptr) {
    countPlainLinesPolling<true>(p, console);
  } else {
    countPlainLinesPolling<false>(p, console);
  }
}

}  // namespace

[[noreturn]] void listReadFailed(Run& run, const std::string& listName) {
  fileError(run.console, "error reading input file ", listName);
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
  std::unique_ptr<ReadFile> file = run.platform->fileSystem().openForReading(path, &size);
  if (!file) listReadFailed(run, listName);

  ListReader reader;
  reader.file = file.get();
  // Line ends are listed as 32-bit offsets into the buffer.
  reader.capacity = std::clamp<size_t>(run.options.readBufferBytes, 2 * kWindowBytes,
                                       std::numeric_limits<uint32_t>::max());
  reader.buffer.reset(new char[reader.capacity]);
  const char* buffer = reader.buffer.get();
  Console& console = run.console;

  // The line ends and table markers of the buffer are listed a few
  // kilobytes ahead of the scan. Offsets are into the buffer as it stands;
  // the lists start over when the buffer moves.
  constexpr size_t kListedBytes = 8192;
  std::unique_ptr<uint32_t[]> lineEnds(new uint32_t[kListedBytes + kListSlack]);
  // Room for the markers of a partly read line, kept when more is listed.
  std::unique_ptr<uint32_t[]> markers(new uint32_t[kListedBytes + kWindowBytes]);
  lineEnds[0] = markers[0] = kUnlisted;
  const uint32_t* nextEnd = lineEnds.get();
  const uint32_t* listEnd = lineEnds.get();
  uint32_t* nextMarker = markers.get();
  uint32_t* markersEnd = markers.get();
  size_t listedTo = 0;  // everything before it is listed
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
      // The line at `at` is not wholly listed; its markers are kept (it
      // has fewer than a window's bytes listed, none of them a '\r').
      while (nextMarker != markersEnd && *nextMarker < at) ++nextMarker;
      size_t kept = static_cast<size_t>(markersEnd - nextMarker);
      std::memmove(markers.get(), nextMarker, kept * sizeof(uint32_t));
      size_t from = std::max(listedTo, at);
      listedTo = std::min(bufferLength, from + kListedBytes);
      Listed listed = listLineEnds(buffer, from, listedTo, bufferLength, lineEnds.get(),
                                   markers.get() + kept);
      nextEnd = lineEnds.get();
      listEnd = nextEnd + listed.lineEnds;
      lineEnds[listed.lineEnds] = kUnlisted;
      nextMarker = markers.get();
      markersEnd = nextMarker + kept + listed.markers;
      *markersEnd = kUnlisted;
    }
  };
  // Whether a table marker lies wholly in [at, end), which was searched for
  // its line end.
  auto markerIn = [&](size_t at, size_t end) {
    while (nextMarker != markersEnd && *nextMarker < at) ++nextMarker;
    return nextMarker != markersEnd && *nextMarker + kTableMarker.size() <= end;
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
    } else if (markerIn(at, at + length)) {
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
      nextMarker = markersEnd = markers.get();
      lineEnds[0] = markers[0] = kUnlisted;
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

    // The lines whose whole window is in the buffer, which is nearly all:
    // first those that need only counting, then one that needs more.
    int64_t wholeWindows =
        std::min(size, bufferStart + static_cast<int64_t>(bufferLength)) -
        static_cast<int64_t>(kWindowBytes);
    while (pos <= wholeWindows) {
      PlainLines plain{buffer,
                       bufferStart,
                       static_cast<size_t>(wholeWindows - bufferStart),
                       nextEnd,
                       nextMarker,
                       size,
                       topicCount,
                       tableCount,
                       static_cast<size_t>(pos - bufferStart),
                       linesRead,
                       prevLinePos,
                       inTopic,
                       inTable,
                       topicLines,
                       tableLines};
      countPlainLines(plain, console);
      nextEnd = plain.nextEnd;
      linesRead = plain.linesRead;
      prevLinePos = plain.prevLinePos;
      linePos = prevLinePos;  // of the last line counted
      topicLines = plain.topicLines;
      tableLines = plain.tableLines;
      pos = bufferStart + static_cast<int64_t>(plain.at);
      if (pos > wholeWindows) break;

      at = plain.at;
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
