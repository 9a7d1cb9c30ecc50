// --check: reads the list once, whole, and checks every record of the
// index against it: each topic right after the separator line that opens
// it and ending where the next separator starts, no topic of the list
// missing, each table at the start of a line and within the list, the
// header's table count, and the list not changed after the index was
// written. The first mismatch is reported.
#ifndef VELDIX_READER_CHECK_H_
#define VELDIX_READER_CHECK_H_

#include <string>

#include "platform/files.h"
#include "reader/locate.h"
#include "reader/text_sink.h"

namespace veldix {

int checkIndex(FileSystem& files, const FileChoice& choice, TextSink& out,
               std::string* err);

}  // namespace veldix

#endif  // VELDIX_READER_CHECK_H_
