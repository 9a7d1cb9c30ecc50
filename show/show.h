// veldix-show: looks topics and tables up in the list through the index the
// compiler wrote, reading only the records and lines it shows.
#ifndef VELDIX_SHOW_SHOW_H_
#define VELDIX_SHOW_SHOW_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace veldix {

constexpr int kShowOk = 0;
constexpr int kShowFailed = 1;  // nothing found, or files that do not fit
constexpr int kShowUsage = 2;

// Runs one command line (without the program name). Everything meant for
// standard output is appended to *out, messages to *err; nothing in either
// holds a raw control byte but '\n'. `platform` is used only to find the
// list and the index by their DOS names; both are then read directly.
// On a failure *out is left empty, so that no half answer is shown.
int runShow(const std::vector<std::string>& args, FileSystem& platform,
            std::string* out, std::string* err);

// Appends one line of the list as UTF-8: code page 437 glyphs for every
// byte, control bytes included, and tabs as blanks to the next 8-column stop.
void appendListLine(std::string* out, std::string_view line);

}  // namespace veldix

#endif  // VELDIX_SHOW_SHOW_H_
