// The platform on Linux: standard output and input, POSIX files, the
// process's memory limits, Ctrl-C and the terminal's mode.
#ifndef VELDIX_PLATFORM_LINUX_PLATFORM_H_
#define VELDIX_PLATFORM_LINUX_PLATFORM_H_

#include "platform/platform.h"

namespace veldix {

// One a process: it installs signal handlers and, while it lives, keeps the
// terminal from echoing "^C" itself (the program writes it). The terminal's
// mode is restored when it is destroyed, at exit and on a fatal signal.
class LinuxPlatform : public Platform {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  bool outputIsTerminal() override;
  void writeOutput(std::string_view bytes) override;
  void flushOutput() override;
  int readKey() override;
  bool breakRequested() override;
  const volatile std::sig_atomic_t* breakFlag() override;
  void discardInput() override;
  uint64_t monotonicMicros() override;

  bool pathExists(const std::string& path) override;
  std::unique_ptr<ReadFile> openForReading(const std::string& path,
                                           int64_t* size) override;
  bool listDirectory(const std::string& dir,
                     std::vector<std::string>* names) override;
  std::unique_ptr<WriteFile> createTemporary(const std::string& dir,
                                             const std::string& prefix,
                                             std::string* path) override;
  bool renameFile(const std::string& from, const std::string& to) override;
  void removeFile(const std::string& path) override;

  uint64_t memoryCapacity() override;

 private:
  bool outputTerminal_;
  bool inputTerminal_;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_LINUX_PLATFORM_H_
