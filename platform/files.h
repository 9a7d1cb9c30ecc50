// The file side of the seam to the machine: what both programs need of the
// file system. posix_files.cc is the real one; tests/fake_platform.h keeps
// files in memory.
#ifndef VELDIX_PLATFORM_FILES_H_
#define VELDIX_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldix {

struct FileStatus {
  bool directory = false;
  bool regular = false;
  bool symlink = false;  // only from linkStatus, which does not follow links
  int64_t size = 0;
  uint32_t mode = 0;  // permission bits, mode & 0777
  uint32_t group = 0;
  int64_t modifiedNanos = 0;  // since the epoch
  int64_t changedNanos = 0;   // the status's last change, since the epoch
  // Which file it is: the same pair for two names of one file, a new one
  // for a file written anew under the old name.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Whether two statuses are of one file that was not written or changed in
// between, as far as the file system's times can tell.
inline bool sameFileUnchanged(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNanos == b.modifiedNanos && a.changedNanos == b.changedNanos;
}

// A file open for reading.
class ReadFile {
 public:
  virtual ~ReadFile() = default;
  // Reads up to `n` bytes at `offset`. Returns the number read, 0 at the
  // end of the file, or -1 on an error. Several threads may call it at once.
  virtual int64_t readAt(int64_t offset, char* buffer, size_t n) = 0;

  // The status of the file as it is now, whatever its name names meanwhile;
  // false when not known.
  virtual bool status(FileStatus* /*status*/) { return false; }

  // Reads on from where the last read() ended, for the header check.
  int64_t read(char* buffer, size_t n) {
    int64_t got = readAt(position_, buffer, n);
    if (got > 0) position_ += got;
    return got;
  }

 private:
  int64_t position_ = 0;
};

// A new file open for writing from its start.
class WriteFile {
 public:
  virtual ~WriteFile() = default;
  virtual bool write(const char* data, size_t n) = 0;
  // Pushes what was written to storage, so a rename after it cannot expose
  // a file that is shorter than what was written.
  virtual bool sync() = 0;
  virtual bool close() = 0;
  // Gives the file the permission bits and, where the process may, the group
  // of the file it is to replace. False when the bits could not be set.
  virtual bool adoptPermissions(const FileStatus& of) = 0;
};

// A folder held by what it is rather than by its name: it stays the folder
// that was opened wherever it is moved, and what is done in it never goes
// through a link, nor anywhere outside it.
class Directory {
 public:
  virtual ~Directory() = default;
  // Its device and inode are the ones to compare.
  virtual bool status(FileStatus* status) = 0;
  // Removes the entry `name` (no slash) if it is no folder: a link itself,
  // never what it points at. False, with errno set, when it cannot.
  virtual bool removeEntry(const std::string& name) = 0;
  // Waits for, then holds, a lock on the folder that other runs of the
  // program take too; released when the handle goes. False when the file
  // system has no such locks.
  virtual bool lock() = 0;
};

// While it lives, the signals that end a run wait (platform/signals.h).
class SignalHold {
 public:
  virtual ~SignalHold() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Paths are relative to the current directory.
  virtual bool pathExists(const std::string& path) = 0;
  // The status of what `path` names, links followed; false if nothing.
  virtual bool statPath(const std::string& path, FileStatus* status) = 0;
  // Opens a regular file for reading and gives its size; null for anything
  // that is missing, unreadable or not a regular file, with errno saying why.
  virtual std::unique_ptr<ReadFile> openForReading(const std::string& path,
                                                   int64_t* size) = 0;
  // The entry names of a directory ("." for the current one), unsorted;
  // false when it cannot be listed.
  virtual bool listDirectory(const std::string& dir, std::vector<std::string>* names) = 0;
  // Creates a new file exclusively (never through an existing entry) in
  // `dir`, with a name that starts with `prefix`; sets *path.
  virtual std::unique_ptr<WriteFile> createTemporary(const std::string& dir,
                                                     const std::string& prefix,
                                                     std::string* path) = 0;
  virtual bool renameFile(const std::string& from, const std::string& to) = 0;
  virtual void removeFile(const std::string& path) = 0;
  // The regular file `path` (not a link) is about to be replaced: the
  // pages the system holds of it are given up now, so that the rename
  // over it need not. Its contents stay as they are.
  virtual void forgetCachedPages(const std::string& path) { (void)path; }

  // Folders, for writing a set of files that is put in place whole. On a
  // failure errno says why.

  // The status of what `path` names, a symbolic link itself and not what it
  // points at; false if nothing is there.
  virtual bool linkStatus(const std::string& path, FileStatus* status) = 0;
  // Creates a new empty folder in `parent`, with a name that starts with
  // `prefix` and the permissions the umask gives; sets *path.
  virtual bool makeTemporaryDirectory(const std::string& parent,
                                      const std::string& prefix, std::string* path) = 0;
  // Creates a new file exclusively: never through an existing entry or a
  // symbolic link.
  virtual std::unique_ptr<WriteFile> createFile(const std::string& path) = 0;
  // Renames a folder onto a name that is free or an empty folder.
  virtual bool renameDirectory(const std::string& from, const std::string& to) = 0;
  // Swaps two entries at once, so that neither name is ever missing.
  virtual bool exchangePaths(const std::string& a, const std::string& b) = 0;
  // Removes an empty folder.
  virtual bool removeDirectory(const std::string& path) = 0;
  // Opens the folder `path` names. Unless `followLink`, a symbolic link
  // there is refused (errno ELOOP) rather than followed. Null, with errno
  // set, for anything but a folder.
  virtual std::unique_ptr<Directory> openDirectory(const std::string& path,
                                                   bool followLink) = 0;
  // Holds the signals that end a run, so that a step of several calls is
  // done whole or not begun; they come when the hold goes.
  virtual std::unique_ptr<SignalHold> holdEndingSignals() = 0;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_FILES_H_
