// The signals that end a run, for both programs: what their handler undoes
// before the process dies of the signal, and the steps they must not cut.
#ifndef VELDIX_PLATFORM_SIGNALS_H_
#define VELDIX_PLATFORM_SIGNALS_H_

#include <signal.h>

#include <initializer_list>

namespace veldix {

// Installs, for each of `signals`, a handler that removes the live
// temporary file or folder (posix_files.h), runs `also` (async-signal-safe;
// may be null), then lets the process die of the signal as its caller
// expects. A signal the caller ignores stays ignored: the pager relies on
// SIGINT and SIGQUIT doing nothing while it runs, and nohup on SIGHUP.
void installEndingSignalHandlers(std::initializer_list<int> signals,
                                 void (*also)() = nullptr);

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait: a step that
// makes a temporary and registers it, or that swaps folders and removes
// what was swapped out, is done whole or not begun. A signal that came
// meanwhile is delivered when the hold ends.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_SIGNALS_H_
