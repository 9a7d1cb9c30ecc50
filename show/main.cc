#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "reader/pager.h"
#include "show/show.h"

namespace {

// A signal that ends the run: a site being written (--html) is removed
// with everything in it, then the program dies of the signal as the
// caller expects.
void onFatalSignal(int signo) {
  veldix::removeLiveTemporary();
  signal(signo, SIG_DFL);
  raise(signo);
}

// A signal the caller ignores stays ignored: the pager relies on SIGINT
// and SIGQUIT doing nothing while it runs, and so may a script.
void installSignalHandlers() {
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  installSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  veldix::PosixFileSystem files;
  veldix::ShowEnvironment environment;
  environment.listVariable = getenv("VELDIX_LIST");
  veldix::StandardOutput out(veldix::standardOutputSettings());
  std::string err;
  int status;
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
  // Messages come after the pager has given the terminal back.
  veldix::writeAll(STDERR_FILENO, err);
  return status;
}
