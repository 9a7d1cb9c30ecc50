/*
 * Maps 1-based positions onto std::string's 0-based offsets. A search that finds nothing gives 0,
 * which taking and deleting treat as nothing to do, so its result can be passed on as a count or
 * position unchecked.
 */
#include "scan/line.h"

#include <algorithm>

namespace veldix {

int findText(std::string_view line, std::string_view text) {
  size_t at = line.find(text);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string takeText(std::string_view line, int position, int count) {
  int length = static_cast<int>(line.size());
  if (count <= 0 || position < 1 || position > length) return "";
  // In a 10-character line, position 8 with count 5 takes min(5, 3), the last three.
  return std::string(line.substr(position - 1, std::min(count, length - position + 1)));
}

void deleteText(std::string& line, int position, int count) {
  int length = static_cast<int>(line.size());
  if (count <= 0 || position < 1 || position > length) return;
  line.erase(position - 1, std::min(count, length - position + 1));
}

void insertText(std::string& line, std::string_view text, int position) {
  int length = static_cast<int>(line.size());
  position = std::clamp(position, 1, length + 1);
  line.insert(position - 1, text);
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
}

}  // namespace veldix
