// The header check: title, echo, count lines, memory estimate and prompts.
#include "scan/header.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace veldix {
namespace {

// Both warnings carry their line end because tests compare whole output with them; a changed
// wording or a missing newline breaks several tests at once.
const char kTitleWarning[] =
    "warning: probably not the interrupt list..press ENTER to continue anyway\n";
const char kMemoryWarning[] = "warning: low memory..press ENTER to continue anyway\n";

// The rows the header check shows, up to the scan's first row.
std::string headerRows(const std::string& output) {
  // If the scan never starts, find gives npos and substr returns the whole output, so a run that
  // stops in the header is compared in full.
  return output.substr(0, output.find("processing line"));
}

TEST(HeaderTest, TitleCheck) {
  struct Case {
    const char* title;
    bool warns;
  };
  // The title must begin with "Interrupt List" in exactly this case: text after it is accepted,
  // while a leading blank or a missing last letter brings the prompt.
  const Case cases[] = {
      {"Interrupt List", false}, {"Interrupt List, release 9, more text", false},
      {"INTERRUPT LIST", true},  {"interrupt list", true},
      {"Interrupt Lis", true},   {" Interrupt List", true},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    // Enter is queued in every case, so a count of 0 keys read shows that a good title asks
    // nothing, not that no key was there.
    platform.keys = {'\r'};
    Compiled out =
        compileList(dosLines({c.title, "(c)", "--------D-21"}), RunOptions(), &platform);
    EXPECT_EQ(out.status, 0) << c.title;
    EXPECT_TRUE(out.written) << c.title;
    EXPECT_EQ(out.output.starts_with(kTitleWarning), c.warns) << c.title;
    EXPECT_EQ(platform.keysRead, c.warns ? 1 : 0) << c.title;
  }
}

TEST(HeaderTest, DecliningEndsTheRunQuietly) {
  struct Case {
    std::deque<int> keys;
    bool keyboardIsTerminal;
  };
  // Anything but Enter declines, and so does having no key at all. A line feed declines here
  // because the keyboard is a terminal; from a pipe it would accept.
  const Case cases[] = {{{'x'}, false},
                        {{}, false},
                        {{0x1b, '[', 'A'}, true},
                        {{'\n'}, true},
                        {{' '}, false}};
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.keys = c.keys;
    platform.keyboardIsTerminal = c.keyboardIsTerminal;
    Compiled out =
        compileList(dosLines({"Not the list", "(c)"}), RunOptions(), &platform);
    EXPECT_EQ(out.status, 0);
    EXPECT_FALSE(out.written);
    // The comparison is exact: after a declined prompt not even the title is echoed.
    EXPECT_EQ(out.output, kTitleWarning);
  }
}

// From a pipe a line feed is Enter too, and each prompt reads one byte.
TEST(HeaderTest, PipedKeysAnswerOnePromptEach) {
  FakePlatform platform;
  // One topic at 32 bytes and two tables at 16 make 64, which is not below the 64 free, so the
  // memory prompt follows the title prompt.
  platform.capacity = 64;
  // Were the pair taken as a single Enter, the second prompt would find no key and decline, and
  // nothing would be written.
  platform.keys = {'\r', '\n'};
  Compiled out = compileList(dosLines({"List", "(c)", "(1 entries)", "(2 tables)"}),
                             RunOptions(), &platform);
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(out.written);
  EXPECT_EQ(platform.keysRead, 2);
  EXPECT_EQ(headerRows(out.output), std::string(kTitleWarning) +
                                        "List\n(c)\n\nassuming 1 topics and 2 tables\n" +
                                        kMemoryWarning);
}

// Unlike declining, which ends with status 0, a break gives status 255 and a ^C row after the
// prompt; neither writes anything.
TEST(HeaderTest, BreakAtThePrompt) {
  FakePlatform platform;
  platform.keys = {kBreakKey};
  Compiled out = compileList(dosLines({"List"}), RunOptions(), &platform);
  EXPECT_EQ(out.status, 255);
  EXPECT_EQ(out.output, std::string(kTitleWarning) + "^C\n");
  EXPECT_FALSE(out.written);
}

TEST(HeaderTest, TitleTabsAreExpanded) {
  struct Case {
    std::string title;
    std::string shown;
  };
  // Stops lie every 8 columns. "Interrupt List" fills 14, so one tab adds 2 blanks and a second
  // adds 8 more, 10 in all; with 15 columns filled, a tab adds just 1.
  const Case cases[] = {
      {"Interrupt List\tRelease 1", "Interrupt List  Release 1"},
      {"Interrupt List\t\tx", "Interrupt List          x"},
      {"Interrupt List1\tx", "Interrupt List1 x"},
      {"Interrupt List\t", "Interrupt List"},  // a last tab stays, shows as nothing
  };
  for (const Case& c : cases) {
    Compiled out = compileList(dosLines({c.title, "(c)"}));
    EXPECT_EQ(headerRows(out.output), c.shown + "\n(c)\n\n") << c.title;
  }
  std::string line = "In\tX";
  expandTabs(line);
  EXPECT_EQ(line, "In      X");  // the X lands in column 9
  std::string last = "ab\t";
  expandTabs(last);
  EXPECT_EQ(last, "ab\t");
  // Full expansion would run to about 1600 bytes; the result is cut at 255.
  std::string longLine = "Interrupt List" + std::string(200, '\t');
  expandTabs(longLine);
  EXPECT_EQ(longLine.size(), 255u);
}

// Line 2 is shown as code page 437: no byte of the list drives the terminal.
TEST(HeaderTest, SecondLineIsShownAsGlyphs) {
  struct Case {
    std::string line;
    std::string shown;
  };
  // The escape byte becomes an arrow, leaving "[2J" as harmless text, and a line feed inside the
  // line becomes a glyph without splitting the row. The string with a NUL needs its explicit
  // length, or it would end at "nul".
  const Case cases[] = {
      {"\x1b[2Jclear", "\xe2\x86\x90[2Jclear"},
      {"bell\x07", "bell\xe2\x80\xa2"},
      {std::string("nul\0x", 5), "nul x"},
      {"box \xb3\xc4\xda", "box \xe2\x94\x82\xe2\x94\x80\xe2\x94\x8c"},
      {"a\tb", "a       b"},
      {"del\x7f", "del\xe2\x8c\x82"},
      {"lf\ninside", "lf\xe2\x97\x99inside"},
  };
  for (const Case& c : cases) {
    // A terminal changes only the row ends, to CR LF; the glyphs stay the same.
    for (bool terminal : {false, true}) {
      FakePlatform platform;
      platform.terminal = terminal;
      Compiled out =
          compileList(dosLines({"Interrupt List", c.line}), RunOptions(), &platform);
      std::string expected = terminal ? "Interrupt List\r\n" + c.shown + "\r\n\r\n"
                                      : "Interrupt List\n" + c.shown + "\n\n";
      EXPECT_TRUE(out.output.starts_with(expected)) << c.line << "\n" << out.output;
    }
  }
}

TEST(HeaderTest, CountLines) {
  struct Case {
    std::vector<std::string> lines;
    const char* assuming;  // nullptr: no row
  };
  // The number is read from behind the first "(", or from the line's start if there is none, and
  // gives 0 when no digit stands there. Counts wrap at 16 bits, so 65537 becomes 1, and "$" marks
  // hex, so $10 is 16. The search stops after two count lines in either order: with 5 entries, 7
  // entries and 9 tables, the 7 replaces the 5 and the tables line is not reached. Fewer than two
  // give no row.
  const Case cases[] = {
      {{"\tall files\t>(3 entries)", "\ttables\t/ (2 tables)"},
       "assuming 3 topics and 2 tables"},
      {{"(45 tables)", "x", "(123 entries)"}, "assuming 123 topics and 45 tables"},
      {{"see (note) (123 entries)", "(4 tables)"}, "assuming 0 topics and 4 tables"},
      {{"( 123 entries)", "(4 tables)"}, "assuming 0 topics and 4 tables"},
      {{"123 entries)", "9 tables) and more"}, "assuming 123 topics and 9 tables"},
      {{"(5 entries)", "(7 entries)", "(9 tables)"}, "assuming 7 topics and 0 tables"},
      {{"(65537 entries)", "($10 tables)"}, "assuming 1 topics and 16 tables"},
      {{"(12 entries)"}, nullptr},
      {{"(12 entries", "(3 tables"}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"Interrupt List", "(c)"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    Compiled out = compileList(dosLines(lines));
    std::string expected = "Interrupt List\n(c)\n\n";
    if (c.assuming != nullptr) expected += std::string(c.assuming) + "\n";
    EXPECT_EQ(headerRows(out.output), expected) << lines[2];
  }
}

// The count lines are looked for only until the end of the text: a 0x1A.
TEST(HeaderTest, EndOfFileByteEndsTheSearch) {
  // The tables count stands behind the 0x1A, so just one count line is found and no "assuming" row
  // appears.
  Compiled out =
      compileList("Interrupt List\r\n(c)\r\n(1 entries)\r\n\x1a(2 tables)\r\n");
  EXPECT_EQ(headerRows(out.output), "Interrupt List\n(c)\n\n");
}

TEST(HeaderTest, LowMemoryWarningWhenTheEstimateIsNotBelowTheFreeMemory) {
  const std::string list =
      dosLines({"Interrupt List", "(c)", "(10 entries)", "(3 tables)"});
  // 10 topics and 3 tables need 320 + 48 = 368 bytes. With 375 free, rounding down to blocks of 8
  // gives 368 again and still warns; 376 does not.
  const uint64_t need = 10 * 32 + 3 * 16;
  struct Case {
    uint64_t capacity;
    bool warns;
  };
  for (Case c : {Case{need, true}, Case{need - 8, true}, Case{need + 8, false},
                 Case{need + 7, true}}) {  // rounded down to whole blocks
    FakePlatform platform;
    platform.capacity = c.capacity;
    platform.keys = {'\r'};
    Compiled out = compileList(list, RunOptions(), &platform);
    // The warning follows the echoed rows, so it is searched for anywhere in the output. Once
    // Enter is given, the list is compiled even with too little memory.
    EXPECT_EQ(out.output.find(kMemoryWarning) != std::string::npos, c.warns)
        << c.capacity;
    EXPECT_TRUE(out.written);
  }
}

}  // namespace
}  // namespace veldix
