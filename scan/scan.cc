#include "scan/scan.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

#include "scan/framing.h"
#include "scan/slices.h"
#include "scan/table.h"
#include "scan/topic.h"

namespace veldix {
namespace {

// Threads pay up to about this many on any list large enough, and one more
// for each stretch of list beyond, up to the most: the slices' reads share
// the memory's bandwidth, and each thread adds its start-up.
constexpr unsigned kScanThreads = 6;
constexpr int64_t kBytesPerMoreThread = int64_t{32} << 20;
constexpr unsigned kMostScanThreads = 12;
// A thread is started only for every this many slices, so that each has
// enough to frame to repay its start.
constexpr uint64_t kSlicesPerThread = 2;
// The entries of the largest index there is: 65535 topics and as many
// tables.
constexpr uint64_t kMostEntryBytes = 65535 * (kTopicHeapBytes + kTableHeapBytes);
// What a thread reserves for its stack, as the C library usually gives it.
constexpr uint64_t kThreadStackBytes = 8 << 20;

// A topic that has counted 65000 lines takes no more: the line that comes
// this many lines after its separator is fatal.
constexpr uint32_t kTopicLimitDistance = 65002;

// Recognition in file order over what framing handed on. Line numbers make
// the counting: an open topic or table has counted every line from the one
// after its own to the current one.
struct InOrder {
  Run& run;
  ScanState& state;
  const std::string& listName;
  int64_t size;
  uint32_t topicLine = 0;   // the separator of the open topic
  uint32_t tableLine = 0;   // the marker line of the open table
  uint16_t tableStart = 0;  // its count on that line
  // The row of the last separator or marker line shows the counts from
  // before its recognition; every other line's row shows them as they are.
  uint32_t eventLine = 0;
  uint16_t topicsBefore = 0;
  uint16_t tablesBefore = 0;
};

// A run of framed lines and where it starts, for finding a line again.
struct Stretch {
  const ListBytes* bytes;
  const FramedLines* framed;
  const std::vector<SeparatorValues>* separators;  // read ahead, or null
  int64_t from;
  int64_t prevPos;       // of the line before `from`
  uint32_t linesBefore;  // lines of the list before `from`
  uint64_t pollBytes;
};

ProgressRow rowOf(const InOrder& scan, uint32_t line, int64_t pos) {
  ProgressRow row;
  row.kind = ProgressKind::kProcessing;
  row.linesRead = line;
  bool before = line == scan.eventLine;
  row.topicCount = before ? scan.topicsBefore : scan.state.topicCount;
  row.tableCount = before ? scan.tablesBefore : scan.state.tableCount;
  row.linePos = static_cast<uint64_t>(pos);
  row.fileSize = static_cast<uint64_t>(scan.size);
  return row;
}

// Where line `line` of the list starts, when it lies in `stretch` or is the
// line before it: framed again, for the row above a fatal error.
int64_t posOfLine(const Stretch& stretch, uint32_t line) {
  if (line <= stretch.linesBefore) return stretch.prevPos;
  FramingRange range;
  range.from = stretch.from;
  range.prevPos = stretch.prevPos;
  range.until = std::numeric_limits<int64_t>::max();
  range.lineLimit = line - stretch.linesBefore;
  range.pollBytes = stretch.pollBytes;
  FramedLines again;
  frameLines(*stretch.bytes, range, &again);
  return again.lastPos;
}

// The line counts of the open entries as line `line` has left them.
void countOpenEntries(InOrder& scan, uint32_t line) {
  if (scan.state.inTopic) {
    scan.state.topics.back().lineCount = static_cast<uint16_t>(line - scan.topicLine - 1);
  }
  if (scan.state.inTable) {
    scan.state.tables.back().lineCount =
        static_cast<uint16_t>(scan.tableStart + (line - scan.tableLine));
  }
}

// "to many lines in topic", if the open topic reaches its limit by `line`.
void checkTopicLimit(InOrder& scan, const Stretch& stretch, uint32_t line) {
  if (!scan.state.inTopic || line - scan.topicLine < kTopicLimitDistance) return;
  uint32_t fatal = scan.topicLine + kTopicLimitDistance;
  recordProgress(scan.run.console, rowOf(scan, fatal - 1, posOfLine(stretch, fatal - 1)));
  scan.state.linesRead = fatal - 1;
  fatalError(scan.run.console, fatal, "to many lines in topic");
}

void recognizeLine(InOrder& scan, const Stretch& stretch, const LineEvent& event,
                   uint32_t line, int64_t prevPos) {
  ScanState& state = scan.state;
  countOpenEntries(scan, line);
  scan.eventLine = line;
  scan.topicsBefore = state.topicCount;
  scan.tablesBefore = state.tableCount;
  state.linesRead = line;
  state.linePos = event.pos;
  state.prevLinePos = std::max<int64_t>(prevPos, 0);  // 0 before the first line
  // The line itself is read only when its framing did not read it.
  const std::string_view text(stretch.bytes->data + (event.pos - stretch.bytes->base),
                              event.length);
  if (event.kind == LineKind::kSeparator) {
    const SeparatorValues* read =
        event.value == kNotRead ? nullptr : &(*stretch.separators)[event.value];
    recognizeSeparator(scan.run, state, text, read, event.pos + event.length + 2);
    if (state.inTopic) scan.topicLine = line;
  } else {
    uint16_t number = event.value == kNotRead ? tableNumberAt(text, event.marker)
                                              : static_cast<uint16_t>(event.value);
    recognizeTableMarker(scan.run, state, number, event.marker == 0);
    scan.tableLine = line;
    scan.tableStart = state.tables.back().lineCount;
  }
}

// Before line `line`, the first of a stretch of pollBytes: Ctrl-C is
// looked for and a terminal may get a frame.
void poll(InOrder& scan, const Stretch& stretch, uint32_t line, int64_t prevPos) {
  Console& console = scan.run.console;
  // Before the first line there is no row to show.
  checkTopicLimit(scan, stretch, line - 1);
  if (line > 1) recordProgress(console, rowOf(scan, line - 1, prevPos));
  pollBreak(console);
  if (line > 1 && frameDue(console)) drawFrame(console);
}

// Every line of `stretch` in order; then what ended the framing, if it was
// an error.
void recognizeStretch(InOrder& scan, const Stretch& stretch) {
  Console& console = scan.run.console;
  const std::vector<LineEvent>& events = stretch.framed->events;
  for (const LineEvent& event : events) {
    uint32_t line = stretch.linesBefore + event.line + 1;
    int64_t prevPos = event.prevPos == kUnknownPos ? stretch.prevPos : event.prevPos;
    switch (event.kind) {
      case LineKind::kPoll:
        poll(scan, stretch, line, prevPos);
        break;
      case LineKind::kEmpty:
        checkTopicLimit(scan, stretch, line);
        if (scan.state.inTable) {
          countOpenEntries(scan, line);
          scan.state.inTable = false;
        }
        break;
      case LineKind::kSeparator:
      case LineKind::kMarker:
        checkTopicLimit(scan, stretch, line);
        recognizeLine(scan, stretch, event, line, prevPos);
        break;
    }
  }
  const FramedLines& framed = *stretch.framed;
  uint32_t last = stretch.linesBefore + framed.lines;
  checkTopicLimit(scan, stretch, last);
  if (framed.end != FramingEnd::kTooLong && framed.end != FramingEnd::kNeedsBytes) return;
  // The line after the last one framed could not be: its row is the last one's.
  int64_t lastPos = framed.lines > 0 ? framed.lastPos : stretch.prevPos;
  if (last > 0) recordProgress(console, rowOf(scan, last, lastPos));
  scan.state.linesRead = last;
  if (framed.end == FramingEnd::kTooLong)
    fatalError(console, uint64_t{last} + 1, "line too long");
  listReadFailed(scan.run, scan.listName);
}

}  // namespace

unsigned scanThreads(const RunOptions& options, unsigned processors,
                     const SliceLayout& layout) {
  if (options.threads != 0) return options.threads;
  uint64_t threads = std::min<uint64_t>(
      kMostScanThreads,
      kScanThreads + static_cast<uint64_t>(layout.fileSize / kBytesPerMoreThread));
  threads = std::min<uint64_t>(threads, layout.count / kSlicesPerThread);
  threads = std::min<uint64_t>(threads, processors);
  return static_cast<unsigned>(std::max<uint64_t>(threads, 1));
}

[[noreturn]] void listReadFailed(Run& run, const std::string& listName) {
  fileError(run.console, "error reading input file ", listName);
}

void checkEntryFits(Run& run, const ScanState& state, uint16_t count, const char* tooMany,
                    uint32_t entryBytes, int64_t offset) {
  // The line's row, with the counts from before its entry, stands above
  // the error.
  auto fail = [&](const char* message) {
    ProgressRow row;
    row.kind = ProgressKind::kProcessing;
    row.linesRead = state.linesRead;
    row.topicCount = state.topicCount;
    row.tableCount = state.tableCount;
    row.linePos = static_cast<uint64_t>(state.linePos);
    row.fileSize = static_cast<uint64_t>(state.listSize);
    recordProgress(run.console, row);
    fatalError(run.console, state.linesRead, message);
  };
  // A wrapped count or offset would write an index that points elsewhere.
  if (count == std::numeric_limits<uint16_t>::max()) fail(tooMany);
  if (largestFreeBlock(run.heap) < entryBytes) fail("out of memory");
  if (offset > std::numeric_limits<int32_t>::max()) fail("list file too large");
}

void runScan(Run& run, ScanState& state, const std::string& path,
             const std::string& listName, std::shared_ptr<void>* spent) {
  int64_t size = 0;
  std::unique_ptr<ReadFile> file = run.platform->fileSystem().openForReading(path, &size);
  if (!file) listReadFailed(run, listName);

  const SliceLayout layout =
      layoutSlices(size, run.options.sliceBytes, run.options.pollBytes);
  unsigned threads = scanThreads(run.options, run.platform->processorCount(), layout);
  // Threads beyond the scan's own are started only when the heap, less their
  // stacks and slice buffers, still holds the largest index there is: so they
  // never move the line where "out of memory" shows, and a run gives the same
  // result on one CPU as on many.
  const uint64_t perThread = kThreadStackBytes + sliceBufferBytes(run.options.sliceBytes);
  while (threads > 1 &&
         totalFree(run.heap) < kMostEntryBytes + (threads + 1) * perThread) {
    --threads;
  }
  // Gone before the file on any way out, as its threads read it. Once the
  // scan is done no thread reads any more: the file is closed here, and
  // the slices, several megabytes whose pages take a while to give back,
  // may go to the caller.
  auto held = std::make_shared<SlicePipeline>(*file, layout, threads);
  SlicePipeline& slices = *held;

  state.listSize = size;
  InOrder scan{run, state, listName, size};
  int64_t next = 0;           // where the next line starts
  int64_t prevPos = kNoLine;  // where the line before it starts
  uint32_t lines = 0;
  FramedLines head;
  try {
    for (uint64_t k = 0; k < layout.count; ++k) {
      Slice& slice = slices.take(k);
      if (slice.failure) std::rethrow_exception(slice.failure);
      const int64_t end = sliceEnd(layout, k);
      // The lines from the carried start up to the slice's sure line start,
      // or to its end when it has none.
      const bool framedAhead = slice.sureStart != kNoLine && next <= slice.sureStart;
      FramingRange range;
      range.from = next;
      range.prevPos = prevPos;
      range.until = framedAhead ? slice.sureStart : end;
      range.pollBytes = layout.pollBytes;
      frameLines(slice.bytes, range, &head);
      recognizeStretch(scan, Stretch{&slice.bytes, &head, nullptr, next, prevPos, lines,
                                     layout.pollBytes});
      next = head.nextPos;
      if (head.lines > 0) prevPos = head.lastPos;
      lines += head.lines;
      if (framedAhead && next == slice.sureStart) {
        const Stretch ahead{&slice.bytes, &slice.framed, &slice.separators, next,
                            prevPos,      lines,         layout.pollBytes};
        // The line at the sure start was framed without the line before it:
        // whether it polls is known only now.
        const int shift = std::countr_zero(layout.pollBytes);
        if (slice.framed.lines > 0 && crossesPollPoint(prevPos, next, shift)) {
          poll(scan, ahead, lines + 1, prevPos);
        }
        recognizeStretch(scan, ahead);
        next = slice.framed.nextPos;
        if (slice.framed.lines > 0) prevPos = slice.framed.lastPos;
        lines += slice.framed.lines;
      }
      bool longer = slice.longerThanSize;
      slices.release(k);
      if (longer) {
        if (lines > 0) recordProgress(run.console, rowOf(scan, lines, prevPos));
        listReadFailed(run, listName);
      }
    }
  } catch (const std::bad_alloc&) {
    // Rows are recorded only where they are shown; the error names the
    // line recognized last, so its row stands above it.
    if (state.linesRead > 0) {
      recordProgress(run.console, rowOf(scan, state.linesRead, state.linePos));
    }
    throw;
  }
  state.linesRead = lines;
  countOpenEntries(scan, lines);
  if (lines > 0) recordProgress(run.console, rowOf(scan, lines, prevPos));
  stageDone(run.console);
  if (spent != nullptr) *spent = std::move(held);
}

}  // namespace veldix
