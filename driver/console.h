// The console routines every phase shares: text, rows, progress rows, the
// stage-done marker, the Enter prompt and the ways a run ends on the console.
//
// Progress rows are recorded, not formatted: a scan records one per line, and
// the text is made only when the row is shown (the next frame on a terminal;
// when a redirected row is finished). A row of one kind is never shorter than
// the one before it, so showing only the last one leaves the same screen.
#ifndef VELDIX_DRIVER_CONSOLE_H_
#define VELDIX_DRIVER_CONSOLE_H_

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/screen.h"

namespace veldix {

// Ends the run with `status`; thrown through the phases, caught by
// runCompiler, so that open files and temporary files are cleaned up.
struct RunEnd {
  int status;
};

enum class ProgressKind : uint8_t { kNone, kProcessing, kTopics, kSorting, kTables };

struct ProgressRow {
  ProgressKind kind = ProgressKind::kNone;
  // kProcessing: linesRead, topicCount, tableCount, linePos, fileSize.
  // kTopics, kTables: written, whole. kSorting: spinner index.
  uint64_t figures[5] = {};
};

struct Console {
  ConsoleDevice* platform = nullptr;
  bool terminal = false;
  Screen screen;        // the transcript model, when redirected
  size_t column = 0;    // 0-based cursor column, in both modes
  std::string pending;  // terminal bytes not yet handed to the platform
  ProgressRow progress;  // recorded, not yet shown
  uint64_t lastFrameMicros = 0;
  bool drewFrame = false;
  uint32_t rowsSinceClock = 0;
  // Read instead of asking the platform, when it has one (Platform::breakFlag).
  const volatile std::sig_atomic_t* breakFlag = nullptr;
};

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
// Ends the current row unless the cursor is at its first column.
void startFreshRow(Console& console);
// Puts "..done." at column 69 and ends the row.
void stageDone(Console& console);

// The rare parts of showProgress, out of line.
[[noreturn]] void endOnBreak(Console& console);
void drawPendingProgress(Console& console);
void progressFrameDue(Console& console);

// showProgress in two halves, for the scan's row of every line: the caller
// sets all five figures in place between them. Inline, and without a row
// copied per line: almost every call is a poll and a few stores.
inline uint64_t* startProgress(Console& console, ProgressKind kind) {
  bool broken = console.breakFlag != nullptr ? *console.breakFlag != 0
                                             : console.platform->breakRequested();
  if (broken) endOnBreak(console);
  if (console.progress.kind != kind) drawPendingProgress(console);
  console.progress.kind = kind;
  return console.progress.figures;
}

// The clock is read only every so many rows: a scan records millions.
constexpr uint32_t kRowsPerClockRead = 256;

inline void finishProgress(Console& console) {
  if (!console.terminal) return;
  if (console.drewFrame && ++console.rowsSinceClock < kRowsPerClockRead) return;
  progressFrameDue(console);
}

// Records `row`; on a terminal, draws it when a frame is due.
inline void showProgress(Console& console, const ProgressRow& row) {
  uint64_t* figures = startProgress(console, row.kind);
  for (int i = 0; i < 5; ++i) figures[i] = row.figures[i];
  finishProgress(console);
}

// Waits for one key; returns on Enter, else ends the run quietly.
void confirmOrQuit(Console& console);
[[noreturn]] void fatalError(Console& console, uint64_t lineNumber,
                             std::string_view message);
// A file the run cannot go on without: `before`, the name in quotes as the
// user gave it, `after`, on a row of its own; the run ends with status 1.
[[noreturn]] void fileError(Console& console, std::string_view before,
                            std::string_view name, std::string_view after = "");
// Shows what is still pending and hands every byte to the platform.
void finishConsole(Console& console);

// Progress fields, exposed for tests.
void appendIntField(std::string* out, uint64_t value, int width);
void appendPercentField(std::string* out, uint64_t part, uint64_t whole);
std::string formatProgressRow(const ProgressRow& row);

}  // namespace veldix

#endif  // VELDIX_DRIVER_CONSOLE_H_
