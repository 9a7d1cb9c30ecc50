// Standard output for veldix-show: straight out, or through $PAGER when it
// goes to a terminal and is longer than the screen, as git and man do.
#ifndef VELDIX_SHOW_PAGER_H_
#define VELDIX_SHOW_PAGER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace veldix {

// The pager to run for the value of $PAGER (null when unset); empty for
// none. Unset means less; empty and "cat" mean none.
std::string pagerCommand(const char* pagerVariable);

// Rows `text` takes on a terminal `columns` wide, long lines wrapping; each
// code point is taken as one column.
size_t screenRows(std::string_view text, size_t columns);

// Writes `text` to standard output, paging when that is a terminal too
// small for it. False when the text could not be written.
bool writeStandardOutput(const std::string& text);

}  // namespace veldix

#endif  // VELDIX_SHOW_PAGER_H_
