#include "platform/signals.h"

#include <cstring>

#include "platform/posix_files.h"

namespace veldix {
namespace {

void (*gAlso)() = nullptr;

// Leaves no temporary behind, puts back what `also` restores (the
// terminal), then dies of the signal as the caller expects.
void onEndingSignal(int signo) {
  removeLiveTemporary();
  if (gAlso != nullptr) gAlso();
  signal(signo, SIG_DFL);
  raise(signo);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void installEndingSignalHandlers(std::initializer_list<int> signals, void (*also)()) {
  gAlso = also;
  for (int signo : signals) {
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first one's
    // clean-up is done, and then finds the default action.
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signo, &action, nullptr);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signo : kEndingSignals) sigaddset(&ending, signo);
  sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace veldix
