#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/signals.h"

namespace veldix {
namespace {

// What the signal handlers may touch.
volatile sig_atomic_t gBreakRequested = 0;
volatile sig_atomic_t gWindowChanged = 1;  // the width is not yet known
volatile sig_atomic_t gTerminalSaved = 0;
int gTerminalFd = -1;
struct termios gSavedTerminal;
// The mode the program keeps the terminal in (no "^C" echo; at a prompt,
// one key without echo), taken again when the program is continued.
volatile sig_atomic_t gProgramModeSet = 0;
struct termios gProgramMode;

// A stopped or background job must leave the terminal to the foreground
// job: tcsetattr from the background would stop it (SIGTTOU).
bool terminalIsOurs() { return tcgetpgrp(gTerminalFd) == getpgrp(); }

void restoreTerminal() {
  if (gTerminalSaved) tcsetattr(gTerminalFd, TCSANOW, &gSavedTerminal);
}

void onBreak(int) { gBreakRequested = 1; }

void onWindowChange(int) { gWindowChanged = 1; }

void installHandler(int signo, void (*handler)(int), int flags = 0) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signo, &action, nullptr);
}

// Ctrl-Z: the shell gets the terminal back as it was, then the program
// stops as it would by default. It goes on from here when continued.
void onStop(int signo) {
  int savedErrno = errno;
  if (gTerminalSaved && terminalIsOurs())
    tcsetattr(gTerminalFd, TCSANOW, &gSavedTerminal);
  signal(signo, SIG_DFL);
  raise(signo);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signo);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
  installHandler(signo, onStop, SA_RESTART);
  errno = savedErrno;
}

// Continued (after Ctrl-Z, or a stop by another signal): the terminal's
// mode may have been changed meanwhile; the program's is taken again.
void onContinue(int) {
  int savedErrno = errno;
  if (gTerminalSaved && gProgramModeSet && terminalIsOurs()) {
    tcsetattr(gTerminalFd, TCSANOW, &gProgramMode);
  }
  errno = savedErrno;
}

// Sets the terminal's mode and remembers it for onContinue; the signals
// that read it wait until both are done.
void setProgramMode(const struct termios& mode) {
  sigset_t stopAndGo, before;
  sigemptyset(&stopAndGo);
  sigaddset(&stopAndGo, SIGTSTP);
  sigaddset(&stopAndGo, SIGCONT);
  sigprocmask(SIG_BLOCK, &stopAndGo, &before);
  gProgramMode = mode;
  gProgramModeSet = 1;
  tcsetattr(gTerminalFd, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A closed standard descriptor would be handed to the next file opened:
// the console's rows would go into the index, or keys be read from the list.
void keepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // takes fd
    }
  }
}

// A /proc file whole, into `text` on the stack: reading it must not change
// what it tells. Empty when it cannot be read.
template <size_t N>
void readProcFile(const char* path, char (&text)[N]) {
  size_t length = 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (length + 1 < N) {
      ssize_t got = read(fd, text + length, N - 1 - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<size_t>(got);
    }
    close(fd);
  }
  text[length] = '\0';
}

// The figure in kB that follows `key` at the start of a line of `text`, in
// bytes; false when it is not there.
bool procFigure(const char* text, const char* key, uint64_t* bytes) {
  size_t keyLength = std::strlen(key);
  for (const char* line = text; *line != '\0';) {
    if (std::strncmp(line, key, keyLength) == 0) {
      char* end = nullptr;
      unsigned long long kib = std::strtoull(line + keyLength, &end, 10);
      if (end == line + keyLength) return false;
      *bytes = static_cast<uint64_t>(kib) * 1024;
      return true;
    }
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return false;
}

// What a limit leaves of itself when `held` already counts against it.
uint64_t leftUnder(int resource, uint64_t held) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<uint64_t>::max();
  }
  uint64_t bytes = limit.rlim_cur;
  return bytes > held ? bytes - held : 0;
}

// The allocator grows its heap by what is asked plus a pad of 128 KiB
// (glibc's default), and fails when the pad does not fit: that, a page of
// rounding and the run's small strings must stay free besides the entries.
constexpr uint64_t kAllocatorReserve = 192 * 1024;

// Waits until standard input has a byte (or its end) or Ctrl-C comes. The
// flag is tested with SIGINT blocked and ppoll unblocks it atomically, so a
// Ctrl-C just before the wait cannot be missed. False on Ctrl-C.
bool waitForInputOrBreak() {
  sigset_t blockBreak;
  sigset_t before;
  sigemptyset(&blockBreak);
  sigaddset(&blockBreak, SIGINT);
  sigprocmask(SIG_BLOCK, &blockBreak, &before);
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready = 0;
  while (!gBreakRequested) {
    ready = ppoll(&input, 1, nullptr, &before);
    if (ready >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !gBreakRequested;
}

}  // namespace

LinuxPlatform::LinuxPlatform()
    : outputTerminal_(isatty(STDOUT_FILENO) == 1),
      inputTerminal_(isatty(STDIN_FILENO) == 1) {
  keepStandardDescriptorsOpen();
  // The program writes "^C" itself; the terminal's own echo would double
  // it. Standard output may be the terminal when the input is redirected.
  gTerminalFd = inputTerminal_ ? STDIN_FILENO : outputTerminal_ ? STDOUT_FILENO : -1;
  // A background job leaves its controlling terminal alone: tcsetattr
  // would stop it (SIGTTOU), and Ctrl-C cannot reach it there anyway.
  pid_t foreground = gTerminalFd >= 0 ? tcgetpgrp(gTerminalFd) : -1;
  bool background = foreground != -1 && foreground != getpgrp();
  if (gTerminalFd >= 0 && !background && tcgetattr(gTerminalFd, &gSavedTerminal) == 0) {
    gTerminalSaved = 1;
    std::atexit(restoreTerminal);
    struct termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    setProgramMode(quiet);
  }
  installHandler(SIGINT, onBreak);
  installHandler(SIGWINCH, onWindowChange, SA_RESTART);
  installHandler(SIGCONT, onContinue, SA_RESTART);
  // A job that was started with Ctrl-Z ignored keeps it so.
  struct sigaction stop;
  if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN) {
    installHandler(SIGTSTP, onStop, SA_RESTART);
  }
  // These end the run at once: the terminal back as it was, no temporary
  // index left behind.
  installEndingSignalHandlers({SIGTERM, SIGHUP, SIGQUIT}, restoreTerminal);
  // A full disk or file-size limit must show as a failed write, not kill us.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

LinuxPlatform::~LinuxPlatform() {
  restoreTerminal();
  gTerminalSaved = 0;
  gProgramModeSet = 0;
}

bool LinuxPlatform::outputIsTerminal() { return outputTerminal_; }

void LinuxPlatform::writeOutput(std::string_view bytes) {
  // A failed write leaves nowhere to say anything.
  writeAll(STDOUT_FILENO, bytes);
}

void LinuxPlatform::flushOutput() {}

// The key mode is the program's own while it waits, so that a stop and
// continue at the prompt comes back to it.
void setKeyboardMode(const struct termios& mode) {
  if (gTerminalSaved && gTerminalFd == STDIN_FILENO) {
    setProgramMode(mode);
  } else {
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
}

int LinuxPlatform::readKey() {
  struct termios before;
  bool raw = inputTerminal_ && tcgetattr(STDIN_FILENO, &before) == 0;
  if (raw) {
    // One key, no echo, no Enter needed; Enter gives '\r'.
    struct termios key = before;
    key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    key.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    key.c_cc[VMIN] = 1;
    key.c_cc[VTIME] = 0;
    setKeyboardMode(key);
  }
  unsigned char c = 0;
  ssize_t got = -1;
  if (waitForInputOrBreak()) {
    do {
      got = read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR && !gBreakRequested);
  }
  if (raw) {
    setKeyboardMode(before);
    // The rest of a function or cursor key must not reach the shell.
    if (got == 1 && c != '\r') tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (gBreakRequested) return kBreakKey;
  if (got != 1) return kEndOfInput;
  if (!inputTerminal_ && c == '\n') return '\r';
  return c;
}

int LinuxPlatform::terminalColumns() {
  if (!outputTerminal_) return 0;
  // Asked once, and again only after the terminal said it changed; the
  // flag is cleared first, so a change while asking is not lost.
  if (gWindowChanged) {
    gWindowChanged = 0;
    struct winsize size;
    columns_ = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  }
  return columns_;
}

bool LinuxPlatform::breakRequested() { return gBreakRequested != 0; }

const volatile std::sig_atomic_t* LinuxPlatform::breakFlag() { return &gBreakRequested; }

void LinuxPlatform::discardInput() {
  if (inputTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);
}

uint64_t LinuxPlatform::monotonicMicros() { return monotonicClockMicros(); }

uint64_t LinuxPlatform::memoryCapacity(uint64_t workingBytes) {
  char text[8192];
  uint64_t capacity = uint64_t{1} << 32;
  readProcFile("/proc/meminfo", text);
  procFigure(text, "MemAvailable:", &capacity);
  // The data limit counts private writable mappings (VmData), the
  // address-space limit every mapping (VmSize): code, libraries, stacks.
  uint64_t data = 0;
  uint64_t size = 0;
  readProcFile("/proc/self/status", text);
  procFigure(text, "VmData:", &data);
  procFigure(text, "VmSize:", &size);
  capacity = std::min(capacity, leftUnder(RLIMIT_DATA, data));
  capacity = std::min(capacity, leftUnder(RLIMIT_AS, size));
  uint64_t reserved = kAllocatorReserve + workingBytes;
  return capacity > reserved ? capacity - reserved : 0;
}

unsigned LinuxPlatform::processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace veldix
