#include "driver/compiler.h"

#include <memory>

#include "index/writer.h"
#include "platform/dos_names.h"
#include "scan/header.h"
#include "scan/scan.h"
#include "scan/slices.h"

namespace veldix {
namespace {

// Each of the first three rows carries its own row end, in this byte order.
constexpr char kHelpText[] =
    "help compiler v1.0 for the interrupt list by pellisar\n\r"
    "     usage: VELDIX.EXE [input_file]\n\r"
    "            VELDIX.EXE -? for help\r\n"
    "     default input_file is INTERRUP.LST, output file is INTERRUP.IDX";

bool wantsHelp(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& first = args[0];
  return args.size() >= 2 || first.find('?') != std::string::npos ||
         first == "-h" || first == "--help";
}

void runPhases(Run& run, ScanState& state,
               const std::vector<std::string>& givenArgs) {
  std::vector<std::string> args;
  for (const std::string& arg : givenArgs) {
    if (!arg.empty()) args.push_back(arg);
  }
  if (wantsHelp(args)) {
    writeText(run.console, kHelpText);
    endRow(run.console);
    return;
  }
  std::string listName = args.empty() ? "interrupt.lst" : args[0];

  std::string listPath = findListFile(run.platform->fileSystem(), listName);
  int64_t size = 0;
  std::unique_ptr<ReadFile> textFile;
  if (!listPath.empty()) textFile = run.platform->fileSystem().openForReading(listPath, &size);
  if (!textFile) {
    fileError(run.console, "error opening input file ", listName,
              ", run veldix.exe -? for help");
  }
  checkListHeader(run, *textFile, size, listName);
  textFile.reset();

  uint64_t startFree = totalFree(run.heap);
  runScan(run, state, listPath, listName);

  writeIndex(run, state, findIndexName(run.platform->fileSystem()));

  std::string report = "temporary used memory ";
  appendIntField(&report, startFree - totalFree(run.heap), 0);
  report += " bytes";
  writeText(run.console, report);
  endRow(run.console);
  writeText(run.console, "done.");
  endRow(run.console);
}

}  // namespace

uint64_t runWorkingBytes(const RunOptions& options, unsigned /*processors*/) {
  // The scan's own slice buffer and the framing of one slice (at most an
  // event for every line, usually far fewer), the header check's buffer,
  // the redirected transcript and the writer's buffer. The scan's further
  // threads are started only when the heap, less their stacks and slices,
  // still holds the largest index there is (scan.cc): they never take what
  // an entry would need, and are not counted here.
  return sliceBufferBytes(options.sliceBytes) + options.sliceBytes / 4 + 3 * 64 * 1024;
}

int runCompiler(Platform& platform, const std::vector<std::string>& args,
                const RunOptions& options) {
  Run run;
  run.platform = &platform;
  run.options = options;
  initConsole(run.console, platform.consoleDevice());
  initHeap(run.heap, platform.memoryCapacity());
  ScanState state;
  int status = 0;
  try {
    runPhases(run, state, args);
  } catch (const RunEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    // Entries are checked against the accounting heap first; this is the
    // machine refusing memory all the same.
    status = 1;
    try {
      fatalError(run.console, state.linesRead, "out of memory");
    } catch (const RunEnd&) {
    }
  }
  finishConsole(run.console);
  return status;
}

}  // namespace veldix
