// Console rows: fields, the transcript of a redirected run and the bytes a
// terminal gets.
#include "run/console.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/test_support.h"
#include "text/cp437.h"
#include "text/screen.h"

namespace veldix {
namespace {

TEST(ConsoleTest, IntegerFields) {
  struct Case {
    uint64_t value;
    int width;
    const char* text;
  };
  const Case cases[] = {{0, 5, "    0"},
                        {12, 8, "      12"},
                        {123456, 5, "123456"},
                        {7, 0, "7"},
                        {0, 0, "0"},
                        {4294967295u, 0, "4294967295"},
                        // The widest value, and fields wider than it.
                        {UINT64_MAX, 0, "18446744073709551615"},
                        {UINT64_MAX, 21, " 18446744073709551615"},
                        {3, 24, "                       3"},
                        {42, -1, "42"}};
  for (const Case& c : cases) {
    std::string out;
    appendIntField(&out, c.value, c.width);
    EXPECT_EQ(out, c.text);
  }
}

// Halves round up on the exact value, which printf's %.1f does not do.
TEST(ConsoleTest, PercentField) {
  struct Case {
    uint64_t part;
    uint64_t whole;
    const char* text;
  };
  const Case cases[] = {
      {4525, 10000, "  45.3%"},
      {3, 2000, "   0.2%"},
      {1, 1, " 100.0%"},
      {0, 7, "   0.0%"},
      {1, 3, "  33.3%"},
      {2, 3, "  66.7%"},
      {165, 171, "  96.5%"},
      {1, 2000, "   0.1%"},
      {2147483647, 2147483648u, " 100.0%"},
      {999, 1000, "  99.9%"},
      {9995, 10000, " 100.0%"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendPercentField(&out, c.part, c.whole);
    EXPECT_EQ(out, c.text) << c.part << "/" << c.whole;
  }
}

TEST(ConsoleTest, ScreenTranscript) {
  Screen screen;
  for (char32_t c : std::u32string(U"abc")) screenPut(screen, c);
  screenCarriageReturn(screen);
  screenPut(screen, U'X');
  screenLineFeed(screen);  // the row as it stands; the column stays
  screenPut(screen, U'y');
  screenPut(screen, U' ');
  screenLineFeed(screen);  // trailing blanks go
  screenFinish(screen);    // an empty row is not written
  EXPECT_EQ(screen.out, "Xbc\n y\n");
  screenPut(screen, U'\x2502');
  screenFinish(screen);
  EXPECT_EQ(screen.out, "Xbc\n y\n   \xe2\x94\x82\n");
}

// The screen model played against the plain one it stands for: a row of
// characters, one a column. Operations, one a character: a letter or blank
// is put, '*' puts a box-drawing character, '#' puts "ok" in one piece,
// '<' is a carriage return, '|' a line feed, '>' moves the cursor right.
std::string playScreen(std::string_view ops) {
  Screen screen;
  for (char op : ops) {
    switch (op) {
      case '*':
        screenPut(screen, U'\x2502');
        break;
      case '#':
        screenPutAscii(screen, "ok", 2);
        break;
      case '<':
        screenCarriageReturn(screen);
        break;
      case '|':
        screenLineFeed(screen);
        break;
      case '>':
        ++screen.column;
        break;
      default:
        screenPut(screen, static_cast<unsigned char>(op));
        break;
    }
  }
  screenFinish(screen);
  return screen.out;
}

std::string playPlainScreen(std::string_view ops) {
  std::u32string row;
  size_t column = 0;
  std::string out;
  auto put = [&](char32_t c) {
    if (row.size() <= column) row.resize(column + 1, U' ');
    row[column++] = c;
  };
  auto feed = [&] {
    size_t end = row.size();
    while (end > 0 && row[end - 1] == U' ') --end;
    for (size_t i = 0; i < end; ++i) appendUtf8(&out, row[i]);
    out += '\n';
    row.clear();
  };
  for (char op : ops) {
    switch (op) {
      case '*':
        put(U'\x2502');
        break;
      case '#':
        put(U'o');
        put(U'k');
        break;
      case '<':
        column = 0;
        break;
      case '|':
        feed();
        break;
      case '>':
        ++column;
        break;
      default:
        put(static_cast<unsigned char>(op));
        break;
    }
  }
  if (!row.empty()) feed();
  return out;
}

TEST(ConsoleTest, ScreenRowsOfAsciiAndWiderCharacters) {
  const char* cases[] = {
      "",
      "abc<X|",
      "ab*cd|",          // a row widens in the middle
      "*<a|b|",          // the wide row is overwritten, the next row is ASCII again
      ">>>*|",           // padded before a wide character
      "a*<>>#|",         // ASCII put into a wide row, past its end
      "ab  |   |",       // blanks only: an empty row
      "#*#<<>>>>>>#|*",  // the last row ends with the run
      "x|>>*",           // the column stays across a line feed
  };
  for (const char* ops : cases) {
    EXPECT_EQ(playScreen(ops), playPlainScreen(ops)) << ops;
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  const char alphabet[] = "ab *#<|>";
  for (int round = 0; round < 2000; ++round) {
    std::string ops;
    for (unsigned n = next() % 40; n > 0; --n)
      ops += alphabet[next() % (sizeof alphabet - 1)];
    ASSERT_EQ(playScreen(ops), playPlainScreen(ops)) << ops;
  }
}

// The program's own text is passed in runs of printable ASCII, eight bytes
// at a time: a byte that is none, at any place of the run, still shows as
// its glyph, on a terminal and in a transcript.
TEST(ConsoleTest, OwnTextShowsEveryByteOutsidePrintableAscii) {
  const std::string plain = "abcdefghijklmnopq~ ";
  for (unsigned char odd : {0x01, 0x1F, 0x7F, 0x80, 0xB3, 0xFF}) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain;
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(odd));
      std::string glyph;
      appendUtf8(&glyph, cp437Glyph(odd));
      std::string shown = plain.substr(0, at) + glyph + plain.substr(at);
      for (bool terminal : {false, true}) {
        FakePlatform platform;
        platform.terminal = terminal;
        Console console;
        initConsole(console, platform);
        writeText(console, text);
        finishConsole(console);
        // A transcript's row loses its trailing blank and ends with the run.
        std::string expected =
            terminal ? shown : shown.substr(0, shown.find_last_not_of(' ') + 1) + "\n";
        EXPECT_EQ(platform.output, expected)
            << int{odd} << " at " << at << " " << terminal;
      }
    }
  }
}

// A row of its own shows as the same text between row ends does, from
// every state a row can be left in: nothing, a recorded row of each kind,
// text with or without trailing blanks, a row of wider characters, on a
// terminal and in a transcript; rows that are no plain ASCII take the
// general way.
TEST(ConsoleTest, OwnRowShowsAsTextBetweenRowEnds) {
  struct Before {
    const char* name;
    ProgressKind kind;  // recorded before the row, kNone: nothing
    const char* text;   // written before the row (and before the recording)
  };
  const Before befores[] = {
      {"nothing", ProgressKind::kNone, ""},
      {"tables", ProgressKind::kTables, ""},
      {"topics", ProgressKind::kTopics, ""},
      {"processing", ProgressKind::kProcessing, ""},
      {"sorting", ProgressKind::kSorting, ""},
      {"text", ProgressKind::kNone, "abc"},
      {"blanks", ProgressKind::kNone, "ab   "},
      {"text and row", ProgressKind::kTables, "a longer row than it"},
      {"wide", ProgressKind::kNone, "\xB3x"},
      {"after row end", ProgressKind::kTables, "row\r\n"},
      {"cursor only", ProgressKind::kNone, "\r\nabc\n"}};
  const char* rows[] = {"warning : missing tables between 0 and 2..creating dummy", "",
                        "ends in a blank ", "glyph \x01 in it"};
  for (const Before& before : befores) {
    for (const char* row : rows) {
      for (bool terminal : {false, true}) {
        std::string shown[2];
        for (int way = 0; way < 2; ++way) {
          FakePlatform platform;
          platform.terminal = terminal;
          Console console;
          initConsole(console, platform);
          writeText(console, before.text);
          ProgressRow recorded;
          recorded.kind = before.kind;
          recorded.written = 7;
          recorded.whole = 9;
          recorded.linesRead = 12;
          recorded.linePos = 5;
          recorded.fileSize = 10;
          recorded.spinner = 1;
          if (before.kind != ProgressKind::kNone) recordProgress(console, recorded);
          if (way == 0) {
            writeText(console, "\n\r" + std::string(row) + "\r\n");
          } else {
            writeOwnRow(console, row);
          }
          writeText(console, "next");
          finishConsole(console);
          shown[way] = platform.output;
        }
        EXPECT_EQ(shown[1], shown[0]) << before.name << " / " << row << " / " << terminal;
      }
    }
  }
}

std::string listOfLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("line");
  return listWith(lines);
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// On a terminal, rows are drawn as frames at the scan's polls: the first at
// once, then at most one a frame time, and the last before any other output
// always.
TEST(ConsoleTest, TerminalFramesAreCoalesced) {
  struct Case {
    uint64_t stepMicros;
    int frames;
  };
  // 1002 lines, 6021 bytes: a poll before line 1 and 23 more, each reading
  // the clock once; the final row is drawn by the stage-done marker.
  const Case cases[] = {{0, 2}, {1000, 2}, {20000, 13}, {40000, 24}};
  RunOptions options;
  options.pollBytes = 256;
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.terminal = true;
    platform.clockStepMicros = c.stepMicros;
    Compiled out = compileList(listOfLines(1000), options, &platform);
    EXPECT_EQ(countOf(out.output, "\rprocessing line"), c.frames) << c.stepMicros;
    EXPECT_NE(out.output.find("\rprocessing line  :    1002 topics :    0 tables :    0  "
                              "99.9%\r\x1b[68C..done.\r\n"),
              std::string::npos);
  }
}

TEST(ConsoleTest, RedirectedRunShowsEachFinishedRowOnce) {
  Compiled out = compileList(listOfLines(1000));
  EXPECT_EQ(countOf(out.output, "processing line"), 1);
  EXPECT_NE(
      out.output.find("processing line  :    1002 topics :    0 tables :    0  99.9%"
                      "       ..done.\n"),
      std::string::npos);
}

// Ctrl-C during the scan: the row drawn so far, "^C" after it, status 255.
TEST(ConsoleTest, BreakDuringTheScan) {
  for (bool terminal : {false, true}) {
    FakePlatform platform;
    platform.terminal = terminal;
    platform.breakAtPoll =
        50;  // the header check polls a few times, the scan every 64 bytes
    RunOptions options;
    options.pollBytes = 64;
    Compiled out = compileList(listOfLines(1000), options, &platform);
    EXPECT_EQ(out.status, 255);
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(platform.temporaryFiles().empty());
    if (terminal) {
      EXPECT_TRUE(out.output.ends_with("%^C\r\n")) << out.output;
    } else {
      EXPECT_TRUE(out.output.ends_with("%^C\n")) << out.output;
    }
  }
}

// On a terminal narrower than 80 columns the progress rows are cut short of
// the last column, so that they redraw in place, and "..done." ends there
// too; every other row, and a redirected run, stay as they are.
TEST(ConsoleTest, NarrowTerminal) {
  const std::string list = listWith({"--------D-21", "(Table 0002)", "row", ""});
  struct Case {
    int columns;
    const char* scanRow;  // as drawn, then the move to the marker
  };
  const Case cases[] = {
      {0,
       "\rprocessing line  :       6 topics :    1 tables :    1  "
       "96.4%\r\x1b[68C..done.\r\n"},
      {80,
       "\rprocessing line  :       6 topics :    1 tables :    1  "
       "96.4%\r\x1b[68C..done.\r\n"},
      {132,
       "\rprocessing line  :       6 topics :    1 tables :    1  "
       "96.4%\r\x1b[68C..done.\r\n"},
      {79,
       "\rprocessing line  :       6 topics :    1 tables :    1  "
       "96.4%\r\x1b[68C..done.\r\n"},
      {60,
       "\rprocessing line  :       6 topics :    1 tables :    1  "
       "96.\r\x1b[52C..done.\r\n"},
      {40, "\rprocessing line  :       6 topics :    \r\x1b[32C..done.\r\n"},
      {8, "\rprocess\r..done.\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.terminal = true;
    platform.columns = c.columns;
    Compiled out = compileList(list, RunOptions(), &platform);
    EXPECT_NE(out.output.find(c.scanRow), std::string::npos) << c.columns << "\n"
                                                             << out.output;
    // The warning row is not a progress row: it is never cut.
    EXPECT_NE(out.output.find(
                  "\n\rwarning : missing tables between 0 and 2..creating dummy\r\n"),
              std::string::npos)
        << c.columns;
  }
  FakePlatform redirected;
  redirected.columns = 60;  // not a terminal: the width is not asked for
  EXPECT_EQ(compileList(list, RunOptions(), &redirected).output,
            compileList(list).output);
}

// Redirected, the transcript goes out in a few large writes, not a write a
// row: a run with 5000 warning rows writes about one a 64 KiB.
TEST(ConsoleTest, RedirectedTranscriptInLargeWrites) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 5000; ++i) {
    char marker[32];
    std::snprintf(marker, sizeof marker, "(Table %04d)", 2 * i);
    lines.push_back(marker);
    lines.push_back("");
  }
  FakePlatform platform;
  Compiled out = compileList(listWith(lines), RunOptions(), &platform);
  EXPECT_EQ(countOf(out.output, "warning : missing tables"), 5000);
  EXPECT_LE(platform.outputWrites, static_cast<int>(out.output.size() / 65536) + 2);
  EXPECT_GE(platform.outputWrites, static_cast<int>(out.output.size() / (65536 + 512)));
}

// The transcript is flushed before a key is read, so the prompt shows.
TEST(ConsoleTest, PromptIsWrittenBeforeTheKeyIsRead) {
  struct Keys : FakePlatform {
    std::string shownAtKey;
    int readKey() override {
      shownAtKey = output;
      return FakePlatform::readKey();
    }
  } platform;
  platform.keys = {'\r'};
  compileList(dosLines({"Not the list", "(c)"}), RunOptions(), &platform);
  EXPECT_EQ(platform.shownAtKey,
            "warning: probably not the interrupt list..press ENTER to continue anyway\n");
}

TEST(ConsoleTest, FileNamesShowWithoutControlBytes) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.lst", "plain.lst"},
      {"caf\xc3\xa9.lst", "caf\xc3\xa9.lst"},  // UTF-8 passes
      {"\x1b]0;x\x07.lst", "\xe2\x86\x90]0;x\xe2\x80\xa2.lst"},
      {"c1\xc2\x9b"
       "2J",
       "c1\xef\xbf\xbd"
       "2J"},                      // an 8-bit CSI
      {"bad\xff", "bad\xc2\xa0"},  // not UTF-8: code page 437
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    runOn(platform, {c.name});
    EXPECT_EQ(platform.output,
              "error opening input file '" + c.shown + "', run veldix.exe -? for help\n");
  }
}

}  // namespace
}  // namespace veldix
