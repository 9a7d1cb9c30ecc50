// String rules for a list line: 1-based positions; finding gives 0 when the
// text is absent; taking and deleting clip at the end and do nothing for a
// count of 0 or less or a position outside the line; inserting past the end
// appends; nothing grows beyond 255 characters.
#ifndef VELDIX_SCAN_LINE_H_
#define VELDIX_SCAN_LINE_H_

#include <string>
#include <string_view>

namespace veldix {

constexpr int kMaxLineLength = 255;

int findText(std::string_view line, std::string_view text);
std::string takeText(std::string_view line, int position, int count);
void deleteText(std::string& line, int position, int count);
void insertText(std::string& line, std::string_view text, int position);

}  // namespace veldix

#endif  // VELDIX_SCAN_LINE_H_
