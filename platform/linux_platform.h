// The platform on Linux: standard output and input, POSIX files, the
// process's memory limits and CPUs, Ctrl-C and the terminal's mode.
#ifndef VELDIX_PLATFORM_LINUX_PLATFORM_H_
#define VELDIX_PLATFORM_LINUX_PLATFORM_H_

#include "platform/platform.h"
#include "platform/posix_files.h"

namespace veldix {

// One a process: it installs signal handlers and, while it lives, keeps the
// terminal from echoing "^C" itself (the program writes it). The terminal's
// mode is restored when it is destroyed, at exit, on a fatal signal and
// while the program is stopped (Ctrl-Z); it is taken again on SIGCONT.
class LinuxPlatform : public Platform, public ConsoleDevice {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  FileSystem& fileSystem() override { return files_; }
  ConsoleDevice& consoleDevice() override { return *this; }
  uint64_t memoryCapacity(uint64_t workingBytes) override;
  unsigned processorCount() override;

  bool outputIsTerminal() override;
  void writeOutput(std::string_view bytes) override;
  void flushOutput() override;
  int terminalColumns() override;
  int readKey() override;
  bool breakRequested() override;
  const volatile std::sig_atomic_t* breakFlag() override;
  void discardInput() override;
  uint64_t monotonicMicros() override;

 private:
  PosixFileSystem files_;
  bool outputTerminal_;
  bool inputTerminal_;
  int columns_ = 0;  // the width last asked for; asked again after SIGWINCH
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_LINUX_PLATFORM_H_
