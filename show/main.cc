#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/memory_reserve.h"
#include "platform/posix_files.h"
#include "platform/signals.h"
#include "reader/pager.h"
#include "show/show.h"

int main(int argc, char** argv) {
  // Each of these ends the run: a site being written (--html) is removed
  // with everything in it first.
  veldix::installEndingSignalHandlers({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  // A file-size limit must show as a failed write, as a full disk does.
  signal(SIGXFSZ, SIG_IGN);
  if (!veldix::holdMemoryReserve()) {
    veldix::writeAll(STDERR_FILENO, "veldix-show: out of memory\n");
    return veldix::kShowFailed;
  }
  int status;
  std::string err;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    veldix::PosixFileSystem files;
    veldix::ShowEnvironment environment;
    environment.listVariable = getenv("VELDIX_LIST");
    veldix::StandardOutput out(veldix::standardOutputSettings());
    try {
      status = veldix::runShow(args, files, environment, out, &err);
    } catch (const std::bad_alloc&) {
      err += "veldix-show: out of memory\n";
      status = veldix::kShowFailed;
    }
    std::string reason;
    if (!out.finish(&reason)) {
      err += "veldix-show: cannot write to standard output: " + reason + "\n";
      status = veldix::kShowFailed;
    }
    // A pager ended by a signal: the status says which, as the shell's would.
    if (out.pagerSignal() != 0) status = 128 + out.pagerSignal();
  } catch (const std::bad_alloc&) {
    err.clear();
    veldix::writeAll(STDERR_FILENO, "veldix-show: out of memory\n");
    return veldix::kShowFailed;
  }
  // Messages come after the pager has given the terminal back.
  veldix::writeAll(STDERR_FILENO, err);
  return status;
}
