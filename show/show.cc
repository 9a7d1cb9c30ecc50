/*
 * Carries out one command line: parses it, answers help and version at once, and otherwise hands
 * the file choice to the first mode that is set, in a fixed order, with topic lookup when no other
 * is.
 */
#include "show/show.h"

#include "reader/check.h"
#include "reader/grep.h"
#include "reader/listing.h"
#include "reader/locate.h"
#include "reader/lookup.h"
#include "site/site_input.h"

namespace veldix {

int runShow(const std::vector<std::string>& args, FileSystem& files,
            const ShowEnvironment& environment, TextSink& out, std::string* err) {
  Options options;
  int status = parseCommandLine(args, &options, err);
  // Zero or more is a final status; a negative one means the options are ready to be acted on.
  if (status >= 0) return status;
  if (options.help) {
    out.write(kShowUsageText);
    return kShowOk;
  }
  if (options.version) {
    out.write(showVersionText());
    return kShowOk;
  }
  FileChoice choice;
  choice.listOption = options.list;
  choice.indexOption = options.index;
  choice.listVariable = environment.listVariable;
  // When several modes are set, the earliest test wins.
  if (options.check) return checkIndex(files, choice, out, err);
  if (options.htmlGiven) return writeHtml(files, choice, options.html, err);
  if (options.topics || options.tables)
    return listRecords(files, choice, options, out, err);
  if (options.searchGiven) return searchTitles(files, choice, options, out, err);
  if (options.grepGiven) return grepText(files, choice, options, out, err);
  if (options.tableGiven) return showTable(files, choice, options, out, err);
  return showTopics(files, choice, options, out, err);
}

}  // namespace veldix
