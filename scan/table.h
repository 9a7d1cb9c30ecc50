#ifndef VELDIX_SCAN_TABLE_H_
#define VELDIX_SCAN_TABLE_H_

#include <cstdint>
#include <string_view>

#include "scan/scan.h"

namespace veldix {

// The number of the table whose marker starts at `marker` (0-based) in
// `line`: five digits and ")" are read whole (0 above 65535), anything else
// as the whole-number reading of the four characters after the marker, low
// 16 bits.
uint16_t tableNumberAt(std::string_view line, size_t marker);

// A line that holds "(Table ": opens table `number` at this line when the
// marker opens it, else at the line before (the marker ends a column
// header).
void recognizeTableMarker(Run& run, ScanState& state, uint16_t number, bool opensLine);

}  // namespace veldix

#endif  // VELDIX_SCAN_TABLE_H_
