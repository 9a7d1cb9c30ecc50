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
};

// A file open for reading.
class ReadFile {
 public:
  virtual ~ReadFile() = default;
  // Reads up to `n` bytes at `offset`. Returns the number read, 0 at the
  // end of the file, or -1 on an error. Several threads may call it at once.
  virtual int64_t readAt(int64_t offset, char* buffer, size_t n) = 0;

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
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_FILES_H_
