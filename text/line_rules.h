// The rules by which a line of the list is a separator or holds a table
// marker, and how long a line may be: one definition for the scan, topic
// and table recognition and the reader.
#ifndef VELDIX_TEXT_LINE_RULES_H_
#define VELDIX_TEXT_LINE_RULES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace veldix {

// A separator line starts with eight hyphens; it opens a topic unless its
// ninth character is "!".
constexpr std::string_view kSeparatorStart = "--------";
constexpr size_t kNoTopicMarkAt = 8;
constexpr char kNoTopicMark = '!';

// A table is announced by this text anywhere in a line.
constexpr std::string_view kTableMarker = "(Table ";

// A line and its carriage return are read through a window of this many
// bytes; a longer line is "line too long". So the longest line has 89
// bytes, and with its carriage return and the byte skipped after it, a
// line takes at most 91 bytes of the file.
constexpr size_t kLineWindowBytes = 90;
constexpr size_t kLongestLine = kLineWindowBytes - 1;
constexpr size_t kLongestFramedLine = kLongestLine + 2;

// A line ends at the first carriage return of its window, and the byte
// after the return is skipped whatever it is: the next line starts two
// bytes past the return.
inline int64_t lineAfterReturn(int64_t returnAt) { return returnAt + 2; }
inline int64_t returnBefore(int64_t lineStart) { return lineStart - 2; }

// The bytes of a window of `got` bytes that are searched for the carriage
// return. A window cut short by the list's end has its last byte taken as
// the terminator: a last line without a line end loses its last byte, and
// the line after it starts one byte past the list's end.
inline size_t windowSearched(size_t got) {
  return got < kLineWindowBytes ? got - 1 : got;
}

// Where the line after the last one starts when that line has no line end:
// its last byte stands for the return, so one byte past the list's end.
inline int64_t lineAfterLast(int64_t listSize) { return lineAfterReturn(listSize - 1); }

// What the scan sees of the line `text` that starts at `start` and is
// followed by a line at `next`, in a list of `listSize` bytes: all of it,
// but a last line without a line end loses its last byte.
inline std::string_view seenByScan(std::string_view text, int64_t start, int64_t next,
                                   int64_t listSize) {
  if (next == lineAfterLast(listSize) && !text.empty() &&
      start + static_cast<int64_t>(text.size()) == listSize) {
    text.remove_suffix(1);
  }
  return text;
}

inline bool isSeparatorLine(std::string_view line) {
  return line.size() >= kSeparatorStart.size() &&
         std::memcmp(line.data(), kSeparatorStart.data(), kSeparatorStart.size()) == 0;
}

inline bool opensTopic(std::string_view line) {
  return isSeparatorLine(line) &&
         !(line.size() > kNoTopicMarkAt && line[kNoTopicMarkAt] == kNoTopicMark);
}

}  // namespace veldix

#endif  // VELDIX_TEXT_LINE_RULES_H_
