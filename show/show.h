// veldix-show: looks topics and tables up in the list through the index the
// compiler wrote, reading only the records and lines it shows.
//
// The reader's modules, each usable on its own:
//   reader/command_line.h  options, help and version
//   reader/query.h         selectors in the list's notations, fitting, ranking
//   reader/locate.h        finding, opening and checking the list and the index
//   reader/list_text.h     the list's lines at offsets, titles, record checks
//   reader/lookup.h        topic and table lookups
//   reader/listing.h       --topics, --tables, --search
//   reader/grep.h          --grep
//   reader/check.h         --check
//   site/site_input.h      --html: the site (site/site.h) fed from the above
//   reader/pager.h         standard output and the pager
// and beside them index/reader.h (the index read back) and text/display.h
// (how list text and names are shown).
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
