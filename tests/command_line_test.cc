// The command line read the GNU way, usage errors, help and version.
#include "reader/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/show_support.h"

namespace veldix {
namespace {

// Feeds argument vectors to the parser and checks what it stores, what it refuses and with which
// words. The first two tests call parseCommandLine directly: it fills an Options, or returns a
// status and an error text. The last two go through showOn, because some usage errors and the
// precedence of help and version show in the outcome of a whole run.
TEST(CommandLineTest, LongFormsBundlingAndOrder) {
  struct Case {
    std::vector<std::string> args;
    // Expected values; an empty string means that the option leaves its field unset. The --grep
    // row expects an empty search, so the two texts must not share that field.
    std::string list, index, table, search;
    std::vector<std::string> words;
  };
  // Rows with --brief or --json also assert that the combination is accepted. The table value is
  // kept as typed: "#0016" arrives with its "#" and zeros, not as a number.
  const Case cases[] = {
      {{"--list=a.lst", "--index=b.idx", "21"}, "a.lst", "b.idx", "", "", {"21"}},
      {{"--list", "a.lst", "--index", "b.idx", "21"}, "a.lst", "b.idx", "", "", {"21"}},
      {{"-la.lst", "-ib.idx", "21"}, "a.lst", "b.idx", "", "", {"21"}},
      {{"-t3"}, "", "", "3", "", {}},
      {{"--table=3"}, "", "", "3", "", {}},
      {{"-t", "#0016"}, "", "", "#0016", "", {}},
      {{"--search=dos"}, "", "", "", "dos", {}},
      {{"--search=dos", "--brief", "--json"}, "", "", "", "dos", {}},
      {{"--grep=tsr", "--brief"}, "", "", "", "", {}},
      {{"21", "--json"}, "", "", "", "", {"21"}},
      {{"-t", "3", "--json"}, "", "", "3", "", {}},
      // Options after the selector, and "--" before words that look like
      // options.
      {{"21", "AL=01", "-l", "x.lst"}, "x.lst", "", "", "", {"21", "AL=01"}},
      {{"-l", "x.lst", "--", "21"}, "x.lst", "", "", "", {"21"}},
      {{"--lis=x.lst", "21"}, "x.lst", "", "", "", {"21"}},  // a unique prefix
  };
  for (const Case& c : cases) {
    // Fresh for each case, since values left from an earlier row would show up as options that
    // were not given.
    Options options;
    std::string err;
    // -1 tells the caller to carry on with the run; other results here are exit statuses.
    EXPECT_EQ(parseCommandLine(c.args, &options, &err), -1)
        << ::testing::PrintToString(c.args) << err;
    EXPECT_EQ(options.list, c.list);
    EXPECT_EQ(options.index, c.index);
    EXPECT_EQ(options.table, c.table);
    EXPECT_EQ(options.search, c.search);
    // The words keep their order, and "--" itself is not among them.
    EXPECT_EQ(options.words, c.words) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineTest, UsageErrorsAreStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An exact name beats a longer one, so --table is accepted although --tables begins with it,
  // while --ta fits both and is refused. Repeating one option asks for it once; mixing two modes
  // asks for only one of them. The escape byte in the last row must come out as a left arrow, so
  // that the message cannot send a control sequence to the terminal.
  const Case cases[] = {
      {{},
       "give a selector, -t N, --topics, --tables, --search, --grep, --check or --html"},
      {{"-x"}, "unknown option -x"},
      {{"--frob"}, "unknown option --frob"},
      {{"--frob=1"}, "unknown option --frob"},
      {{"--ta", "21"}, "option --ta is ambiguous: --table, --tables"},
      {{"--t=1"}, "option --t is ambiguous: --table, --topics, --tables"},
      {{"--grep="}, "option --grep needs a value"},
      {{"--grep=a", "--grep=b"}, "give --grep once"},
      {{"--grep=a", "--search=b"}, "give only one of"},
      {{"--grep=a", "-t", "1"}, "give only one of"},
      // Words the shell cut off TEXT.
      {{"--search", "device", "information"},
       "--search takes one TEXT: quote the words, as in --search 'device information'"},
      {{"--grep", "set", "device", "info"},
       "--grep takes one TEXT: quote the words, as in --grep 'set device info'"},
      {{"-t"}, "option -t needs a value"},
      {{"--list"}, "option --list needs a value"},
      {{"-i", ""}, "option -i needs a value"},
      {{"--search="}, "option --search needs a value"},
      {{"-t", "3", "-t", "4"}, "give -t once"},
      {{"--search=a", "--search=b"}, "give --search once"},
      {{"-t", "1", "21"}, "give only one of"},
      {{"21", "--topics"}, "give only one of"},
      {{"--topics", "--check"}, "give only one of"},
      {{"--html", "site", "21"}, "give only one of"},
      {{"--html=site", "-t", "1"}, "give only one of"},
      {{"--html", "site", "--check"}, "give only one of"},
      {{"--html", "site", "--search=x"}, "give only one of"},
      {{"--html", "site", "--topics"}, "give only one of"},
      {{"--html", "a", "--html", "b"}, "give --html once"},
      {{"--html"}, "option --html needs a value"},
      {{"--html="}, "option --html needs a value"},
      {{"--html", "site", "--json"}, "--json goes with"},
      {{"--html", "site", "--brief"},
       "--brief goes with a selector, --topics, --search or --grep"},
      {{"--json"}, "give a selector"},
      {{"--check", "--json"}, "--json goes with a selector, -t N, --topics"},
      {{"--tables", "--brief"}, "--brief goes with a selector"},
      {{"-t", "1", "--brief"}, "--brief goes with a selector"},
      {{"-t", "1", "--exact"}, "--exact goes with a selector"},
      {{"-\x1B"}, "unknown option -\xE2\x86\x90"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string err;
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(parseCommandLine(c.args, &options, &err), kShowUsage) << label;
    // The program name must stand directly before the message, but text may follow, which lets
    // rows give just the start of a long message.
    EXPECT_NE(err.find("veldix-show: " + c.message), std::string::npos) << label << err;
    EXPECT_NE(err.find("Try 'veldix-show --help'."), std::string::npos) << label;
  }
}

// Whole runs: usage errors print nothing, whatever the files.
TEST(CommandLineTest, UsageErrorsOfWholeRuns) {
  // Most of these depend on what the words mean, not on which options stand together. In the last
  // row AX=1 means 0001, which makes AH 00, and AH=2 contradicts it. AH=123 has more digits than
  // an 8-bit register can hold.
  const std::vector<std::vector<std::string>> cases = {
      {"2G"},
      {"121"},
      {"21/"},
      {"21", "22"},
      {"21", "AH=123"},
      {"-t", "x"},
      {"-t", "0"},
      {"-t", "-1"},
      {"-t", "1", "-t", "1"},
      {"21", "AX=1", "AH=2"},
  };
  // A good list and index are in place, so a failure can come only from the arguments, and a file
  // error with its own status cannot hide it.
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  for (const auto& args : cases) {
    ShowResult r = showOn(platform, args);
    EXPECT_EQ(r.status, kShowUsage) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("veldix-show: ", 0), 0u) << r.err;
  }
}

// --help and --version win wherever they stand, and need no files.
TEST(CommandLineTest, HelpAndVersionWin) {
  struct Case {
    std::vector<std::string> args;
    // True expects the help text, false the version. When both options are given the first one
    // decides, as the last rows show in both orders.
    bool help;
  };
  const Case cases[] = {
      {{"-h"}, true},
      {{"--help"}, true},
      {{"-?"}, true},
      {{"21", "--help"}, true},
      {{"--frob", "-t", "x", "-h"}, true},
      {{"-t", "--help"}, false},  // "--help" is -t's value
      {{"--version"}, false},
      {{"-t", "1", "-t", "2", "--version"}, false},
      {{"--version", "--help"}, false},
      {{"--help", "--version"}, true},
  };
  FakePlatform empty;
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    ShowResult r = showOn(empty, c.args);
    // Here -t has taken "--help" as its value, so no help is asked for, and the run ends as a
    // usage error because that is no table number.
    if (c.args == std::vector<std::string>{"-t", "--help"}) {
      EXPECT_EQ(r.status, kShowUsage) << label;
      continue;
    }
    EXPECT_EQ(r.status, kShowOk) << label << r.err;
    EXPECT_EQ(r.err, "") << label;
    if (c.help) {
      // Only the start is compared, so the rest of the help can be reworded freely.
      EXPECT_EQ(r.out.rfind("usage: veldix-show", 0), 0u) << label;
    } else {
      EXPECT_EQ(r.out, showVersionText()) << label;
    }
  }
  // The rows above compare the version output with this same function; this line ties it to a
  // fixed text, so an empty result could not pass.
  EXPECT_EQ(showVersionText().rfind("veldix-show ", 0), 0u);
  EXPECT_TRUE(safeForTerminal(kShowUsageText));
}

}  // namespace
}  // namespace veldix
