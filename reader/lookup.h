// Lookups: the topics that fit a selector, best first, each under its
// separator line (or one a line with --brief), and a table by its number.
// Only the records and the lines shown are read; output is streamed.
#ifndef VELDIX_READER_LOOKUP_H_
#define VELDIX_READER_LOOKUP_H_

#include <string>

#include "platform/files.h"
#include "reader/command_line.h"
#include "reader/locate.h"
#include "reader/text_sink.h"

namespace veldix {

int showTopics(FileSystem& files, const FileChoice& choice, const Options& options,
               TextSink& out, std::string* err);
int showTable(FileSystem& files, const FileChoice& choice, const Options& options,
              TextSink& out, std::string* err);

}  // namespace veldix

#endif  // VELDIX_READER_LOOKUP_H_
