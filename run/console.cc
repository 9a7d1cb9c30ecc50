#include "run/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "run/run.h"
#include "text/cp437.h"
#include "text/display.h"

namespace veldix {
namespace {

// About 30 frames a second at most on a terminal.
constexpr uint64_t kFrameMicros = 1000000 / 30;
constexpr size_t kDoneColumn = 68;  // 0-based column of "..done."
constexpr int kFullWidth = 80;
// Redirected, the transcript goes out in writes of about this size.
constexpr size_t kTranscriptWriteBytes = kRunBufferBytes;

// The terminal's width, 80 when it is not known or wider.
int terminalWidth(Console& console) {
  int columns = console.platform->terminalColumns();
  return columns <= 0 || columns > kFullWidth ? kFullWidth : columns;
}

void emitChar(Console& console, char32_t character) {
  if (console.terminal) {
    appendUtf8(&console.pending, character);
    ++console.column;
  } else {
    screenPut(console.screen, character);
    console.column = console.screen.column;
  }
}

void emitAscii(Console& console, std::string_view text) {
  for (char c : text) emitChar(console, static_cast<unsigned char>(c));
}

void emitCarriageReturn(Console& console) {
  if (console.terminal) {
    console.pending += '\r';
  } else {
    screenCarriageReturn(console.screen);
  }
  console.column = 0;
}

void emitLineFeed(Console& console) {
  if (console.terminal) {
    console.pending += '\n';
  } else {
    screenLineFeed(console.screen);
  }
}

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// How many of the bytes from `text` on are printable ASCII, eight at a time:
// a word whose every byte is from 0x20 to 0x7E is passed whole.
size_t printableRun(const char* text, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  size_t n = 0;
  for (; n + 8 <= length; n += 8) {
    uint64_t word;
    std::memcpy(&word, text + n, 8);
    uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;  // a byte under 0x20
    uint64_t above = ((word + kOnes) | word) & kHighs;        // a byte from 0x7F
    if ((below | above) != 0) break;
  }
  while (n < length && isPrintableAscii(text[n])) ++n;
  return n;
}

// The program's own text: runs of printable ASCII go out whole, '\r' and
// '\n' are controls, and any other byte is its code page 437 glyph.
void emitOwnText(Console& console, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t run = printableRun(text.data() + i, text.size() - i);
    if (run > 0) {
      if (console.terminal) {
        console.pending.append(text.data() + i, run);
        console.column += run;
      } else {
        screenPutAscii(console.screen, text.data() + i, run);
        console.column = console.screen.column;
      }
      i += run;
      continue;
    }
    if (text[i] == '\r') {
      emitCarriageReturn(console);
    } else if (text[i] == '\n') {
      emitLineFeed(console);
    } else {
      emitChar(console, cp437Glyph(static_cast<uint8_t>(text[i])));
    }
    ++i;
  }
}

void writeOut(Console& console, std::string& bytes) {
  if (bytes.empty()) return;
  console.platform->writeOutput(bytes);
  console.platform->flushOutput();
  bytes.clear();
}

// What each console routine has made: on a terminal it shows at once, in
// one write; a redirected transcript is held for a large write.
void handOut(Console& console) {
  if (console.terminal) {
    writeOut(console, console.pending);
  } else if (console.screen.out.size() >= kTranscriptWriteBytes) {
    writeOut(console, console.screen.out);
  }
}

void drawProgress(Console& console) {
  if (console.progress.kind == ProgressKind::kNone) return;
  std::string& text = console.rowText;
  text.clear();
  appendProgressRow(&text, console.progress);
  console.progress.kind = ProgressKind::kNone;
  // A row as wide as a narrow terminal would wrap, and each redraw would
  // stack a new row: it is cut short of the last column instead.
  if (console.terminal) {
    int width = terminalWidth(console);
    size_t fits = static_cast<size_t>(std::max(width - 1, 0));
    if (width < kFullWidth && text.size() > fits) text.resize(fits);
  }
  emitCarriageReturn(console);
  emitOwnText(console, text);
}

[[noreturn]] void handleBreak(Console& console) {
  drawProgress(console);
  console.platform->discardInput();
  emitAscii(console, "^C");
  emitCarriageReturn(console);
  emitLineFeed(console);
  flushConsole(console);
  throw RunEnd{255};
}

// Every console write and key read is where a pending Ctrl-C ends the run.
void checkBreak(Console& console) {
  if (console.breakEnds && console.platform->breakRequested()) handleBreak(console);
}

}  // namespace

void initConsole(Console& console, ConsoleDevice& device) {
  console = Console();
  console.platform = &device;
  console.terminal = device.outputIsTerminal();
  console.breakFlag = device.breakFlag();
  // Room for any ordinary row, taken first: a row is then never left half
  // made when memory runs out, and the error row can still be shown.
  console.pending.reserve(4096);
  console.screen.row.reserve(256);
  console.screen.wide.reserve(256);
  console.screen.out.reserve(4096);
}

void writeText(Console& console, std::string_view text) {
  checkBreak(console);
  drawProgress(console);
  emitOwnText(console, text);
  handOut(console);
}

void writeListText(Console& console, std::string_view text) {
  checkBreak(console);
  drawProgress(console);
  for (char c : text) {
    if (c == '\t') {
      // Blanks rather than a raw tab: the same on screen and in a log.
      size_t stop = nextTabStop(console.column);
      while (console.column < stop) emitChar(console, U' ');
    } else {
      emitChar(console, listCharacter(static_cast<uint8_t>(c)));
    }
  }
  handOut(console);
}

void writeName(Console& console, std::string_view name) {
  checkBreak(console);
  drawProgress(console);
  for (size_t i = 0; i < name.size();) {
    emitChar(console, nameCharacter(name, &i));
  }
  handOut(console);
}

void endRow(Console& console) {
  checkBreak(console);
  drawProgress(console);
  emitCarriageReturn(console);
  emitLineFeed(console);
  handOut(console);
}

void writeOwnRow(Console& console, std::string_view text) {
  checkBreak(console);
  Screen& screen = console.screen;
  const ProgressKind kind = console.progress.kind;
  // Redirected, from an empty row, the transcript gets the recorded row
  // (none: an empty one) and `text`, each as it is: neither has a blank at
  // its end or a byte from 0x80 on (the spinner's row has one).
  if (!console.terminal && !screen.isWide && screen.row.empty() &&
      kind != ProgressKind::kSorting &&
      printableRun(text.data(), text.size()) == text.size() &&
      (text.empty() || text.back() != ' ')) {
    if (kind != ProgressKind::kNone) {
      appendProgressRow(&screen.out, console.progress);
      console.progress.kind = ProgressKind::kNone;
    }
    screen.out += '\n';
    screen.out.append(text);
    screen.out += '\n';
    screen.column = 0;
    console.column = 0;
    handOut(console);
    return;
  }
  drawProgress(console);
  emitLineFeed(console);
  emitCarriageReturn(console);
  emitOwnText(console, text);
  emitCarriageReturn(console);
  emitLineFeed(console);
  handOut(console);
}

void startFreshRow(Console& console) {
  drawProgress(console);
  if (console.column != 0) endRow(console);
}

void stageDone(Console& console) {
  checkBreak(console);
  drawProgress(console);
  if (console.terminal) {
    // Terminal controls instead of asking the terminal for the cursor row;
    // on a narrow terminal the marker ends short of the last column.
    size_t narrow = static_cast<size_t>(std::max(terminalWidth(console) - 8, 0));
    size_t column = std::min(kDoneColumn, narrow);
    console.pending += '\r';
    if (column != 0) console.pending += "\x1b[" + std::to_string(column) + "C";
    console.column = column;
  } else {
    console.screen.column = kDoneColumn;
    console.column = kDoneColumn;
  }
  emitAscii(console, "..done.");
  emitCarriageReturn(console);
  emitLineFeed(console);
  handOut(console);
}

void endOnBreak(Console& console) { handleBreak(console); }

void showRecordedRow(Console& console) { drawProgress(console); }

bool frameDue(Console& console) {
  if (!console.terminal) return false;
  console.clockMicros = console.platform->monotonicMicros();
  return console.nextFrameMicros == 0 || console.clockMicros >= console.nextFrameMicros;
}

void drawFrame(Console& console) {
  console.nextFrameMicros = std::max<uint64_t>(console.clockMicros + kFrameMicros, 1);
  drawProgress(console);
  handOut(console);
}

void confirmOrQuit(Console& console) {
  checkBreak(console);
  drawProgress(console);
  flushConsole(console);
  int key = console.platform->readKey();
  if (key == kBreakKey) handleBreak(console);
  checkBreak(console);
  if (key == '\r') return;
  throw RunEnd{0};
}

void fatalError(Console& console, uint64_t lineNumber, std::string_view message) {
  // A list written during the scan may look broken where it is not.
  if (console.list != nullptr && listChanged(*console.list))
    listUnreadable(console, console.list->name);
  endRow(console);
  std::string text = "error in line :";
  appendIntField(&text, lineNumber, 8);
  text += ' ';
  text += message;
  writeText(console, text);
  endRow(console);
  throw RunEnd{1};
}

void fileError(Console& console, std::string_view before, std::string_view name,
               std::string_view after) {
  startFreshRow(console);
  writeText(console, before);
  writeText(console, "'");
  writeName(console, name);
  writeText(console, "'");
  writeText(console, after);
  endRow(console);
  throw RunEnd{1};
}

void listUnreadable(Console& console, std::string_view name) {
  fileError(console, "error reading input file ", name);
}

void flushConsole(Console& console) {
  writeOut(console, console.terminal ? console.pending : console.screen.out);
}

void finishConsole(Console& console) {
  drawProgress(console);
  if (!console.terminal) screenFinish(console.screen);
  flushConsole(console);
}

namespace {

// `value` in decimal, right-aligned in `width` columns, written to end at
// `end`; returns where the field starts. `end` has room for 20 digits and
// for `width`.
char* putIntField(char* end, uint64_t value, size_t width) {
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (static_cast<size_t>(end - first) < width) *--first = ' ';
  return first;
}

}  // namespace

void appendIntField(std::string* out, uint64_t value, int width) {
  size_t columns = static_cast<size_t>(std::max(width, 0));
  if (columns > 20) out->append(columns - 20, ' ');
  char field[20];
  char* first = putIntField(field + sizeof field, value, std::min<size_t>(columns, 20));
  out->append(first, static_cast<size_t>(field + sizeof field - first));
}

namespace {

// Tenths rounded half up, in integers: printf's rounding of a double is
// not "halves up" (0.15 is stored below 0.15). Written to end at `end`, which
// has room for 24 bytes before it; returns where the field starts.
char* putPercentField(char* end, uint64_t part, uint64_t whole) {
  uint64_t tenths = 0;
  // Every list and index count fits the 64-bit division; the wide one is
  // kept for figures beyond.
  constexpr uint64_t kNarrow = uint64_t{1} << 52;
  if (whole != 0 && part < kNarrow && whole < kNarrow) {
    tenths = (part * 2000 + whole) / (whole * 2);
  } else if (whole != 0) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(part) * 2000 + whole;
    tenths = static_cast<uint64_t>(scaled / (static_cast<unsigned __int128>(whole) * 2));
  }
  // The whole part right-aligned so that it, the point and the tenth fill six.
  end[-1] = '%';
  end[-2] = static_cast<char>('0' + tenths % 10);
  end[-3] = '.';
  return putIntField(end - 3, tenths / 10, 4);
}

}  // namespace

void appendPercentField(std::string* out, uint64_t part, uint64_t whole) {
  char field[24];
  char* end = field + sizeof field;
  char* first = putPercentField(end, part, whole);
  out->append(first, static_cast<size_t>(end - first));
}

void appendProgressRow(std::string* out, const ProgressRow& row) {
  static constexpr char kSpinner[4] = {'\xB3', '/', '\xC4', '\\'};
  std::string& text = *out;
  switch (row.kind) {
    case ProgressKind::kNone:
      break;
    case ProgressKind::kProcessing:
      text += "processing line  :";
      appendIntField(&text, row.linesRead, 8);
      text += " topics :";
      appendIntField(&text, row.topicCount, 5);
      text += " tables :";
      appendIntField(&text, row.tableCount, 5);
      appendPercentField(&text, row.linePos, row.fileSize);
      break;
    case ProgressKind::kTopics:
    case ProgressKind::kTables: {
      // The writer's rows come one a record: made from the back in one
      // buffer and appended once.
      constexpr std::string_view kTopicsLead = "writing topic index :";
      constexpr std::string_view kTablesLead = "writing table index :";
      const std::string_view lead =
          row.kind == ProgressKind::kTopics ? kTopicsLead : kTablesLead;
      char field[kTablesLead.size() + 20 + 24];
      char* end = field + sizeof field;
      char* first =
          putIntField(putPercentField(end, row.written, row.whole), row.written, 5);
      first -= lead.size();
      std::memcpy(first, lead.data(), lead.size());
      text.append(first, static_cast<size_t>(end - first));
      break;
    }
    case ProgressKind::kSorting:
      text += "sorting table index : ";
      text += kSpinner[row.spinner % 4];
      break;
  }
}

}  // namespace veldix
