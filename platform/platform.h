// The one seam between the compiler and the machine it runs on: console,
// files, memory figures. linux_platform.cc is the real one; fake_platform.h
// keeps everything in memory so that tests can run whole runs and check bytes.
#ifndef VELDIX_PLATFORM_PLATFORM_H_
#define VELDIX_PLATFORM_PLATFORM_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veldix {

// A file open for reading from its start.
class ReadFile {
 public:
  virtual ~ReadFile() = default;
  // Reads up to `n` bytes at the current position. Returns the number read,
  // 0 at the end of the file, or -1 on an error.
  virtual int64_t read(char* buffer, size_t n) = 0;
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
};

// What readKey() gives besides a byte.
constexpr int kEndOfInput = -1;
constexpr int kBreakKey = -2;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console. Output bytes are UTF-8 text with terminal controls; the console
  // code above decides what to send.
  virtual bool outputIsTerminal() = 0;
  virtual void writeOutput(std::string_view bytes) = 0;
  virtual void flushOutput() = 0;
  // One key press without echo: a byte ('\r' for Enter), kEndOfInput or
  // kBreakKey when Ctrl-C interrupted the wait.
  virtual int readKey() = 0;
  // True once Ctrl-C was pressed; it stays true.
  virtual bool breakRequested() = 0;
  // The flag that breakRequested() reads, if it is no more than that: the
  // scan polls once a line and reads it itself. Null: call breakRequested().
  virtual const volatile std::sig_atomic_t* breakFlag() { return nullptr; }
  // Drops key presses typed ahead.
  virtual void discardInput() = 0;
  virtual uint64_t monotonicMicros() = 0;

  // Files. Paths are relative to the current directory.
  virtual bool pathExists(const std::string& path) = 0;
  // Opens a regular file for reading and gives its size; null for anything
  // that is missing, unreadable or not a regular file.
  virtual std::unique_ptr<ReadFile> openForReading(const std::string& path,
                                                   int64_t* size) = 0;
  // The entry names of a directory ("." for the current one), unsorted.
  virtual bool listDirectory(const std::string& dir,
                             std::vector<std::string>* names) = 0;
  // Creates a new file exclusively (never through an existing entry) in
  // `dir`, with a name that starts with `prefix`; sets *path.
  virtual std::unique_ptr<WriteFile> createTemporary(const std::string& dir,
                                                     const std::string& prefix,
                                                     std::string* path) = 0;
  virtual bool renameFile(const std::string& from, const std::string& to) = 0;
  virtual void removeFile(const std::string& path) = 0;

  // Bytes the machine can give this process for entries.
  virtual uint64_t memoryCapacity() = 0;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_PLATFORM_H_
