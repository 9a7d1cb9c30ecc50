/*
 * Turns the argument words into an Options in two stages. A getopt_long loop first fills the
 * fields and notes the first problem without stopping, so that a later help or version request can
 * still win. Once the words are all read, the combination is checked: exactly one action, and the
 * modifiers --json, --brief and --exact only beside actions they suit. The small helpers ahead of
 * the parser turn getopt's codes and words back into option names for the messages.
 */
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

// These codes start at 256, above any value of a single byte, so a long option without a short
// form can never be taken for a letter in the parser's switch. optionName relies on the same
// boundary.
enum LongOnly {
  kTopics = 256,
  kTables,
  kJson,
  kCheck,
  kBrief,
  kExact,
  kSearch,
  kGrep,
  kHtml,
  kVersion,
};

// The third member is null throughout, which makes getopt_long return the fourth as its result. An
// entry that gives a letter there, such as "list" with 'l', therefore shares the case of the short
// option. The all-null last entry ends the table for getopt, and loops over the table must skip it
// by its null name.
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
    {"grep", required_argument, nullptr, kGrep},
    {"html", required_argument, nullptr, kHtml},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// ':' first: a missing value comes back as ':', not as '?'.
constexpr char kShortOptions[] = ":hl:i:t:";

// An option by its code, for messages.
std::string optionName(int code) {
  // Only codes above 255 are looked up; a code that is a letter is named by its short form, so a
  // repeated --table is reported as "-t".
  for (const struct option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code && code > 255)
      return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(code);
}

// The option getopt stopped at, as the user wrote it.
std::string givenOption(int optopt, const char* word) {
  // A long option is told by its two dashes and cut at '=', so "--lst=a" is named "--lst". optopt
  // can't serve here: getopt leaves it 0 for a long option it doesn't know, and for a known one it
  // may hold a code of 256 or more.
  if (word != nullptr && word[0] == '-' && word[1] == '-') {
    std::string_view text = word;
    return std::string(text.substr(0, text.find('=')));
  }
  // For a short option optopt is the letter itself, which picks the q out of a bundle such as
  // "-hq".
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return word != nullptr ? std::string(word) : std::string("?");
}

// The long options a word abbreviates, when it is no option's whole name:
// more than one makes it ambiguous.
std::vector<std::string> longOptionsFor(std::string_view given) {
  std::vector<std::string> found;
  if (!given.starts_with("--")) return found;
  std::string_view prefix = given.substr(2);
  for (const struct option& o : kLongOptions) {
    if (o.name == nullptr) continue;
    std::string_view name = o.name;
    // A whole name is no abbreviation even when it begins another one: "--table" gives an empty
    // result although "--tables" starts with it, while "--ta" gives both.
    if (name == prefix) return {};
    if (name.starts_with(prefix)) found.push_back(std::string("--") + o.name);
  }
  return found;
}

}  // namespace

// Nothing here is derived from kLongOptions or the exit codes, so a new option or a changed
// default needs its line edited by hand. The statuses 0, 1 and 2 are kShowOk, kShowFailed and
// kShowUsage.
const char kShowUsageText[] =
    "usage: veldix-show [OPTION...] SELECTOR [REG=VALUE...]\n"
    "       veldix-show [OPTION...] -t N\n"
    "       veldix-show [OPTION...] --topics | --tables | --search=TEXT | --grep=TEXT\n"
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
    "  AX=4402h\"DOS 2+\"       a SeeAlso item as the list writes it: the quoted\n"
    "                        name narrows to the topics whose title holds it\n"
    "Topics that name more of the registers asked come first, then those that\n"
    "name fewer others, then the list's order.\n"
    "\n"
    "  -t, --table=N      table N (decimal; #0016, 0016 and 16 are the same)\n"
    "      --brief        one line a topic: selector and title (with a lookup,\n"
    "                     --search or --grep); with --topics the selectors alone\n"
    "      --exact        only topics that name exactly the registers asked\n"
    "      --topics       every topic, one a line: selector and title\n"
    "      --tables       every table record, one a line\n"
    "      --search=TEXT  the topics whose title holds TEXT, in any case\n"
    "      --grep=TEXT    the topics, tables and notes whose text holds every\n"
    "                     word of TEXT, in any case, with the first line that\n"
    "                     holds one\n"
    "      --json         any answer but --check's as a JSON array\n"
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
  // getopt_long takes pointers to writable strings and reorders them, so it works on copies
  // instead of the caller's words. argv points into these strings: copies must not grow once the
  // pointers are taken. The program name fills place 0, which getopt skips.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.push_back("veldix-show");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string problem;  // the first one
  // Later problems are dropped, since the message should name the first one; parsing goes on
  // regardless.
  auto note = [&](std::string text) {
    if (problem.empty()) problem = std::move(text);
  };
  bool helpOrVersion = false;
  // The first request shuts out the second: "--version --help" sets only version.
  auto ask = [&](bool* wanted) {
    if (!helpOrVersion) *wanted = true;
    helpOrVersion = true;
  };
  auto value = [&](int code, std::string* field) {
    // An empty value, as in "--list=", counts as missing. The Options fields need this, because an
    // empty list or index means that the option wasn't given.
    if (*optarg == '\0') note("option " + optionName(code) + " needs a value");
    *field = optarg;
  };
  // An option that takes a value and may be given only once.
  auto once = [&](int code, bool* given, std::string* field) {
    // Options that go through value alone, -l and -i, may be repeated, and the last one stands.
    if (*given) note("give " + optionName(code) + " once");
    value(code, field);
    *given = true;
  };
  // getopt keeps its place in globals: 0 starts it afresh (and lets it
  // read GNU's permutation rules again), opterr 0 keeps its own messages.
  optind = 0;
  opterr = 0;
  int code;
  // The count leaves out the null pointer at the end of argv.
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
      case kGrep:
        once(code, &options->grepGiven, &options->grep);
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
        // When a value is missing, getopt has already moved past the option, so the word before
        // optind is the one to name.
        note("option " + shownName(givenOption(optopt, argv[optind - 1])) +
             " needs a value");
        break;
      default:
        // "-?" asks for help, as a DOS user types it.
        if (optopt == '?') {
          ask(&options->help);
          break;
        }
        {
          std::string given = givenOption(optopt, argv[optind - 1]);
          std::vector<std::string> candidates = longOptionsFor(given);
          // Two or more candidates mean that getopt refused the word as an unclear abbreviation:
          // "--ta" is reported with --table and --tables. With fewer, the word is reported as
          // unknown.
          if (candidates.size() > 1) {
            std::string names;
            for (const std::string& name : candidates)
              names += (names.empty() ? "" : ", ") + name;
            note("option " + shownName(given) + " is ambiguous: " + names);
            break;
          }
          note("unknown option " + shownName(given));
        }
        break;
    }
  }
  // getopt has moved the options to the front, so what remains from optind on is the selector's
  // words, even those typed before an option. The null at the end is left out.
  for (int i = optind; i < static_cast<int>(argv.size()) - 1; ++i) {
    options->words.push_back(argv[i]);
  }
  // This comes before the problem and the action checks, so "--help --bogus" succeeds and
  // "--version" needs no action. The caller has to look at help and version first, as the other
  // fields are unchecked in that case.
  if (helpOrVersion) return -1;
  if (!problem.empty()) return usageError(problem, err);

  // Words after --search or --grep are their TEXT cut by the shell.
  const char* textOption = options->searchGiven ? "--search" : "--grep";
  // This is tested before the actions are counted; otherwise "--grep disk reset" would be seen as
  // both a grep and a selector and get the less helpful message. Here the answer suggests --grep
  // 'disk reset'.
  if ((options->searchGiven || options->grepGiven) && !options->words.empty()) {
    std::string words = options->searchGiven ? options->search : options->grep;
    for (const std::string& word : options->words) words += " " + word;
    return usageError(std::string(textOption) +
                          " takes one TEXT: quote the words, as in " + textOption + " '" +
                          shownName(words) + "'",
                      err);
  }
  bool selector = !options->words.empty();
  // Each kind of answer adds one, but --topics and --tables share a single place because they may
  // be given together. "21/44 --check" makes 2 and is refused below.
  int actions = (selector ? 1 : 0) + (options->tableGiven ? 1 : 0) +
                (options->topics || options->tables ? 1 : 0) + (options->check ? 1 : 0) +
                (options->searchGiven ? 1 : 0) + (options->grepGiven ? 1 : 0) +
                (options->htmlGiven ? 1 : 0);
  if (actions == 0) {
    return usageError(
        "give a selector, -t N, --topics, --tables, --search, --grep, --check or --html",
        err);
  }
  if (actions > 1) {
    return usageError(
        "give only one of a selector, -t N, --topics/--tables, --search, --grep, --check "
        "and --html",
        err);
  }
  if (options->json && (options->check || options->htmlGiven)) {
    return usageError(
        "--json goes with a selector, -t N, --topics, --tables, --search or --grep", err);
  }
  // --tables alone has no brief form, but together with --topics it passes here.
  if (options->brief &&
      !(selector || options->searchGiven || options->grepGiven || options->topics)) {
    return usageError("--brief goes with a selector, --topics, --search or --grep", err);
  }
  // From here on exactly one action is set, so a selector rules out all the others.
  if (options->exact && !selector) return usageError("--exact goes with a selector", err);
  return -1;
}

}  // namespace veldix
