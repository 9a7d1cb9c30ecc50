// veldix-show: looks topics and tables up in the list through the index the
// compiler wrote, reading only the records and lines it shows.
//
// The reader's modules, each usable on its own:
//   show/command_line.h  options, help and version
//   show/query.h         selectors in the list's notations, fitting, ranking
//   show/locate.h        finding and opening the list and the index
//   show/list_text.h     the list's lines at offsets, titles, record checks
//   show/lookup.h        topic and table lookups
//   show/listing.h       --topics, --tables, --search
//   show/check.h         --check
//   show/site_input.h    --html: the site (show/site.h) fed from the above
//   show/pager.h         standard output and the pager
// and beside them index/reader.h (the index read back) and
// platform/display.h (how list text and names are shown).
#ifndef VELDIX_SHOW_SHOW_H_
#define VELDIX_SHOW_SHOW_H_

#include <string>
#include <vector>

#include "platform/files.h"
#include "reader/command_line.h"
#include "reader/text_sink.h"

namespace veldix {

struct ShowEnvironment {
  const char* listVariable = nullptr;  // $VELDIX_LIST; null when unset
};

// Runs one command line (without the program name). Text meant for
// standard output goes to `out`, messages are appended to *err; neither
// holds a raw control byte but '\n'. Status: kShowOk, kShowFailed or
// kShowUsage.
int runShow(const std::vector<std::string>& args, FileSystem& files,
            const ShowEnvironment& environment, TextSink& out, std::string* err);

}  // namespace veldix

#endif  // VELDIX_SHOW_SHOW_H_
