// Framing: where the lines of the list start and end, by the 90-byte window
// rule, and which of them can change the scan's state. A pure function of
// the bytes: no console, heap or platform, so that slices of the list can
// be framed on several threads at once and recognized afterwards in order.
#ifndef VELDIX_SCAN_FRAMING_H_
#define VELDIX_SCAN_FRAMING_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/line_rules.h"

namespace veldix {

constexpr size_t kWindowBytes = kLineWindowBytes;
// A position that is not known to the framing (the line before the first
// of a slice framed on its own), and the position before the first line.
constexpr int64_t kUnknownPos = -2;
constexpr int64_t kNoLine = -1;
constexpr uint32_t kNotRead = UINT32_MAX;

// Bytes of the list: those at file offsets [base, base + length).
struct ListBytes {
  const char* data = nullptr;
  int64_t base = 0;
  int64_t length = 0;
  int64_t fileSize = 0;
};

enum class LineKind : uint8_t {
  kPoll,       // comes before the first line that starts in a new stretch of
               // pollBytes: where the scan polls for Ctrl-C and draws frames
  kEmpty,      // closes an open table; only those after which one may be open
  kSeparator,  // eight hyphens first
  kMarker,     // holds "(Table " and is no separator
};

// A line that matters to recognition; every other line only counts.
struct LineEvent {
  LineKind kind;
  uint8_t length;   // of the line, at most 89
  uint8_t marker;   // where "(Table " starts in a marker line
  uint32_t line;    // 0-based, from the first line framed
  int64_t pos;      // where the line starts
  int64_t prevPos;  // where the line before it starts (kUnknownPos, kNoLine)
  // What the thread that framed the line read of it, so that the scan need
  // not touch the line: a marker's table number, or a separator's place in
  // the slice's separators read ahead; kNotRead when the scan reads it.
  uint32_t value = kNotRead;
};

enum class FramingEnd : uint8_t {
  kUntil,       // the next line starts at or past `until`
  kEndOfList,   // the next line would start at or past the list's size
  kLineLimit,   // as many lines as asked for were framed
  kTooLong,     // the line at nextPos has no carriage return in its window
  kNeedsBytes,  // the window of the line at nextPos is not all in the bytes
};

struct FramedLines {
  std::vector<LineEvent> events;
  uint32_t lines = 0;
  int64_t lastPos = kNoLine;  // where the last line framed starts
  int64_t nextPos = 0;        // where the line after it starts
  FramingEnd end = FramingEnd::kUntil;
};

// Whether the line at `pos`, after the one at `prevPos`, is the first of a
// stretch of 2^pollShift bytes: the scan polls before it.
inline bool crossesPollPoint(int64_t prevPos, int64_t pos, int pollShift) {
  return (pos >> pollShift) != (prevPos >> pollShift);
}

struct FramingRange {
  int64_t from = 0;           // a line start
  int64_t prevPos = kNoLine;  // the start of the line before `from`
  int64_t until = 0;          // frame the lines that start before it
  uint32_t lineLimit = UINT32_MAX;
  // A power of two: a kPoll event comes before each line that starts in
  // another stretch of this many bytes than the line before it.
  uint64_t pollBytes = 1 << 16;
};

// Frames the lines from range.from on. For each line at p: the window is
// the bytes [p, p + 90) cut at the list's end; a short window's last byte
// stands for the terminator; the line ends at the first carriage return in
// the window and the next starts two bytes past it (the byte after the
// carriage return is skipped whatever it is). Events are appended to `out`,
// which is cleared first.
void frameLines(const ListBytes& bytes, const FramingRange& range, FramedLines* out);

// The first line start at or after `at` that every framing of the list
// passes through, whatever line it started from: two bytes past the first
// carriage return at or after `at` whose byte before is no carriage return.
// kNoLine when there is none in [at, end) of the bytes. Needs the byte
// before `at` when there is one.
int64_t firstSureLineStart(const ListBytes& bytes, int64_t at, int64_t end);

}  // namespace veldix

#endif  // VELDIX_SCAN_FRAMING_H_
