#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/signals.h"

namespace veldix {
namespace {

// What the signal handlers may touch: a path that is live while it holds a
// temporary of ours, fixed storage so that a handler reads no heap.
struct LivePath {
  volatile sig_atomic_t active = 0;
  char path[4096];
};

void registerPath(LivePath& live, const std::string& path) {
  if (path.size() >= sizeof live.path) return;
  live.active = 0;
  std::memcpy(live.path, path.c_str(), path.size() + 1);
  live.active = 1;
}

void forgetPath(LivePath& live, const std::string& path) {
  if (live.active && path == live.path) live.active = 0;
}

// The one temporary file alive, and the one temporary folder: a site
// being written.
LivePath gTemporary;
LivePath gFolder;

// Empties and removes the folder with system calls only, since opendir may
// allocate. The folder is flat; a subfolder in it stays, and so does it.
void removeFolderFromHandler(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      bool dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
      if (!dot) unlinkat(fd, name, 0);
      at += length;
    }
  }
  close(fd);
  rmdir(path);
}

void fillStatus(const struct stat& st, FileStatus* status) {
  status->directory = S_ISDIR(st.st_mode);
  status->regular = S_ISREG(st.st_mode);
  status->size = st.st_size;
  status->mode = st.st_mode & 0777;
  status->group = st.st_gid;
  status->modifiedNanos =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status->changedNanos =
      static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  status->device = st.st_dev;
  status->inode = st.st_ino;
}

class PosixReadFile : public ReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { close(fd_); }
  int64_t readAt(int64_t offset, char* buffer, size_t n) override {
    for (;;) {
      ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) return -1;
    }
  }
  bool status(FileStatus* status) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    fillStatus(st, status);
    return true;
  }

 private:
  int fd_;
};

class PosixDirectory : public Directory {
 public:
  explicit PosixDirectory(int fd) : fd_(fd) {}
  ~PosixDirectory() override { close(fd_); }
  bool status(FileStatus* status) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    fillStatus(st, status);
    return true;
  }
  bool removeEntry(const std::string& name) override {
    return unlinkat(fd_, name.c_str(), 0) == 0;
  }
  bool lock() override {
    for (;;) {
      if (flock(fd_, LOCK_EX) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

 private:
  int fd_;
};

class PosixSignalHold : public SignalHold {
  EndingSignalsHeld held_;
};

class PosixWriteFile : public WriteFile {
 public:
  explicit PosixWriteFile(int fd) : fd_(fd) {}
  void take(int fd) { fd_ = fd; }
  ~PosixWriteFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool write(const char* data, size_t n) override {
    return writeAll(fd_, std::string_view(data, n));
  }
  bool sync() override { return fsync(fd_) == 0; }
  bool close() override {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool adoptPermissions(const FileStatus& of) override {
    // The group first: changing it may clear set-group bits that fchmod sets.
    // Only a group the process belongs to can be given; else it stays.
    if (fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(of.group)) != 0) {
      errno = 0;
    }
    return fchmod(fd_, static_cast<mode_t>(of.mode & 0777)) == 0;
  }

 private:
  int fd_;
};

// A name in `dir` that no other run takes: the process, a count and the
// clock. Creation is exclusive all the same; a taken name is tried again.
std::string temporaryName(const std::string& dir, const std::string& prefix) {
  static unsigned counter = 0;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%ld.%u.%llx", static_cast<long>(getpid()),
                counter++, static_cast<unsigned long long>(monotonicClockMicros()));
  return dir + "/" + prefix + suffix;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

void removeLiveTemporary() {
  if (gTemporary.active) unlink(gTemporary.path);
  if (gFolder.active) removeFolderFromHandler(gFolder.path);
}

bool PosixFileSystem::pathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool PosixFileSystem::statPath(const std::string& path, FileStatus* status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  fillStatus(st, status);
  return true;
}

std::unique_ptr<ReadFile> PosixFileSystem::openForReading(const std::string& path,
                                                          int64_t* size) {
  // O_NONBLOCK so that a named pipe given as the list cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *size = st.st_size;
  return std::make_unique<PosixReadFile>(fd);
}

bool PosixFileSystem::listDirectory(const std::string& dir,
                                    std::vector<std::string>* names) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return false;
  while (struct dirent* entry = readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    names->push_back(entry->d_name);
  }
  closedir(handle);
  return true;
}

std::unique_ptr<WriteFile> PosixFileSystem::createTemporary(const std::string& dir,
                                                            const std::string& prefix,
                                                            std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = temporaryName(dir, prefix);
    // What takes memory comes first: once the file exists, nothing may
    // fail before the caller owns it.
    auto file = std::make_unique<PosixWriteFile>(-1);
    path->reserve(candidate.size());
    // A signal between the creation and the registration would leave the
    // file behind: the handler learns its name first.
    int fd = -1;
    int openError = 0;
    {
      EndingSignalsHeld held;
      fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                0666);
      openError = errno;
      if (fd >= 0) registerPath(gTemporary, candidate);
    }
    if (fd >= 0) {
      file->take(fd);
      *path = candidate;  // within the room reserved
      return file;
    }
    if (openError != EEXIST) return nullptr;
  }
  return nullptr;
}

bool PosixFileSystem::renameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  forgetPath(gTemporary, from);
  return true;
}

void PosixFileSystem::removeFile(const std::string& path) {
  unlink(path.c_str());
  forgetPath(gTemporary, path);
}

void PosixFileSystem::forgetCachedPages(const std::string& path) {
  // Only a regular file is opened: a device or a pipe opened by mistake
  // could do something of its own.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == st.st_ino &&
      opened.st_dev == st.st_dev) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  close(fd);
}

bool PosixFileSystem::linkStatus(const std::string& path, FileStatus* status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  fillStatus(st, status);
  status->symlink = S_ISLNK(st.st_mode);
  return true;
}

bool PosixFileSystem::makeTemporaryDirectory(const std::string& parent,
                                             const std::string& prefix,
                                             std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = temporaryName(parent, prefix);
    int made = -1;
    int error = 0;
    {
      EndingSignalsHeld held;
      // 0777 so that the umask decides, as for any folder the user makes.
      made = mkdir(candidate.c_str(), 0777);
      error = errno;
      if (made == 0) registerPath(gFolder, candidate);
    }
    if (made == 0) {
      *path = candidate;
      return true;
    }
    if (error != EEXIST) {
      errno = error;
      return false;
    }
  }
  return false;
}

std::unique_ptr<WriteFile> PosixFileSystem::createFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixWriteFile>(fd);
}

bool PosixFileSystem::renameDirectory(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  forgetPath(gFolder, from);
  return true;
}

bool PosixFileSystem::exchangePaths(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return false;
  }
  // What the temporary name holds now is the other entry, not ours to empty.
  forgetPath(gFolder, a);
  forgetPath(gFolder, b);
  return true;
}

bool PosixFileSystem::removeDirectory(const std::string& path) {
  if (rmdir(path.c_str()) != 0) return false;
  forgetPath(gFolder, path);
  return true;
}

std::unique_ptr<Directory> PosixFileSystem::openDirectory(const std::string& path,
                                                          bool followLink) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  int fd = open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixDirectory>(fd);
}

std::unique_ptr<SignalHold> PosixFileSystem::holdEndingSignals() {
  return std::make_unique<PosixSignalHold>();
}

}  // namespace veldix
