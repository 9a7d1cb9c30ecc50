// The console routines every phase shares: text, rows, progress rows, the
// stage-done marker, the Enter prompt and the ways a run ends on the console.
//
// Progress rows are recorded, not formatted: the text is made only when the
// row is shown (a frame on a terminal; when a redirected row is finished).
// A row of one kind is never shorter than the one before it, so showing only
// the last one leaves the same screen.
#ifndef VELDIX_RUN_CONSOLE_H_
#define VELDIX_RUN_CONSOLE_H_

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "run/list_watch.h"
#include "text/screen.h"

namespace veldix {

// Ends the run with `status`; thrown through the phases, caught by
// runCompiler, so that open files and temporary files are cleaned up.
struct RunEnd {
  int status;
};

enum class ProgressKind : uint8_t { kNone, kProcessing, kTopics, kSorting, kTables };

// The figures of one progress row; each kind shows its own.
struct ProgressRow {
  ProgressKind kind = ProgressKind::kNone;
  // kProcessing: the line, the counts before it was recognized, where it
  // starts and the list's size (the percentage).
  uint64_t linesRead = 0;
  uint64_t topicCount = 0;
  uint64_t tableCount = 0;
  uint64_t linePos = 0;
  uint64_t fileSize = 0;
  // kTopics, kTables: records written of all there are.
  uint64_t written = 0;
  uint64_t whole = 0;
  // kSorting: which of the four spinner characters.
  uint64_t spinner = 0;
};

struct Console {
  ConsoleDevice* platform = nullptr;
  bool terminal = false;
  Screen screen;         // the transcript model, when redirected
  size_t column = 0;     // 0-based cursor column, in both modes
  std::string pending;   // terminal bytes not yet handed to the platform
  ProgressRow progress;  // recorded, not yet shown
  std::string rowText;   // the text of the row being shown, reused
  // On a terminal: when the next frame may be drawn (0: none drawn yet),
  // and the clock as frameDue() last read it.
  uint64_t nextFrameMicros = 0;
  uint64_t clockMicros = 0;
  uint32_t rowsSinceClock = 0;
  // Read instead of asking the platform, when it has one (Platform::breakFlag).
  const volatile std::sig_atomic_t* breakFlag = nullptr;
  // Whether Ctrl-C ends the run. Not once the new index is in place: 255
  // would tell a caller that the old index is what is left.
  bool breakEnds = true;
  // The list being scanned, while a fatal row could come of its being
  // written meanwhile: the row then is the read error instead.
  const ListWatch* list = nullptr;
};

// It takes room for ordinary rows last: should that fail for memory, the
// console is usable all the same.
void initConsole(Console& console, ConsoleDevice& device);

// The program's own text: ASCII with '\r' and '\n' as controls; bytes from
// 0x80 are code page 437 (the spinner).
void writeText(Console& console, std::string_view text);
// Text from the list and names, shown as platform/display.h says, so that
// no byte of either drives the terminal. Text from the list: code page 437,
// every control byte but the tab shown as its glyph.
void writeListText(Console& console, std::string_view text);
// A file name as the user gave it: UTF-8 passes, control bytes show as glyphs.
void writeName(Console& console, std::string_view name);
void endRow(Console& console);
// The program's own row `text`, printable ASCII, on a row of its own: the
// current row ended first, as writeText("\n\r" + text + "\r\n") shows it.
void writeOwnRow(Console& console, std::string_view text);
// Ends the current row unless the cursor is at its first column.
void startFreshRow(Console& console);
// Puts "..done." at column 69 (nearer on a narrow terminal) and ends the row.
void stageDone(Console& console);

[[noreturn]] void endOnBreak(Console& console);

// Ends the run if Ctrl-C is pending: the recorded row, then "^C".
inline void pollBreak(Console& console) {
  bool broken = console.breakFlag != nullptr ? *console.breakFlag != 0
                                             : console.platform->breakRequested();
  if (broken && console.breakEnds) endOnBreak(console);
}

// Puts the recorded row, if there is one, on the screen and forgets it.
void showRecordedRow(Console& console);

// Records `row` as the one to show next; a row of another kind still
// recorded is shown first. Neither polls nor draws. Inline: the scan and
// the writer record a row for every entry.
inline void recordProgress(Console& console, const ProgressRow& row) {
  if (console.progress.kind != row.kind) showRecordedRow(console);
  console.progress = row;
}

// Whether a terminal frame may be drawn now: about 30 a second at most.
// Reads the clock; false when redirected.
bool frameDue(Console& console);
// Draws the recorded row on the terminal, in one write.
void drawFrame(Console& console);

// The clock is read only every so many rows of the writer's phases, which
// record one a record.
constexpr uint32_t kRowsPerClockRead = 256;

// Polls, records `row`, and on a terminal draws it when a frame is due.
inline void showProgress(Console& console, const ProgressRow& row) {
  pollBreak(console);
  recordProgress(console, row);
  if (!console.terminal) return;
  if (console.nextFrameMicros != 0 && ++console.rowsSinceClock < kRowsPerClockRead)
    return;
  console.rowsSinceClock = 0;
  if (frameDue(console)) drawFrame(console);
}

// Waits for one key; returns on Enter, else ends the run quietly.
void confirmOrQuit(Console& console);
// A fatal row at `lineNumber`; when the watched list has changed since
// its open, the read error instead (listUnreadable).
[[noreturn]] void fatalError(Console& console, uint64_t lineNumber,
                             std::string_view message);
// "error reading input file '" + name + "'" on a fresh row; status 1.
[[noreturn]] void listUnreadable(Console& console, std::string_view name);
// A file the run cannot go on without: `before`, the name in quotes as the
// user gave it, `after`, on a row of its own; the run ends with status 1.
[[noreturn]] void fileError(Console& console, std::string_view before,
                            std::string_view name, std::string_view after = "");
// Hands every byte written so far to the platform: before a key is read
// and at the end of the run. Redirected, the transcript is otherwise held
// until a large write's worth has gathered.
void flushConsole(Console& console);
// Shows what is still pending and hands every byte to the platform.
void finishConsole(Console& console);

// Progress fields, exposed for tests.
void appendIntField(std::string* out, uint64_t value, int width);
void appendPercentField(std::string* out, uint64_t part, uint64_t whole);
// A progress row's text appended to `out`, which a caller can reuse.
void appendProgressRow(std::string* out, const ProgressRow& row);

}  // namespace veldix

#endif  // VELDIX_RUN_CONSOLE_H_
