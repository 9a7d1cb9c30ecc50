#ifndef VELDIX_SCAN_HEADER_H_
#define VELDIX_SCAN_HEADER_H_

#include <string>

#include "driver/run.h"

namespace veldix {

// The pre-pass over the head of the list, read as text: checks the title,
// shows the first two lines, reads the announced counts of entries and
// tables and warns when they may not fit in memory. May end the run at
// one of its two prompts.
void checkListHeader(Run& run, ReadFile& textFile, const std::string& listName);

// Tab expansion of the title line for display.
void expandTabs(std::string& line);

}  // namespace veldix

#endif  // VELDIX_SCAN_HEADER_H_
