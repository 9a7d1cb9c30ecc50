// The list's text as a reader needs it, without reading the list whole:
// bytes at any offset through one buffer, lines framed as the compiler
// frames them, the line before an offset, a topic's title line, and the
// checks that tie a record to the list.
//
// Framing: a line ends at a carriage return, and the byte after it is
// skipped whatever it is. A last line without one ends at the end of the
// file, and the line after it starts one byte past the end.
#ifndef VELDIX_READER_LIST_TEXT_H_
#define VELDIX_READER_LIST_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "index/format.h"
#include "platform/files.h"
#include "text/line_rules.h"

namespace veldix {

constexpr size_t kListChunk = 64 * 1024;

struct ListText {
  std::unique_ptr<ReadFile> file;
  int64_t size = 0;
  std::string buffer;  // bytes of the file from bufferStart
  int64_t bufferStart = 0;
  bool failed = false;  // a read failed, or the file ended before its size
  std::string failure;  // why, for "cannot read list NAME: ..."
};

void attachList(ListText* text, std::unique_ptr<ReadFile> file, int64_t size);

// The bytes [offset, offset + n) of the file, clipped to its end; n at most
// kListChunk. Shorter than that only after a failure (text.failed).
std::string_view bytesAt(ListText& text, int64_t offset, size_t n);

// At least one byte from `offset` on, as many as the buffer holds; empty at
// the end of the file or after a failure.
std::string_view bytesFrom(ListText& text, int64_t offset);

struct ListLine {
  int64_t start = 0;
  int64_t next = 0;  // where the line after it starts
  std::string text;  // without the line end, at most the bytes asked for
};

// The line that starts at `start`, keeping at most `keep` bytes of its
// text; false at or past the end of the file, or on a failure.
bool readLine(ListText& text, int64_t start, size_t keep, ListLine* line);

// The separator line above a topic's text that starts at `offset`, found
// in the 91 bytes before it: the longest line the compiler reads, its
// carriage return and the skipped byte (a line that begins before them
// cannot be one the compiler read, so the first of them is taken as its
// start). False when the line before it is not a separator line that
// opens a topic, or on a failure.
bool separatorBefore(ListText& text, int64_t offset, std::string* separator);

// Whether a line starts at `offset` (the start of the list, or right after
// a line), as a table's first line must.
bool startsLine(ListText& text, int64_t offset);

// Whether a topic's counted lines may end at `at`: where a separator line
// starts, or at the list's last line, which the compiler does not count
// for the topic still open at the end; a topic that counts no line
// (0xFFFF, its separator the list's last line) ends past the end.
bool topicMayEndAt(ListText& text, int64_t at, bool noLinesCounted);

struct CopiedLines {
  uint32_t lines = 0;
  int64_t next = 0;          // where the line after the last one copied starts
  bool atSeparator = false;  // stopped at a separator line
  bool atEnd = false;        // the list ended first
};

// Receives a line's text a piece at a time (a long line comes in several),
// `endsLine` on its last piece.
using LinePiece = std::function<void(std::string_view piece, bool endsLine)>;

// Copies up to `count` lines from `start`, stopping early at a separator
// line when `stopAtSeparator` (a topic's text never holds one). False on a
// failure.
bool copyLines(ListText& text, int64_t start, uint32_t count, bool stopAtSeparator,
               const LinePiece& emit, CopiedLines* copied);

// copyLines for a receiver known where it is called, which a long run of
// lines calls without an indirection.
template <typename Emit>
bool copyLinesTo(ListText& text, int64_t start, uint32_t count, bool stopAtSeparator,
                 Emit&& emit, CopiedLines* copied) {
  *copied = CopiedLines();
  int64_t pos = start;
  while (copied->lines < count) {
    if (pos >= text.size) {
      copied->atEnd = true;
      break;
    }
    if (stopAtSeparator) {
      std::string_view head = bytesAt(text, pos, kSeparatorStart.size());
      if (text.failed) return false;
      if (isSeparatorLine(head)) {
        copied->atSeparator = true;
        break;
      }
    }
    while (true) {
      std::string_view bytes = bytesFrom(text, pos);
      if (bytes.empty()) return false;
      const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
      if (cr) {
        size_t n = static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
        emit(bytes.substr(0, n), true);
        pos += static_cast<int64_t>(n) + 2;
        break;
      }
      pos += static_cast<int64_t>(bytes.size());
      bool last = pos >= text.size;
      emit(bytes, last);
      if (last) {
        pos = text.size + 1;
        break;
      }
    }
    ++copied->lines;
  }
  copied->next = pos;
  return true;
}

// A topic's title: its first line as it stands in the list, at most
// kTitleBytes of it; empty for a topic without lines. False on a failure.
constexpr size_t kTitleBytes = 255;
bool topicTitle(ListText& text, const TopicEntry& topic, std::string* title);

}  // namespace veldix

#endif  // VELDIX_READER_LIST_TEXT_H_
