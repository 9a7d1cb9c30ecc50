// An in-memory platform for tests: files in a map, the console's bytes
// recorded, keys scripted, a heap of any size, and faults on demand. It is
// the file side and the console side at once, so a test sets both on one
// object.
#ifndef VELDIX_TESTS_FAKE_PLATFORM_H_
#define VELDIX_TESTS_FAKE_PLATFORM_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/platform.h"

namespace veldix {

struct FakeFile {
  std::string data;
  bool directory = false;
  bool symlink = false;  // seen as such only by linkStatus
  bool unreadable = false;
  // Faults while reading: a read at or past `failReadAt` fails; one at or
  // past `endsAt` finds the end early (the file shrank). -1: none.
  int64_t failReadAt = -1;
  int64_t endsAt = -1;
  // Opens that succeed before the file cannot be opened any more; -1: all.
  int opensLeft = -1;
  // The size an open or a status gives, when not the data's (a file of
  // /proc says 0); -1: the data's.
  int64_t reportedSize = -1;
  uint32_t mode = 0644;
  uint32_t group = 0;
  int64_t modifiedNanos = 0;
  int64_t changedNanos = 0;
  uint64_t inode = 0;  // given when first asked for; kept through renames
};

class FakePlatform : public Platform, public FileSystem, public ConsoleDevice {
 public:
  // Paths as the program names them: "name" in the current directory,
  // "dir/name" below it. A directory exists when it is added or holds files.
  std::map<std::string, FakeFile> files;
  std::set<std::string> readOnlyDirs;
  // Directories that can be written and entered but not listed (mode -wx).
  std::set<std::string> unlistableDirs;

  bool terminal = false;
  int columns = 0;  // the terminal's width; 0: not known
  bool keyboardIsTerminal = false;
  std::string output;    // every byte written to standard output
  int outputWrites = 0;  // the writes that carried them
  std::deque<int> keys;  // bytes or kBreakKey; then end of input
  int keysRead = 0;
  // Ctrl-C becomes pending at this call of breakRequested() (1-based); 0: never.
  uint64_t breakAtPoll = 0;
  uint64_t breakPolls = 0;
  uint64_t clockMicros = 0;
  uint64_t clockStepMicros = 0;  // added at every reading of the clock
  // What the entries get: the fake machine gives the run its own working
  // bytes on top, unless `machineBytes` (0: unlimited) is all it has.
  uint64_t capacity = uint64_t{1} << 30;
  uint64_t machineBytes = 0;
  uint64_t workingBytes = 0;  // what the run said it holds besides the entries
  unsigned processors = 1;

  // Index writing faults.
  bool failCreate = false;
  int64_t failWriteAtByte = -1;  // the write that would reach this byte fails
  bool failSync = false;
  bool failClose = false;
  bool failRename = false;
  bool failPermissions = false;  // the mode of a new file cannot be set
  int temporariesCreated = 0;

  // Folder faults, for writing a site.
  bool failMakeDirectory = false;
  int createsBeforeFailure = -1;  // createFile calls that succeed; -1: all
  int failDirectoryRenameAt = 0;  // that renameDirectory call (from 1) fails; 0: none
  int directoryRenames = 0;
  int failExchangeWith = 0;  // the errno an exchange fails with; 0: none
  bool failRemoveDirectory = false;
  int directoriesMade = 0;

  // Runs before every read of an open file, with the path and offset: a
  // test changes the file there as another process would.
  std::function<void(const std::string&, int64_t)> onRead;
  // Ctrl-C becomes pending as a file is renamed into place.
  bool breakAtRename = false;

  // Races, placed exactly: run once, just before the next folder lock is
  // taken or the next exchange or folder rename is done.
  std::function<void()> beforeLock;
  std::function<void()> beforeExchange;
  std::function<void()> beforeDirectoryRename;
  // The ending signals: how many holds are alive, and the folder renames,
  // exchanges and removals through a folder handle done while none was.
  int signalHolds = 0;
  int stepsWithoutHold = 0;
  int locksTaken = 0;

  void addFile(const std::string& path, std::string data);
  void addDirectory(const std::string& path);
  bool isDirectory(const std::string& path) const;
  // Moves an entry and everything below it, as another process would.
  void moveEntry(const std::string& from, const std::string& to) { moveTree(from, to); }
  // Files whose name marks them as the writer's temporary files.
  std::set<std::string> temporaryFiles() const;

  FileSystem& fileSystem() override { return *this; }
  ConsoleDevice& consoleDevice() override { return *this; }
  uint64_t memoryCapacity(uint64_t workingBytes) override;
  unsigned processorCount() override;

  bool outputIsTerminal() override;
  void writeOutput(std::string_view bytes) override;
  void flushOutput() override;
  int terminalColumns() override;
  int readKey() override;
  bool breakRequested() override;
  void discardInput() override;
  uint64_t monotonicMicros() override;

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

  // The inode of the entry at `path` (normalized), given on first asking.
  uint64_t inodeOf(const std::string& path);
  // Where the entry with `inode` is now; empty when it is gone.
  std::string pathOfInode(uint64_t inode) const;

 private:
  // Moves `from` and everything below it to `to`.
  void moveTree(const std::string& from, const std::string& to);

  bool breakPending_ = false;
  uint64_t nextInode_ = 100;
};

}  // namespace veldix

#endif  // VELDIX_TESTS_FAKE_PLATFORM_H_
