#ifndef VELDIX_SCAN_TOPIC_H_
#define VELDIX_SCAN_TOPIC_H_

#include <cstdint>
#include <string_view>

#include "scan/scan.h"

namespace veldix {

// A line that starts with eight hyphens: closes the open topic and table
// and, unless its ninth character is "!", opens a topic whose text starts
// at `readPos`.
void recognizeSeparator(Run& run, ScanState& state, std::string_view line,
                        int64_t readPos);

// Takes two characters off the front of state.line as a hexadecimal pair.
// Fails, leaving lastHexValue, when the pair holds a hyphen.
bool takeHexPair(ScanState& state);

}  // namespace veldix

#endif  // VELDIX_SCAN_TOPIC_H_
