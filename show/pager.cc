#include "show/pager.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace veldix {
namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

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

// Runs `command` through the shell, as git runs $PAGER, and feeds it
// `text`. False when the pager could not be started at all, so that the
// caller still shows the text.
bool runPager(const std::string& command, const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    // less: quit when it fits, pass colours, keep the screen (git's choice).
    setenv("LESS", "FRX", 0);
    setenv("LV", "-c", 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  // The pager owns the terminal until it quits: Ctrl-C is for it, and a
  // reader who quits early closes the pipe, which is no error.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction oldPipe, oldInt, oldQuit;
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  writeAll(fds[1], text);
  close(fds[1]);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // 126 and 127: the shell could not find or run the pager.
  if (waited == pid && WIFEXITED(status) &&
      (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
    return false;
  }
  return true;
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
  while (!text.empty()) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    size_t width = 0;
    for (char c : line) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    }
    rows += width == 0 ? 1 : (width + columns - 1) / columns;
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return rows;
}

bool writeStandardOutput(const std::string& text) {
  if (text.empty()) return true;
  struct winsize size = {};
  if (isatty(STDOUT_FILENO) == 1 &&
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      screenRows(text, size.ws_col) >= size.ws_row) {
    const char* variable = getenv("PAGER");
    std::string command = pagerCommand(variable);
    bool available = !command.empty() && (variable != nullptr || onPath(command));
    if (available && runPager(command, text)) return true;
  }
  return writeAll(STDOUT_FILENO, text);
}

}  // namespace veldix
