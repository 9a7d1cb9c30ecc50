// The file side on POSIX systems, used by both programs.
#ifndef VELDIX_PLATFORM_POSIX_FILES_H_
#define VELDIX_PLATFORM_POSIX_FILES_H_

#include <string_view>

#include "platform/files.h"

namespace veldix {

class PosixFileSystem : public FileSystem {
 public:
  bool pathExists(const std::string& path) override;
  bool statPath(const std::string& path, FileStatus* status) override;
  std::unique_ptr<ReadFile> openForReading(const std::string& path,
                                           int64_t* size) override;
  bool listDirectory(const std::string& dir, std::vector<std::string>* names) override;
  std::unique_ptr<WriteFile> createTemporary(const std::string& dir,
                                             const std::string& prefix,
                                             std::string* path) override;
  bool renameFile(const std::string& from, const std::string& to) override;
  void removeFile(const std::string& path) override;
  void forgetCachedPages(const std::string& path) override;
  bool linkStatus(const std::string& path, FileStatus* status) override;
  bool makeTemporaryDirectory(const std::string& parent, const std::string& prefix,
                              std::string* path) override;
  std::unique_ptr<WriteFile> createFile(const std::string& path) override;
  bool renameDirectory(const std::string& from, const std::string& to) override;
  bool exchangePaths(const std::string& a, const std::string& b) override;
  bool removeDirectory(const std::string& path) override;
  std::unique_ptr<Directory> openDirectory(const std::string& path,
                                           bool followLink) override;
  std::unique_ptr<SignalHold> holdEndingSignals() override;
};

// Writes all of `bytes` to `fd`, going on after short writes and signals;
// false on an error, with errno set.
bool writeAll(int fd, std::string_view bytes);

// Removes the temporary file created and not yet renamed or removed, if
// any, and the temporary folder made and not yet put in place, with the
// files in it. Async-signal-safe: for the handlers of the signals that end
// a run.
void removeLiveTemporary();

}  // namespace veldix

#endif  // VELDIX_PLATFORM_POSIX_FILES_H_
