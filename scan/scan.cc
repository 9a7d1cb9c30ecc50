#include "scan/scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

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

// Makes bytes [pos, pos + need) available; `need` never goes past the
// file's size. False when the file ends early or a read fails.
bool fillWindow(ListReader& reader, int64_t pos, size_t need) {
  int64_t end = reader.bufferStart + static_cast<int64_t>(reader.bufferLength);
  if (pos + static_cast<int64_t>(need) <= end) return true;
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
  reader.capacity = std::max(run.options.readBufferBytes, 2 * kWindowBytes);
  reader.buffer.reset(new char[reader.capacity]);

  ProgressRow row;
  row.kind = ProgressKind::kProcessing;
  row.figures[4] = static_cast<uint64_t>(size);

  int64_t pos = 0;
  while (pos < size) {
    state.linePos = pos;
    size_t got = static_cast<size_t>(std::min<int64_t>(kWindowBytes, size - pos));
    if (!fillWindow(reader, pos, got)) listReadFailed(run, listName);
    const char* window = reader.buffer.get() + (pos - reader.bufferStart);

    // A short read at the end of the file has its last byte taken as the
    // terminator, as the original did: a last line without a line end
    // loses its last character.
    size_t searched = got < kWindowBytes ? got - 1 : got;
    const char* cr = static_cast<const char*>(std::memchr(window, '\r', searched));
    size_t length;
    if (cr != nullptr) {
      length = static_cast<size_t>(cr - window);
    } else if (got < kWindowBytes) {
      length = got - 1;
    } else {
      fatalError(run.console, uint64_t{state.linesRead} + 1, "line too long");
    }
    std::string_view line(window, length);
    // The byte after the carriage return is skipped whatever it is.
    pos = state.linePos + static_cast<int64_t>(length) + 2;

    ++state.linesRead;
    if (state.inTopic) {
      TopicEntry& topic = state.topics.back();
      if (topic.lineCount == 65000) {
        fatalError(run.console, state.linesRead, "to many lines in topic");
      }
      ++topic.lineCount;
    }
    if (state.inTable) ++state.tables.back().lineCount;
    if (line.empty()) state.inTable = false;

    row.figures[0] = state.linesRead;
    row.figures[1] = state.topicCount;
    row.figures[2] = state.tableCount;
    row.figures[3] = static_cast<uint64_t>(state.linePos);
    showProgress(run.console, row);

    if (line.size() >= 8 && std::memcmp(line.data(), "--------", 8) == 0) {
      state.line.assign(line);
      recognizeSeparator(run, state, pos);
    } else if (line.find("(Table ") != std::string_view::npos) {
      state.line.assign(line);
      recognizeTableMarker(run, state);
    }
    state.prevLinePos = state.linePos;
  }
  stageDone(run.console);
}

}  // namespace veldix
