#include "driver/compiler.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <optional>

#include "index/writer.h"
#include "scan/header.h"
#include "scan/scan.h"
#include "scan/slices.h"
#include "text/dos_names.h"

namespace veldix {
namespace {

// Each of the first three rows carries its own row end, in this byte order.
constexpr char kHelpText[] =
    "help compiler v1.0 for the interrupt list by pellisar\n\r"
    "     usage: VELDIX.EXE [input_file]\n\r"
    "            VELDIX.EXE -? for help\r\n"
    "     default input_file is INTERRUP.LST, output file is INTERRUP.IDX";

#ifndef VELDIX_VERSION
#define VELDIX_VERSION "0"
#endif

// Only as the one argument: anything else is still a list's name.
bool wantsVersion(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "--version";
}

bool wantsHelp(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& first = args[0];
  return args.size() >= 2 || first.find('?') != std::string::npos || first == "-h" ||
         first == "--help";
}

// Under a tight limit the list is read in smaller slices, so that the
// memory goes to the entries: an eighth of the room at most, but never
// less than this.
constexpr size_t kSmallestSlice = 64 * 1024;

size_t sliceBytesFor(size_t wanted, uint64_t room) {
  uint64_t share = std::max<uint64_t>(room / 8, kSmallestSlice);
  return static_cast<size_t>(std::min<uint64_t>(wanted, share));
}

// Where the run stands, for a failed allocation: within the scan's lines it
// is reported at its line, elsewhere without one.
enum class Stage { kBeforeScan, kScanning, kAfterScan };

void runPhases(Run& run, ScanState& state, const std::vector<std::string>& givenArgs,
               Stage& stage, ListWatch& watch) {
  std::vector<std::string> args;
  for (const std::string& arg : givenArgs) {
    if (!arg.empty()) args.push_back(arg);
  }
  if (wantsHelp(args)) {
    writeText(run.console, kHelpText);
    endRow(run.console);
    return;
  }
  if (wantsVersion(args)) {
    writeText(run.console, "veldix " VELDIX_VERSION);
    endRow(run.console);
    return;
  }
  std::string listName = args.empty() ? "interrupt.lst" : args[0];

  std::string listPath = findListFile(run.platform->fileSystem(), listName);
  int64_t size = 0;
  std::unique_ptr<ReadFile> textFile;
  if (!listPath.empty())
    textFile = run.platform->fileSystem().openForReading(listPath, &size);
  if (!textFile) {
    fileError(run.console, "error opening input file ", listName,
              ", run veldix.exe -? for help");
  }
  // The list as opened, compared with the list at the end of the scan
  // however it ends: the header check and the scan each read it.
  watch.files = &run.platform->fileSystem();
  watch.path = listPath;
  watch.name = listName;
  if (textFile->status(&watch.opened)) run.console.list = &watch;
  checkListHeader(run, *textFile, size, listName);
  textFile.reset();

  uint64_t startFree = totalFree(run.heap);
  stage = Stage::kScanning;
  // The scan's buffers are given back while the index is synced: the
  // pages take a while, and the sync is waited for in any case.
  std::shared_ptr<void> spent;
  runScan(run, state, listPath, listName, &spent);
  stage = Stage::kAfterScan;
  if (run.console.list != nullptr && listChanged(watch))
    listUnreadable(run.console, listName);
  run.console.list = nullptr;

  writeIndex(run, state.topics, state.tables, findIndexName(run.platform->fileSystem()),
             [&spent] { spent.reset(); });
  // The new index is in place: whatever comes now, the run has done its work.
  run.console.breakEnds = false;

  // Composed without taking memory: the index stands now, and a refused
  // allocation here would end a run that succeeded with an error.
  constexpr std::string_view kUsed = "temporary used memory ";
  constexpr std::string_view kBytes = " bytes";
  char report[kUsed.size() + 20 + kBytes.size()];
  char* end = std::copy(kUsed.begin(), kUsed.end(), report);
  end = std::to_chars(end, end + 20, startFree - totalFree(run.heap)).ptr;
  end = std::copy(kBytes.begin(), kBytes.end(), end);
  writeText(run.console, std::string_view(report, static_cast<size_t>(end - report)));
  endRow(run.console);
  writeText(run.console, "done.");
  endRow(run.console);
}

}  // namespace

uint64_t runWorkingBytes(const RunOptions& options) {
  // The scan's own slice buffer and the framing of one slice (at most an
  // event for every line, usually far fewer), the header check's buffer and
  // the redirected transcript; the writer's buffer and the table ordering's
  // counts. The scan's further threads are started only when the heap, less
  // their stacks and slices, still holds the largest index there is
  // (scan.cc): they never take what an entry would need, and are not
  // counted here.
  return sliceBufferBytes(options.sliceBytes) + options.sliceBytes / 4 +
         2 * kRunBufferBytes + indexWorkingBytes();
}

int runCompiler(Platform& platform, const std::vector<std::string>& args,
                const RunOptions& options) {
  Run run;
  run.platform = &platform;
  run.options = options;
  run.options.sliceBytes = sliceBytesFor(options.sliceBytes, platform.memoryCapacity(0));
  initHeap(run.heap, platform.memoryCapacity(runWorkingBytes(run.options)));
  // Made within the try: even the empty entry lists take memory.
  std::optional<ScanState> state;
  Stage stage = Stage::kBeforeScan;
  ListWatch watch;
  int status = 0;
  try {
    initConsole(run.console, platform.consoleDevice());
    state.emplace();
    runPhases(run, *state, args, stage, watch);
  } catch (const RunEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    // Entries are checked against the accounting heap first, which leaves
    // the run's own buffers out; this is the machine refusing memory all
    // the same. Any temporary index is gone by now.
    status = 1;
    try {
      if (stage == Stage::kScanning && state->linesRead > 0) {
        fatalError(run.console, state->linesRead, "out of memory");
      }
      startFreshRow(run.console);
      writeText(run.console, "error : out of memory");
      endRow(run.console);
    } catch (const RunEnd& end) {
      status = end.status;  // the fatal row, or a Ctrl-C while showing it
    } catch (const std::bad_alloc&) {
      // Not even the row: the status says it.
    }
  }
  try {
    finishConsole(run.console);
  } catch (const std::bad_alloc&) {
    // Every row that says how the run ended was handed on when written.
  }
  return status;
}

}  // namespace veldix
