#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veldix {
namespace {

// What the signal handlers may touch.
volatile sig_atomic_t gBreakRequested = 0;
volatile sig_atomic_t gTerminalSaved = 0;
int gTerminalFd = -1;
struct termios gSavedTerminal;

void restoreTerminal() {
  if (gTerminalSaved) tcsetattr(gTerminalFd, TCSANOW, &gSavedTerminal);
}

void onBreak(int) { gBreakRequested = 1; }

// A signal that ends the run at once: put the terminal back and leave no
// temporary index behind, then die of the signal as the caller expects.
void onFatalSignal(int signo) {
  restoreTerminal();
  removeLiveTemporary();
  signal(signo, SIG_DFL);
  raise(signo);
}

void installHandler(int signo, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: Ctrl-C must end a wait for a key
  sigaction(signo, &action, nullptr);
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

uint64_t availableMemory() {
  FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long value;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kib = value;
      break;
    }
  }
  std::fclose(meminfo);
  return kib * 1024;
}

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
  if (gTerminalFd >= 0 && !background &&
      tcgetattr(gTerminalFd, &gSavedTerminal) == 0) {
    gTerminalSaved = 1;
    std::atexit(restoreTerminal);
    struct termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    tcsetattr(gTerminalFd, TCSANOW, &quiet);
  }
  installHandler(SIGINT, onBreak);
  installHandler(SIGTERM, onFatalSignal);
  installHandler(SIGHUP, onFatalSignal);
  installHandler(SIGQUIT, onFatalSignal);
  // A full disk or file-size limit must show as a failed write, not kill us.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

LinuxPlatform::~LinuxPlatform() {
  restoreTerminal();
  gTerminalSaved = 0;
}

bool LinuxPlatform::outputIsTerminal() { return outputTerminal_; }

void LinuxPlatform::writeOutput(std::string_view bytes) {
  const char* data = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t done = write(STDOUT_FILENO, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to say anything
    }
    data += done;
    n -= static_cast<size_t>(done);
  }
}

void LinuxPlatform::flushOutput() {}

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
    tcsetattr(STDIN_FILENO, TCSANOW, &key);
  }
  unsigned char c = 0;
  ssize_t got = -1;
  if (waitForInputOrBreak()) {
    do {
      got = read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR && !gBreakRequested);
  }
  if (raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &before);
    // The rest of a function or cursor key must not reach the shell.
    if (got == 1 && c != '\r') tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (gBreakRequested) return kBreakKey;
  if (got != 1) return kEndOfInput;
  if (!inputTerminal_ && c == '\n') return '\r';
  return c;
}

int LinuxPlatform::terminalColumns() {
  struct winsize size;
  if (!outputTerminal_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool LinuxPlatform::breakRequested() { return gBreakRequested != 0; }

const volatile std::sig_atomic_t* LinuxPlatform::breakFlag() { return &gBreakRequested; }

void LinuxPlatform::discardInput() {
  if (inputTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);
}

uint64_t LinuxPlatform::monotonicMicros() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 +
         static_cast<uint64_t>(now.tv_nsec) / 1000;
}

uint64_t LinuxPlatform::memoryCapacity() {
  uint64_t capacity = availableMemory();
  if (capacity == 0) capacity = uint64_t{1} << 32;
  for (int resource : {RLIMIT_DATA, RLIMIT_AS}) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      capacity = std::min<uint64_t>(capacity, limit.rlim_cur);
    }
  }
  return capacity;
}

unsigned LinuxPlatform::processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace veldix
