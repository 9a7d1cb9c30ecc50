#include "reader/command_line.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

#include "text/display.h"

#ifndef VELDIX_VERSION
#define VELDIX_VERSION "0"
#endif

namespace veldix {
namespace {

enum LongOnly {
  kTopics = 256,
  kTables,
  kJson,
  kCheck,
  kBrief,
  kExact,
  kSearch,
  kHtml,
  kVersion,
};

const struct option kLongOptions[] = {
    {"list", required_argument, nullptr, 'l'},
    {"index", required_argument, nullptr, 'i'},
    {"table", required_argument, nullptr, 't'},
    {"topics", no_argument, nullptr, kTopics},
    {"tables", no_argument, nullptr, kTables},
    {"json", no_argument, nullptr, kJson},
    {"check", no_argument, nullptr, kCheck},
    {"brief", no_argument, nullptr, kBrief},
    {"exact", no_argument, nullptr, kExact},
    {"search", required_argument, nullptr, kSearch},
    {"html", required_argument, nullptr, kHtml},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// ':' first: a missing value comes back as ':', not as '?'.
constexpr char kShortOptions[] = ":hl:i:t:";

// An option by its code, for messages.
std::string optionName(int code) {
  for (const struct option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code && code > 255)
      return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(code);
}

// The option getopt stopped at, as the user wrote it.
std::string givenOption(int optopt, const char* word) {
  if (word != nullptr && word[0] == '-' && word[1] == '-') {
    std::string_view text = word;
    return std::string(text.substr(0, text.find('=')));
  }
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return word != nullptr ? std::string(word) : std::string("?");
}

}  // namespace

const char kShowUsageText[] =
    "usage: veldix-show [OPTION...] SELECTOR [REG=VALUE...]\n"
    "       veldix-show [OPTION...] -t N\n"
    "       veldix-show [OPTION...] --topics | --tables | --search=TEXT\n"
    "       veldix-show [OPTION...] --check\n"
    "       veldix-show [OPTION...] --html DIR\n"
    "\n"
    "Shows topics and tables of the interrupt list through the index that\n"
    "veldix wrote.\n"
    "\n"
    "Selectors are hexadecimal, as the list writes them (a trailing h or a\n"
    "leading 0x is allowed):\n"
    "  21  21/44  21/44/01   INT, AH and AL\n"
    "  2144  214401          a separator's digits: INT, AH and AL\n"
    "  INT 21/AX=4401h       the list's own notation\n"
    "  REG=VALUE             one more register: AH AL BH BL CH CL DH DL, AX BX\n"
    "                        CX DX (both halves) or SI DI; alone, for any INT\n"
    "Topics that name more of the registers asked come first, then those that\n"
    "name fewer others, then the list's order.\n"
    "\n"
    "  -t, --table=N      table N (decimal; #0016, 0016 and 16 are the same)\n"
    "      --brief        a lookup's topics one a line: selector and title\n"
    "                     (with --topics: each topic's selector alone)\n"
    "      --exact        only topics that name exactly the registers asked\n"
    "      --topics       every topic, one a line: selector and title\n"
    "      --tables       every table record, one a line\n"
    "      --search=TEXT  the topics whose title holds TEXT, in any case\n"
    "      --json         --topics, --tables or --search as a JSON array\n"
    "      --check        checks that the index belongs to the list\n"
    "      --html=DIR     writes a static, cross-linked site of the whole list\n"
    "                     into DIR (a new or empty folder, or an earlier site)\n"
    "  -l, --list=LIST    the list (default $VELDIX_LIST, else interrupt.lst)\n"
    "  -i, --index=INDEX  the index (default interrupt.idx or interrup.idx in\n"
    "                     any case: beside the list, else here)\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Exit status: 0 found (or written), 1 not found, files that do not fit or a\n"
    "site not written, 2 usage.\n";

std::string showVersionText() {
  return std::string("veldix-show ") + VELDIX_VERSION + "\n";
}

int usageError(const std::string& problem, std::string* err) {
  *err += "veldix-show: " + problem + "\n";
  *err += "Try 'veldix-show --help'.\n";
  return kShowUsage;
}

int parseCommandLine(const std::vector<std::string>& args, Options* options,
                     std::string* err) {
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.push_back("veldix-show");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string problem;  // the first one
  auto note = [&](std::string text) {
    if (problem.empty()) problem = std::move(text);
  };
  bool helpOrVersion = false;
  auto ask = [&](bool* wanted) {
    if (!helpOrVersion) *wanted = true;
    helpOrVersion = true;
  };
  auto value = [&](int code, std::string* field) {
    if (*optarg == '\0') note("option " + optionName(code) + " needs a value");
    *field = optarg;
  };
  // An option that takes a value and may be given only once.
  auto once = [&](int code, bool* given, std::string* field) {
    if (*given) note("give " + optionName(code) + " once");
    value(code, field);
    *given = true;
  };
  // getopt keeps its place in globals: 0 starts it afresh (and lets it
  // read GNU's permutation rules again), opterr 0 keeps its own messages.
  optind = 0;
  opterr = 0;
  int code;
  while ((code = getopt_long(static_cast<int>(argv.size()) - 1, argv.data(),
                             kShortOptions, kLongOptions, nullptr)) != -1) {
    switch (code) {
      case 'h':
        ask(&options->help);
        break;
      case kVersion:
        ask(&options->version);
        break;
      case 'l':
        value(code, &options->list);
        break;
      case 'i':
        value(code, &options->index);
        break;
      case 't':
        once(code, &options->tableGiven, &options->table);
        break;
      case kSearch:
        once(code, &options->searchGiven, &options->search);
        break;
      case kHtml:
        once(code, &options->htmlGiven, &options->html);
        break;
      case kTopics:
        options->topics = true;
        break;
      case kTables:
        options->tables = true;
        break;
      case kJson:
        options->json = true;
        break;
      case kCheck:
        options->check = true;
        break;
      case kBrief:
        options->brief = true;
        break;
      case kExact:
        options->exact = true;
        break;
      case ':':
        note("option " + shownName(givenOption(optopt, argv[optind - 1])) +
             " needs a value");
        break;
      default:
        // "-?" asks for help, as a DOS user types it.
        if (optopt == '?') {
          ask(&options->help);
          break;
        }
        note("unknown option " + shownName(givenOption(optopt, argv[optind - 1])));
        break;
    }
  }
  for (int i = optind; i < static_cast<int>(argv.size()) - 1; ++i) {
    options->words.push_back(argv[i]);
  }
  if (helpOrVersion) return -1;
  if (!problem.empty()) return usageError(problem, err);

  bool selector = !options->words.empty();
  int actions = (selector ? 1 : 0) + (options->tableGiven ? 1 : 0) +
                (options->topics || options->tables ? 1 : 0) + (options->check ? 1 : 0) +
                (options->searchGiven ? 1 : 0) + (options->htmlGiven ? 1 : 0);
  if (actions == 0) {
    return usageError(
        "give a selector, -t N, --topics, --tables, --search, --check or --html", err);
  }
  if (actions > 1) {
    return usageError(
        "give only one of a selector, -t N, --topics/--tables, --search, --check and "
        "--html",
        err);
  }
  if (options->json && !(options->topics || options->tables || options->searchGiven)) {
    return usageError("--json goes with --topics, --tables or --search", err);
  }
  if (options->brief && !selector && !options->topics) {
    return usageError("--brief goes with a selector or --topics", err);
  }
  if (options->brief && options->json) {
    return usageError("--brief and --json do not go together", err);
  }
  if (options->exact && !selector) {
    return usageError("--exact goes with a selector", err);
  }
  return -1;
}

}  // namespace veldix
