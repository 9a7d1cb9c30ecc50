// The rules by which a line of the list is a separator or holds a table
// marker, and how long a line may be: one definition for the scan, topic
// and table recognition and the reader.
#ifndef VELDIX_TEXT_LINE_RULES_H_
#define VELDIX_TEXT_LINE_RULES_H_

#include <cstddef>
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
