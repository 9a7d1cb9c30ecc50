#ifndef VELDIX_SCAN_TABLE_H_
#define VELDIX_SCAN_TABLE_H_

#include "scan/scan.h"

namespace veldix {

// A line that holds "(Table ": opens a table at this line when the marker
// opens it, else at the line before (the marker ends a column header).
void recognizeTableMarker(Run& run, ScanState& state);

}  // namespace veldix

#endif  // VELDIX_SCAN_TABLE_H_
