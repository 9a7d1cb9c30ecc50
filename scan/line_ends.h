// Where the carriage returns and table markers of the read buffer are,
// found 64 bytes at a time. The scan lists them a few kilobytes ahead, so
// that a line's end costs a load and a comparison, with no branch that
// depends on the line's length, and no line is searched for "(Table ".
#ifndef VELDIX_SCAN_LINE_ENDS_H_
#define VELDIX_SCAN_LINE_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/line_rules.h"

namespace veldix {

struct Listed {
  size_t lineEnds;
  size_t markers;
};

// Writes to `ends` the offsets of the carriage returns in buffer[from, to),
// and to `markers` those of the table markers that start there and end by
// `length`, where the buffer's bytes end. `ends` has room for
// to - from + kListSlack entries, `markers` for to - from.
using Lister = Listed (*)(const char* buffer, size_t from, size_t to, size_t length,
                          uint32_t* ends, uint32_t* markers);
constexpr size_t kListSlack = 2;

// The widest form the processor runs.
Listed listLineEnds(const char* buffer, size_t from, size_t to, size_t length,
                    uint32_t* ends, uint32_t* markers);

// Every form this build has that the processor runs, for tests.
std::vector<Lister> listers();

}  // namespace veldix

#endif  // VELDIX_SCAN_LINE_ENDS_H_
