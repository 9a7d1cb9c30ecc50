#include "reader/list_text.h"

#include <algorithm>
#include <cstring>

#include "index/reader.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// Loads the chunk of the file that starts at `from`.
bool refill(ListText& text, int64_t from) {
  if (text.failed) return false;
  int64_t want = std::min<int64_t>(text.size - from, static_cast<int64_t>(kListChunk));
  text.buffer.resize(static_cast<size_t>(want));
  text.bufferStart = from;
  std::string reason;
  if (!readExactly(*text.file, from, text.buffer.data(), text.buffer.size(), &reason)) {
    text.failed = true;
    text.failure = reason;
    text.buffer.clear();
    return false;
  }
  return true;
}

int64_t bufferEnd(const ListText& text) {
  return text.bufferStart + static_cast<int64_t>(text.buffer.size());
}

// The line at `start` as readLine reads it; with `wantNext` false it stops
// once `keep` bytes are taken and leaves line->next unset.
bool takeLine(ListText& text, int64_t start, size_t keep, bool wantNext, ListLine* line) {
  if (start < 0 || start >= text.size) return false;
  line->start = start;
  line->text.clear();
  int64_t pos = start;
  while (true) {
    std::string_view bytes = bytesFrom(text, pos);
    if (bytes.empty()) return false;
    const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
    size_t n = cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes.data())
                  : bytes.size();
    size_t room = keep - std::min(keep, line->text.size());
    line->text.append(bytes.data(), std::min(n, room));
    pos += static_cast<int64_t>(n);
    if (cr) {
      line->next = lineAfterReturn(pos);
      return true;
    }
    if (pos >= text.size) {
      line->next = lineAfterLast(text.size);
      return true;
    }
    if (!wantNext && line->text.size() >= keep) return true;
  }
}

}  // namespace

void attachList(ListText* text, std::unique_ptr<ReadFile> file, int64_t size) {
  text->file = std::move(file);
  text->size = size;
  text->buffer.clear();
  text->bufferStart = 0;
  text->failed = false;
  text->failure.clear();
}

std::string_view bytesAt(ListText& text, int64_t offset, size_t n) {
  if (offset < 0 || offset >= text.size) return {};
  int64_t end = std::min(text.size, offset + static_cast<int64_t>(n));
  if (offset < text.bufferStart || end > bufferEnd(text)) {
    if (!refill(text, offset)) return {};
  }
  return std::string_view(text.buffer)
      .substr(static_cast<size_t>(offset - text.bufferStart),
              static_cast<size_t>(end - offset));
}

std::string_view bytesFrom(ListText& text, int64_t offset) {
  if (offset < 0 || offset >= text.size) return {};
  if (offset < text.bufferStart || offset >= bufferEnd(text)) {
    if (!refill(text, offset)) return {};
  }
  return std::string_view(text.buffer)
      .substr(static_cast<size_t>(offset - text.bufferStart));
}

bool readLine(ListText& text, int64_t start, size_t keep, ListLine* line) {
  return takeLine(text, start, keep, true, line);
}

namespace {

// The line that ends right before `offset` (the one whose next line starts
// there): where it starts, and its text as a view of the buffer, good until
// the next read.
bool findLineBefore(ListText& text, int64_t offset, int64_t* lineStart,
                    std::string_view* lineText) {
  const int64_t size = text.size;
  if (returnBefore(offset) < 0 || offset > lineAfterLast(size)) return false;
  const bool lastWithoutEnd = offset == lineAfterLast(size);
  const int64_t from =
      std::max<int64_t>(0, offset - static_cast<int64_t>(kLongestFramedLine));
  const int64_t to = std::min(offset, size);
  std::string_view window = bytesAt(text, from, static_cast<size_t>(to - from));
  if (window.size() != static_cast<size_t>(to - from)) return false;
  auto byte = [&](int64_t p) { return window[static_cast<size_t>(p - from)]; };
  // In a run of carriage returns the first ends a line, the next is the
  // byte skipped after it, and so on; a run that reaches the window's
  // start is taken to begin there.
  auto endsLine = [&](int64_t p) {
    int64_t first = p;
    while (first > from && byte(first - 1) == '\r') --first;
    return (p - first) % 2 == 0;
  };
  int64_t end;        // where the line's text ends
  int64_t searchEnd;  // carriage returns before this one end earlier lines
  if (lastWithoutEnd) {
    // The compiler never looks at the last byte of the file for a line
    // end: a last line without one, or with only a carriage return, ends
    // there, and the next line starts one byte past the end.
    end = size;
    if (byte(size - 1) == '\r') --end;
    searchEnd = size - 1;
  } else {
    int64_t cr = returnBefore(offset);
    if (byte(cr) != '\r' || !endsLine(cr)) return false;
    end = cr;
    searchEnd = cr;
  }
  int64_t start = from;
  if (searchEnd > from) {
    const void* cr = memrchr(window.data(), '\r', static_cast<size_t>(searchEnd - from));
    if (cr != nullptr) {
      int64_t p = from + (static_cast<const char*>(cr) - window.data());
      start = endsLine(p) ? lineAfterReturn(p) : p + 1;
    }
  }
  if (start > end) return false;
  *lineStart = start;
  *lineText =
      window.substr(static_cast<size_t>(start - from), static_cast<size_t>(end - start));
  return true;
}

}  // namespace

bool separatorBefore(ListText& text, int64_t offset, std::string* separator) {
  int64_t start = 0;
  std::string_view found;
  if (!findLineBefore(text, offset, &start, &found)) return false;
  if (!opensTopic(seenByScan(found, start, offset, text.size))) return false;
  separator->assign(found);
  return true;
}

bool startsLine(ListText& text, int64_t offset) {
  if (offset < 0 || offset >= text.size) return false;
  if (offset == 0) return true;
  int64_t start = 0;
  std::string_view found;
  return findLineBefore(text, offset, &start, &found);
}

bool topicMayEndAt(ListText& text, int64_t at, bool noLinesCounted) {
  if (noLinesCounted) return at >= text.size;
  if (at >= text.size) return false;
  std::string_view window = bytesAt(text, at, kLongestFramedLine);
  if (window.empty()) return false;
  if (isSeparatorLine(window)) return true;
  const void* cr =
      std::memchr(window.data(), '\r', std::min(window.size(), kLineWindowBytes));
  if (!cr) return at + static_cast<int64_t>(window.size()) >= text.size;
  int64_t next = lineAfterReturn(at + (static_cast<const char*>(cr) - window.data()));
  return next >= text.size;
}

bool copyLines(ListText& text, int64_t start, uint32_t count, bool stopAtSeparator,
               const LinePiece& emit, CopiedLines* copied) {
  return copyLinesTo(text, start, count, stopAtSeparator, emit, copied);
}

bool topicTitle(ListText& text, const TopicEntry& topic, std::string* title) {
  title->clear();
  if (topicLines(topic) == 0 || topic.offset >= text.size) return true;
  ListLine line;
  if (!takeLine(text, topic.offset, kTitleBytes, false, &line)) return !text.failed;
  *title = std::move(line.text);
  return true;
}

}  // namespace veldix
