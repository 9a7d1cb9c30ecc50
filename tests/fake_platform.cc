/*
 * Acts out a file system, a console, a clock and a memory limit on plain fields that a test sets
 * and reads. The entries sit in one sorted map keyed by path, so a folder is a key prefix, and
 * renames, listings and exchanges are work on keys. File handles keep a path and look the entry up
 * again at each read or write, while folder handles keep an inode and search for its present path,
 * so both see what a test hook changed in between. The handles point back to the platform, which
 * must outlive them.
 */
#include "tests/fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace veldix {
namespace {

// Gives "a/b" for "a/b/c" and "." for a bare name, so "." in `readOnlyDirs` stands for the current
// folder.
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Strips one leading "./": "./a" becomes "a", and "./" becomes the empty string, which is why the
// checks below take both "." and "" as the current folder. Without this step a map lookup would
// miss a file under its other spelling.
std::string normalize(const std::string& path) {
  return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

// `name` in the folder `dir` (normalized; "." or empty: the current one).
std::string pathIn(const std::string& dir, const std::string& name) {
  return (dir == "." || dir.empty()) ? name : dir + "/" + name;
}

// The size an open or a status gives.
int64_t sizeSeen(const FakeFile& file) {
  return file.reportedSize >= 0 ? file.reportedSize
                                : static_cast<int64_t>(file.data.size());
}

// A folder known only by the files in it: an inode of its name, far from
// the ones given out in turn.
uint64_t implicitInode(const std::string& path) {
  // 1 is reserved for the current folder; pathOfInode turns it back into "." without a search.
  if (path == "." || path.empty()) return 1;
  return std::hash<std::string>()(path) | (uint64_t{1} << 63);
}

// Shared by createTemporary and makeTemporaryDirectory, and searched for by temporaryFiles, so the
// three must agree on it.
constexpr char kTemporaryMark[] = ".tmp-fake-";

class FakeReadFile : public ReadFile {
 public:
  FakeReadFile(FakePlatform* platform, std::string path)
      : platform_(platform), path_(std::move(path)) {}
  bool status(FileStatus* status) override { return platform_->statPath(path_, status); }
  int64_t readAt(int64_t pos, char* buffer, size_t n) override {
    // The hook comes before the lookup: if it erases the file, this same read already fails with
    // ENOENT, and if it changes the data, this read sees the new bytes.
    if (platform_->onRead) platform_->onRead(path_, pos);
    auto it = platform_->files.find(path_);
    if (it == platform_->files.end()) {
      errno = ENOENT;
      return -1;
    }
    const FakeFile& file = it->second;
    int64_t end = static_cast<int64_t>(file.data.size());
    if (file.endsAt >= 0) end = std::min(end, file.endsAt);
    // With `failReadAt` 10, a read of 8 bytes at 4 is cut to the 6 before the fault, and the next
    // one, at 10, fails with EIO. A read that ends exactly at 10 is not touched.
    if (file.failReadAt >= 0 && pos + static_cast<int64_t>(n) > file.failReadAt) {
      // Hand out what lies before the fault first, as a real read would.
      if (pos >= file.failReadAt) {
        errno = EIO;
        return -1;
      }
      n = static_cast<size_t>(file.failReadAt - pos);
    }
    if (pos >= end) return 0;
    size_t got = std::min<size_t>(n, static_cast<size_t>(end - pos));
    std::memcpy(buffer, file.data.data() + pos, got);
    return static_cast<int64_t>(got);
  }

 private:
  FakePlatform* platform_;
  std::string path_;
};

// Writing goes through `files[path_]`, which makes an entry where there is none. A write after the
// file was renamed would therefore start a new file under the old name, so writes and
// adoptPermissions belong before the rename.
class FakeWriteFile : public WriteFile {
 public:
  FakeWriteFile(FakePlatform* platform, std::string path)
      : platform_(platform), path_(std::move(path)) {}
  bool write(const char* data, size_t n) override {
    std::string& contents = platform_->files[path_].data;
    int64_t failAt = platform_->failWriteAtByte;
    // With `failWriteAtByte` 10 and 8 bytes held, a write of 5 stores 2 and fails, leaving a
    // partial file as a full disk would. A write that ends exactly at 10 succeeds. The limit
    // counts within each file, not over all of them.
    if (failAt >= 0 && static_cast<int64_t>(contents.size() + n) > failAt) {
      size_t room = failAt > static_cast<int64_t>(contents.size())
                        ? static_cast<size_t>(failAt) - contents.size()
                        : 0;
      contents.append(data, room);
      return false;
    }
    contents.append(data, n);
    return true;
  }
  bool sync() override { return !platform_->failSync; }
  bool close() override { return !platform_->failClose; }
  bool adoptPermissions(const FileStatus& of) override {
    if (platform_->failPermissions) return false;
    FakeFile& file = platform_->files[path_];
    // Keeps the nine permission bits only.
    file.mode = of.mode & 0777;
    file.group = of.group;
    return true;
  }

 private:
  FakePlatform* platform_;
  std::string path_;
};

// Holds an inode instead of a path, so the handle follows its folder through renames and
// exchanges. Once no entry has that inode, status and removeEntry fail.
class FakeDirectory : public Directory {
 public:
  FakeDirectory(FakePlatform* platform, uint64_t inode)
      : platform_(platform), inode_(inode) {}
  bool status(FileStatus* status) override {
    std::string at = platform_->pathOfInode(inode_);
    return !at.empty() && platform_->linkStatus(at, status);
  }
  bool removeEntry(const std::string& name) override {
    std::string at = platform_->pathOfInode(inode_);
    auto it = platform_->files.find(pathIn(at, name));
    if (at.empty() || it == platform_->files.end() || platform_->isDirectory(it->first)) {
      errno = ENOENT;
      return false;
    }
    // Reached only when the entry will be removed, so a refused removal is not counted;
    // renameDirectory and exchangePaths count their attempts, refused or not.
    if (platform_->signalHolds == 0) ++platform_->stepsWithoutHold;
    platform_->files.erase(it);
    return true;
  }
  bool lock() override {
    // std::exchange empties the hook before it is called, so it runs once even if it takes a lock
    // itself.
    if (platform_->beforeLock) std::exchange(platform_->beforeLock, nullptr)();
    ++platform_->locksTaken;
    return true;
  }

 private:
  FakePlatform* platform_;
  uint64_t inode_;
};

// A count rather than a flag, so that holds may overlap: the signals are free again only when the
// last one is destroyed.
class FakeSignalHold : public SignalHold {
 public:
  explicit FakeSignalHold(int* holds) : holds_(holds) { ++*holds_; }
  ~FakeSignalHold() override { --*holds_; }

 private:
  int* holds_;
};

}  // namespace

// Expects an entry at `path`, since `files[path]` would otherwise add an empty plain file. 0 means
// not given yet, and counted inodes start at 101.
uint64_t FakePlatform::inodeOf(const std::string& path) {
  if (path == "." || path.empty()) return implicitInode(path);
  FakeFile& file = files[path];
  if (file.inode == 0) file.inode = ++nextInode_;
  return file.inode;
}

// Searches entries only, so a folder known just by its files is not found until openDirectory
// gives it an entry.
std::string FakePlatform::pathOfInode(uint64_t inode) const {
  if (inode == 1) return ".";
  for (const auto& [path, file] : files) {
    if (file.inode == inode) return path;
  }
  return "";
}

std::unique_ptr<Directory> FakePlatform::openDirectory(const std::string& path,
                                                       bool followLink) {
  std::string p = normalize(path);
  auto it = files.find(p);
  if (it != files.end() && it->second.symlink && !followLink) {
    errno = ELOOP;
    return nullptr;
  }
  // A link is not followed to a target: it is refused here with ENOTDIR when `followLink` is set,
  // and above with ELOOP when it is not.
  if (!isDirectory(p) || (it != files.end() && it->second.symlink)) {
    errno = pathExists(p) ? ENOTDIR : ENOENT;
    return nullptr;
  }
  // A folder known only by the files in it gets an entry of its own, with
  // the inode its status gave.
  if (p != "." && !p.empty() && it == files.end()) {
    files[p].directory = true;
    files[p].inode = implicitInode(p);
  }
  return std::make_unique<FakeDirectory>(this, inodeOf(p));
}

std::unique_ptr<SignalHold> FakePlatform::holdEndingSignals() {
  return std::make_unique<FakeSignalHold>(&signalHolds);
}

void FakePlatform::addFile(const std::string& path, std::string data) {
  files[path].data = std::move(data);
}

void FakePlatform::addDirectory(const std::string& path) { files[path].directory = true; }

bool FakePlatform::isDirectory(const std::string& path) const {
  std::string p = normalize(path);
  if (p == "." || p.empty()) return true;
  auto it = files.find(p);
  if (it != files.end()) return it->second.directory;
  // The first key not below "a/" decides it: with "a.txt" and "a/b" in the map, the search for "a"
  // skips "a.txt", which sorts before "a/", and lands on "a/b".
  auto below = files.lower_bound(p + "/");
  return below != files.end() && below->first.rfind(p + "/", 0) == 0;
}

std::set<std::string> FakePlatform::temporaryFiles() const {
  std::set<std::string> found;
  for (const auto& [path, file] : files) {
    // The mark may stand anywhere in the path, so a file inside a temporary folder is found as
    // well.
    if (path.find(kTemporaryMark) != std::string::npos) found.insert(path);
  }
  return found;
}

bool FakePlatform::outputIsTerminal() { return terminal; }

void FakePlatform::writeOutput(std::string_view bytes) {
  output += bytes;
  ++outputWrites;
}

void FakePlatform::flushOutput() {}

int FakePlatform::terminalColumns() { return terminal ? columns : 0; }

int FakePlatform::readKey() {
  ++keysRead;
  if (keys.empty()) return kEndOfInput;
  int key = keys.front();
  keys.pop_front();
  // The break key is both returned and remembered, so a caller sees it whether it reads keys or
  // polls breakRequested.
  if (key == kBreakKey) breakPending_ = true;
  if (!keyboardIsTerminal && key == '\n') return '\r';
  return key;
}

bool FakePlatform::breakRequested() {
  ++breakPolls;
  // With `breakAtPoll` 3 the first two polls say no and the third says yes. Nothing resets
  // `breakPending_`, so later polls say yes too.
  if (breakAtPoll != 0 && breakPolls >= breakAtPoll) breakPending_ = true;
  return breakPending_;
}

void FakePlatform::discardInput() { keys.clear(); }

uint64_t FakePlatform::monotonicMicros() {
  // The step is added first: from 0 with a step of 5, the first reading is 5.
  clockMicros += clockStepMicros;
  return clockMicros;
}

bool FakePlatform::pathExists(const std::string& path) {
  std::string p = normalize(path);
  return files.count(p) != 0 || isDirectory(p);
}

bool FakePlatform::statPath(const std::string& path, FileStatus* status) {
  std::string p = normalize(path);
  auto it = files.find(p);
  if (it == files.end()) {
    // On failure `*status` is left as it was.
    if (!isDirectory(p)) return false;
    *status = FileStatus();
    status->directory = true;
    status->mode = 0755;
    status->inode = implicitInode(p);
    return true;
  }
  const FakeFile& file = it->second;
  *status = FileStatus();
  status->inode = inodeOf(p);
  status->changedNanos = file.changedNanos;
  status->directory = file.directory;
  status->regular = !file.directory;
  status->size = sizeSeen(file);
  status->mode = file.mode;
  status->group = file.group;
  status->modifiedNanos = file.modifiedNanos;
  return true;
}

std::unique_ptr<ReadFile> FakePlatform::openForReading(const std::string& path,
                                                       int64_t* size) {
  // errno says why, as the real one's does.
  auto it = files.find(normalize(path));
  if (it == files.end()) {
    errno = isDirectory(path) ? EISDIR : ENOENT;
    return nullptr;
  }
  FakeFile& file = it->second;
  // `opensLeft` 2 allows two opens and refuses the third with EACCES; -1 never reaches 0, because
  // only positive values are counted down.
  if (file.directory || file.unreadable || file.opensLeft == 0) {
    errno = file.directory ? EISDIR : EACCES;
    return nullptr;
  }
  if (file.opensLeft > 0) --file.opensLeft;
  *size = sizeSeen(file);
  return std::make_unique<FakeReadFile>(this, it->first);
}

bool FakePlatform::listDirectory(const std::string& dir,
                                 std::vector<std::string>* names) {
  std::string d = normalize(dir);
  if (!isDirectory(d) || unlistableDirs.count(d.empty() ? "." : d) != 0) return false;
  std::string prefix = (d == "." || d.empty()) ? "" : d + "/";
  std::set<std::string> found;
  for (const auto& [path, file] : files) {
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) continue;
    std::string rest = path.substr(prefix.size());
    // Cuts each path to its first part below the folder: "a/b/1" and "a/b/2" both give "b" for
    // "a", and the set keeps it once, in sorted order.
    found.insert(rest.substr(0, rest.find('/')));
  }
  names->insert(names->end(), found.begin(), found.end());
  return true;
}

std::unique_ptr<WriteFile> FakePlatform::createTemporary(const std::string& dir,
                                                         const std::string& prefix,
                                                         std::string* path) {
  std::string d = normalize(dir);
  if (failCreate || readOnlyDirs.count(d) != 0 || !isDirectory(d)) return nullptr;
  std::string name = prefix + kTemporaryMark + std::to_string(++temporariesCreated);
  std::string made = pathIn(d, name);
  if (files.count(made) != 0) return nullptr;
  // Everything that takes memory comes before the file exists, as it does
  // on the real side: a refusal leaves nothing behind.
  auto file = std::make_unique<FakeWriteFile>(this, made);
  path->reserve(made.size());
  files.emplace(made, FakeFile());
  *path = made;
  return file;
}

bool FakePlatform::renameFile(const std::string& from, const std::string& to) {
  std::string f = normalize(from);
  std::string t = normalize(to);
  if (failRename || files.count(f) == 0 || isDirectory(t) ||
      readOnlyDirs.count(parentOf(t)) != 0) {
    return false;
  }
  // Copied out and erased before it is stored, so renaming a file to itself keeps it. The copy
  // carries the inode along and replaces what was at the target.
  FakeFile moved = files[f];
  files.erase(f);
  files[t] = moved;
  if (breakAtRename) breakPending_ = true;
  return true;
}

void FakePlatform::removeFile(const std::string& path) {
  std::string p = normalize(path);
  if (readOnlyDirs.count(parentOf(p)) == 0) files.erase(p);
}

bool FakePlatform::linkStatus(const std::string& path, FileStatus* status) {
  if (!statPath(path, status)) return false;
  auto it = files.find(normalize(path));
  status->symlink = it != files.end() && it->second.symlink;
  // statPath calls every entry that is no folder regular, so this is taken back for a link.
  if (status->symlink) status->regular = false;
  return true;
}

bool FakePlatform::makeTemporaryDirectory(const std::string& parent,
                                          const std::string& prefix, std::string* path) {
  std::string d = normalize(parent);
  if (failMakeDirectory || readOnlyDirs.count(d) != 0 || !isDirectory(d)) {
    errno = failMakeDirectory ? EIO : !isDirectory(d) ? ENOENT : EACCES;
    return false;
  }
  std::string name = prefix + kTemporaryMark + "dir-" + std::to_string(++directoriesMade);
  *path = pathIn(d, name);
  if (pathExists(*path)) {
    errno = EEXIST;
    return false;
  }
  addDirectory(*path);
  return true;
}

std::unique_ptr<WriteFile> FakePlatform::createFile(const std::string& path) {
  std::string p = normalize(path);
  // With `createsBeforeFailure` 2 the third creation fails with ENOSPC. Calls refused for another
  // reason below do not use up the count.
  if (createsBeforeFailure == 0) {
    errno = ENOSPC;
    return nullptr;
  }
  if (pathExists(p) || readOnlyDirs.count(parentOf(p)) != 0 ||
      !isDirectory(parentOf(p))) {
    errno = pathExists(p) ? EEXIST : EACCES;
    return nullptr;
  }
  if (createsBeforeFailure > 0) --createsBeforeFailure;
  files[p] = FakeFile();
  return std::make_unique<FakeWriteFile>(this, p);
}

// Matches the entry itself or keys under `from` plus "/", so moving "a" takes "a/x" but leaves
// "ab". Moved entries wait in a map of their own; put back at once, they could be met again by the
// same loop.
void FakePlatform::moveTree(const std::string& from, const std::string& to) {
  std::map<std::string, FakeFile> moved;
  for (auto it = files.begin(); it != files.end();) {
    const std::string& path = it->first;
    if (path == from || path.rfind(from + "/", 0) == 0) {
      moved[to + path.substr(from.size())] = it->second;
      it = files.erase(it);
    } else {
      ++it;
    }
  }
  // merge does not overwrite: an entry already at a target key stays and the moved one is lost, so
  // callers clear the target first.
  files.merge(moved);
}

bool FakePlatform::renameDirectory(const std::string& from, const std::string& to) {
  std::string f = normalize(from);
  std::string t = normalize(to);
  std::vector<std::string> inTarget;
  // Runs ahead of the checks, so they judge the tree as the hook left it.
  if (beforeDirectoryRename) std::exchange(beforeDirectoryRename, nullptr)();
  if (signalHolds == 0) ++stepsWithoutHold;
  if (++directoryRenames == failDirectoryRenameAt) {
    errno = EIO;
    return false;
  }
  auto entry = files.find(f);
  bool link = entry != files.end() && entry->second.symlink;
  if ((!isDirectory(f) && !link) || readOnlyDirs.count(parentOf(t)) != 0) {
    errno = EACCES;
    return false;
  }
  // An existing target is accepted only if it is a folder that can be listed and is empty; one
  // that cannot be listed counts as not empty.
  if (pathExists(t) &&
      (!isDirectory(t) || !listDirectory(t, &inTarget) || !inTarget.empty())) {
    errno = isDirectory(t) ? ENOTEMPTY : ENOTDIR;
    return false;
  }
  // The empty target's own entry must go, or the merge in moveTree would keep it and drop the
  // moved folder's entry with its inode.
  files.erase(t);
  moveTree(f, t);
  return true;
}

bool FakePlatform::exchangePaths(const std::string& a, const std::string& b) {
  std::string x = normalize(a);
  std::string y = normalize(b);
  if (beforeExchange) std::exchange(beforeExchange, nullptr)();
  if (signalHolds == 0) ++stepsWithoutHold;
  if (failExchangeWith != 0 || !pathExists(x) || !pathExists(y)) {
    errno = failExchangeWith != 0 ? failExchangeWith : ENOENT;
    return false;
  }
  // Three moves swap the trees, each into a name the one before has emptied. The parked name does
  // not start with `x` plus "/", so it is not taken for something inside `x`.
  std::string parked = x + "\x01parked";
  moveTree(x, parked);
  moveTree(y, x);
  moveTree(parked, y);
  return true;
}

bool FakePlatform::removeDirectory(const std::string& path) {
  std::string p = normalize(path);
  std::vector<std::string> inside;
  if (failRemoveDirectory || !isDirectory(p) || readOnlyDirs.count(parentOf(p)) != 0) {
    errno = failRemoveDirectory ? EIO : ENOTDIR;
    return false;
  }
  if (!listDirectory(p, &inside) || !inside.empty()) {
    errno = ENOTEMPTY;
    return false;
  }
  files.erase(p);
  return true;
}

uint64_t FakePlatform::memoryCapacity(uint64_t working) {
  workingBytes = working;
  if (machineBytes == 0) return capacity;
  // With 100 machine bytes and 30 working, at most 70 are left for entries. Working bytes at or
  // over the machine's give 0, where the unsigned subtraction would wrap to a huge number.
  return std::min(capacity, machineBytes > working ? machineBytes - working : 0);
}

unsigned FakePlatform::processorCount() { return processors; }

}  // namespace veldix
