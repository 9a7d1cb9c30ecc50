#include "reader/pager.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_files.h"

namespace veldix {
namespace {

// Held at most this much before paging anyway, whatever the screen.
constexpr size_t kMostHeld = 1 << 20;
// Sent to the pager and kept, to be shown again if it fails.
constexpr size_t kReplayBytes = 4 << 20;
constexpr size_t kDirectPiece = 64 * 1024;

// True when `name` is an executable file in a directory of $PATH, so that
// a missing default pager means plain output rather than a shell error.
bool onPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string file;
    file.append(dir.empty() ? std::string_view(".") : dir);
    file.push_back('/');
    file.append(name);
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(file.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

size_t rowsOf(size_t width, size_t columns) {
  return width == 0 ? 1 : (width + columns - 1) / columns;
}

// Adds the rows of the lines `text` ends to *rows; *width carries the
// columns of a line not yet ended from one piece to the next.
void addRows(std::string_view text, size_t columns, size_t* rows, size_t* width) {
  for (char c : text) {
    if (c == '\n') {
      *rows += rowsOf(*width, columns);
      *width = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++*width;
    }
  }
}

std::string statusText(int status) {
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The signal that ended the pager: itself, or the command the shell ran
// for it, which the shell tells as 128 and the signal.
int endingSignal(int status) {
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) < 128 + NSIG)
    return WEXITSTATUS(status) - 128;
  return 0;
}

}  // namespace

std::string pagerCommand(const char* pagerVariable) {
  if (pagerVariable == nullptr) return "less";
  std::string command = pagerVariable;
  if (command.find_first_not_of(" \t") == std::string::npos) return "";
  if (command == "cat") return "";
  return command;
}

size_t screenRows(std::string_view text, size_t columns) {
  if (columns == 0) columns = 80;
  size_t rows = 0;
  size_t width = 0;
  addRows(text, columns, &rows, &width);
  if (width > 0) rows += rowsOf(width, columns);
  return rows;
}

OutputSettings standardOutputSettings() {
  OutputSettings settings;
  settings.fd = STDOUT_FILENO;
  struct winsize size = {};
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    settings.terminal = true;
    settings.rows = size.ws_row;
    settings.columns = size.ws_col;
  }
  const char* variable = getenv("PAGER");
  std::string command = pagerCommand(variable);
  if (!command.empty() && (variable != nullptr || onPath(command)))
    settings.pager = command;
  return settings;
}

StandardOutput::StandardOutput(OutputSettings settings) : settings_(std::move(settings)) {
  bool pages = settings_.terminal && settings_.rows > 0 && !settings_.pager.empty();
  mode_ = pages ? Mode::kHolding : Mode::kDirect;
  if (settings_.columns == 0) settings_.columns = 80;
}

StandardOutput::~StandardOutput() {
  std::string ignored;
  finish(&ignored);
}

void StandardOutput::countRows(std::string_view text) {
  addRows(text, settings_.columns, &rows_, &lineWidth_);
}

size_t StandardOutput::rowsSoFar() const {
  return rows_ + (lineWidth_ > 0 ? rowsOf(lineWidth_, settings_.columns) : 0);
}

void StandardOutput::write(std::string_view text) {
  switch (mode_) {
    case Mode::kHolding:
      held_.append(text);
      countRows(text);
      if (rowsSoFar() >= settings_.rows || held_.size() >= kMostHeld) startPaging();
      break;
    case Mode::kDirect:
      writeDirect(text);
      break;
    case Mode::kPaging:
      sendToPager(text);
      break;
    case Mode::kQuit:
      break;
  }
}

void StandardOutput::writeDirect(std::string_view text) {
  if (failed_) return;
  held_.append(text);
  if (held_.size() >= kDirectPiece) flushDirect();
}

void StandardOutput::flushDirect() {
  if (!failed_ && !held_.empty() && !writeAll(settings_.fd, held_)) {
    failed_ = true;
    reason_ = std::strerror(errno);
  }
  held_.clear();
}

// Runs the pager through the shell, as git runs $PAGER, its standard input
// a pipe from here.
void StandardOutput::startPaging() {
  std::string text = std::move(held_);
  held_.clear();
  mode_ = Mode::kDirect;
  int fds[2];
  if (pipe(fds) != 0) {
    writeDirect(text);
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    writeDirect(text);
    return;
  }
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (settings_.fd != STDOUT_FILENO) dup2(settings_.fd, STDOUT_FILENO);
    // less: quit when it fits, pass colours, keep the screen (git's choice).
    setenv("LESS", "FRX", 0);
    setenv("LV", "-c", 0);
    execl("/bin/sh", "sh", "-c", settings_.pager.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  pager_ = pid;
  pipe_ = fds[1];
  mode_ = Mode::kPaging;
  // The pager owns the terminal until it quits: Ctrl-C is for it, and a
  // reader who quits early closes the pipe, which is no error.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe_);
  sigaction(SIGINT, &ignore, &oldInt_);
  sigaction(SIGQUIT, &ignore, &oldQuit_);
  signalsSaved_ = true;
  sendToPager(text);
}

void StandardOutput::sendToPager(std::string_view text) {
  if (replayable_) {
    if (sent_.size() + text.size() <= kReplayBytes) {
      sent_.append(text);
    } else {
      replayable_ = false;
      sent_.clear();
      sent_.shrink_to_fit();
    }
  }
  if (writeAll(pipe_, text)) return;
  // The pager stopped reading: it was quit, or it failed.
  waitForPager();
}

// Closes the pipe, so that the pager sees the end of the text, and waits
// for it to quit.
void StandardOutput::waitForPager() {
  close(pipe_);
  pipe_ = -1;
  int status = 0;
  while (waitpid(pager_, &status, 0) < 0 && errno == EINTR) {
  }
  pager_ = -1;
  pagerEnded(status);
}

void StandardOutput::pagerEnded(int status) {
  restoreSignals();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    mode_ = Mode::kQuit;
    return;
  }
  // Ended by a signal, it did start: the reader stopped it, or it died.
  pagerSignal_ = endingSignal(status);
  if (pagerSignal_ != 0) {
    mode_ = Mode::kQuit;
    sent_.clear();
    return;
  }
  // It could not start, or it failed: the text must not be lost.
  mode_ = Mode::kDirect;
  if (replayable_) {
    writeDirect(sent_);
  } else if (!failed_) {
    failed_ = true;
    reason_ = "the pager '" + settings_.pager + "' ended with " + statusText(status);
  }
  sent_.clear();
}

void StandardOutput::restoreSignals() {
  if (!signalsSaved_) return;
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGQUIT, &oldQuit_, nullptr);
  signalsSaved_ = false;
}

bool StandardOutput::finish(std::string* reason) {
  if (mode_ == Mode::kHolding) mode_ = Mode::kDirect;
  if (mode_ == Mode::kPaging) waitForPager();
  if (mode_ == Mode::kDirect) flushDirect();
  mode_ = Mode::kQuit;
  if (failed_) *reason = reason_;
  return !failed_;
}

}  // namespace veldix
