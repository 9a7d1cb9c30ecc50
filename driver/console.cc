/*
 * Turns the run's text, names and progress rows into output bytes, in one of two modes: on a
 * terminal they collect in `pending`, otherwise they pass through the Screen model. Most writers
 * take the same path: poll for Ctrl-C, draw the recorded progress row, emit characters, then hand
 * the bytes to the platform. `column` is kept in both modes, for tab stops and fresh rows. A run
 * ends here by throwing RunEnd with its exit status.
 */
#include "driver/console.h"

#include "platform/cp437.h"
#include "platform/display.h"

namespace veldix {
namespace {

// About 30 frames a second at most on a terminal.
constexpr uint64_t kFrameMicros = 1000000 / 30;
constexpr size_t kDoneColumn = 68;  // 0-based column of "..done."

// A terminal character counts as one column, whatever its UTF-8 length; when redirected, the
// screen model keeps the column and it is copied back.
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

// The column is left alone, so a row end needs emitCarriageReturn too, or startFreshRow would
// still see a used row.
void emitLineFeed(Console& console) {
  if (console.terminal) {
    console.pending += '\n';
  } else {
    screenLineFeed(console.screen);
  }
}

void handOut(Console& console) {
  std::string& bytes = console.terminal ? console.pending : console.screen.out;
  if (bytes.empty()) return;
  console.platform->writeOutput(bytes);
  console.platform->flushOutput();
  bytes.clear();
}

// The kind is cleared once the text is made, so a recorded row is drawn once. Nothing is handed
// out here; that is left to the caller.
void drawProgress(Console& console) {
  if (console.progress.kind == ProgressKind::kNone) return;
  std::string text = formatProgressRow(console.progress);
  console.progress.kind = ProgressKind::kNone;
  emitCarriageReturn(console);
  for (char c : text) emitChar(console, cp437Glyph(static_cast<uint8_t>(c)));
}

[[noreturn]] void handleBreak(Console& console) {
  drawProgress(console);
  console.platform->discardInput();
  // Emitted directly: writeText polls for Ctrl-C first and, with the request still set, would come
  // straight back here.
  emitAscii(console, "^C");
  emitCarriageReturn(console);
  emitLineFeed(console);
  handOut(console);
  throw RunEnd{255};
}

// Every console write and key read is where a pending Ctrl-C ends the run.
void checkBreak(Console& console) {
  if (console.platform->breakRequested()) handleBreak(console);
}

}  // namespace

void initConsole(Console& console, ConsoleDevice& device) {
  console = Console();
  console.platform = &device;
  console.terminal = device.outputIsTerminal();
  console.breakFlag = device.breakFlag();
}

void writeText(Console& console, std::string_view text) {
  checkBreak(console);
  drawProgress(console);
  for (char c : text) {
    if (c == '\r') {
      emitCarriageReturn(console);
    } else if (c == '\n') {
      emitLineFeed(console);
    } else {
      emitChar(console, cp437Glyph(static_cast<uint8_t>(c)));
    }
  }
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
    // nameCharacter moves `i` past the bytes it used, so the loop has no step of its own.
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

void startFreshRow(Console& console) {
  // Drawn before the column is tested, because a recorded row moves the cursor off column 0.
  drawProgress(console);
  if (console.column != 0) endRow(console);
}

void stageDone(Console& console) {
  checkBreak(console);
  drawProgress(console);
  // The escape moves right relative to the cursor, so the carriage return must come first; its 68
  // has to match kDoneColumn.
  if (console.terminal) {
    // Terminal controls instead of asking the terminal for the cursor row.
    console.pending += "\r\x1b[68C";
    console.column = kDoneColumn;
  } else {
    // Both columns are set, since emitChar copies the screen's column back over the console's.
    console.screen.column = kDoneColumn;
    console.column = kDoneColumn;
  }
  emitAscii(console, "..done.");
  emitCarriageReturn(console);
  emitLineFeed(console);
  handOut(console);
}

void endOnBreak(Console& console) { handleBreak(console); }

void drawPendingProgress(Console& console) { drawProgress(console); }

void progressFrameDue(Console& console) {
  console.rowsSinceClock = 0;
  uint64_t now = console.platform->monotonicMicros();
  // A frame drawn at 100000 holds back the next until 133333. A row that is not due stays
  // recorded, to be replaced by a later one or drawn by the next write.
  if (console.drewFrame && now < console.lastFrameMicros + kFrameMicros) return;
  console.drewFrame = true;
  console.lastFrameMicros = now;
  drawProgress(console);
  handOut(console);
}

void confirmOrQuit(Console& console) {
  checkBreak(console);
  drawProgress(console);
  handOut(console);
  int key = console.platform->readKey();
  // Ctrl-C may arrive as a key or as a request during the wait; both are tested before Enter, so
  // either ends the run with 255.
  if (key == kBreakKey) handleBreak(console);
  checkBreak(console);
  if (key == '\r') return;
  throw RunEnd{0};
}

void fatalError(Console& console, uint64_t lineNumber, std::string_view message) {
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

// Does not poll for Ctrl-C: runCompiler calls this outside its handler for RunEnd.
void finishConsole(Console& console) {
  drawProgress(console);
  if (!console.terminal) screenFinish(console.screen);
  handOut(console);
}

// Digits come out lowest first and are appended backwards. Zero gives "0", and a value wider than
// `width` is written whole.
void appendIntField(std::string* out, uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) *out += ' ';
  while (n > 0) *out += digits[--n];
}

// Tenths rounded half up, in integers: printf's rounding of a double is
// not "halves up" (0.15 is stored below 0.15).
void appendPercentField(std::string* out, uint64_t part, uint64_t whole) {
  uint64_t tenths = 0;
  if (whole != 0) {
    // 1 of 8 gives 2008 / 16 = 125 tenths, shown as 12.5. The 128 bits keep `part` * 2000 from
    // overflowing.
    unsigned __int128 scaled = static_cast<unsigned __int128>(part) * 2000 + whole;
    tenths = static_cast<uint64_t>(scaled / (static_cast<unsigned __int128>(whole) * 2));
  }
  std::string number;
  appendIntField(&number, tenths / 10, 0);
  number += '.';
  number += static_cast<char>('0' + tenths % 10);
  for (size_t i = number.size(); i < 6; ++i) *out += ' ';
  *out += number;
  *out += '%';
}

// drawProgress erases nothing past the new text, so the padded fields matter: a row that shrank
// would leave old characters behind.
std::string formatProgressRow(const ProgressRow& row) {
  static constexpr char kSpinner[4] = {'\xB3', '/', '\xC4', '\\'};
  const uint64_t* f = row.figures;
  std::string text;
  switch (row.kind) {
    case ProgressKind::kNone:
      break;
    case ProgressKind::kProcessing:
      text = "processing line  :";
      appendIntField(&text, f[0], 8);
      text += " topics :";
      appendIntField(&text, f[1], 5);
      text += " tables :";
      appendIntField(&text, f[2], 5);
      appendPercentField(&text, f[3], f[4]);
      break;
    case ProgressKind::kTopics:
    case ProgressKind::kTables:
      text = row.kind == ProgressKind::kTopics ? "writing topic index :"
                                               : "writing table index :";
      appendIntField(&text, f[0], 5);
      appendPercentField(&text, f[0], f[1]);
      break;
    case ProgressKind::kSorting:
      text = "sorting table index : ";
      text += kSpinner[f[0] % 4];
      break;
  }
  return text;
}

}  // namespace veldix
