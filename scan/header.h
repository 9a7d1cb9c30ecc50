#ifndef VELDIX_SCAN_HEADER_H_
#define VELDIX_SCAN_HEADER_H_

#include <cstdint>
#include <string>

#include "run/run.h"

namespace veldix {

// The pre-pass over the head of the list, read as text: checks the title,
// shows the first two lines, reads the announced counts of entries and
// tables and warns when they may not fit in memory. May end the run at
// one of its two prompts. `size` is the list's size as its status gives
// it: a list whose reads give more bytes or fewer is an error.
void checkListHeader(Run& run, ReadFile& textFile, int64_t size,
                     const std::string& listName);

// Tab expansion of the title line for display.
void expandTabs(std::string& line);

}  // namespace veldix

#endif  // VELDIX_SCAN_HEADER_H_
