// veldix-show's command line: the options, read the GNU way (getopt_long:
// long forms with "=", bundled short ones, "--" ending the options), and
// the help and version texts.
#ifndef VELDIX_READER_COMMAND_LINE_H_
#define VELDIX_READER_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace veldix {

constexpr int kShowOk = 0;
constexpr int kShowFailed = 1;  // nothing found, or files that do not fit
constexpr int kShowUsage = 2;

struct Options {
  bool help = false;
  bool version = false;
  std::string list;   // -l, empty when not given
  std::string index;  // -i, empty when not given
  bool tableGiven = false;
  std::string table;  // -t N as given
  bool topics = false;
  bool tables = false;
  bool json = false;
  bool check = false;
  bool htmlGiven = false;
  std::string html;  // --html DIR
  bool brief = false;
  bool exact = false;
  bool searchGiven = false;
  std::string search;
  bool grepGiven = false;
  std::string grep;                // --grep TEXT
  std::vector<std::string> words;  // the selector's words
};

// Reads the command line (without the program name). -1 when it is fine,
// else kShowUsage with the message in *err. --help and --version win
// wherever they stand, over any other problem: the first of them is taken.
int parseCommandLine(const std::vector<std::string>& args, Options* options,
                     std::string* err);

extern const char kShowUsageText[];
std::string showVersionText();

// "veldix-show: PROBLEM" and the hint to --help; returns kShowUsage.
int usageError(const std::string& problem, std::string* err);

}  // namespace veldix

#endif  // VELDIX_READER_COMMAND_LINE_H_
