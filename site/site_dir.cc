/*
 * Decides whether a folder may receive a site, collects the new files in a temporary folder beside
 * it and then swaps that folder in under the wanted name. A marker file inside each site lists the
 * files written with it, and by that list a later run tells an earlier site, which it may replace,
 * from a folder it must leave alone. The calls go in order: checkSiteTarget, create, createFile
 * for each file, then place, which runs the check again before it swaps. Until the new folder is
 * in place, the SiteFolder destructor removes it, so a run that fails midway cleans up its own
 * files.
 */
#include "site/site_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "text/display.h"

namespace veldix {
namespace {

// The first line of a marker must equal this exactly, so after a change to the text, sites written
// before it are refused as not ours.
constexpr char kMarkerTitle[] = "veldix-show --html site; its files:";
constexpr int64_t kMarkerLimit = 1 << 20;

// Callers set errno to 0 before the call they report on, so that an error left over from earlier
// work is not named as the cause; a failure that sets none reads "failed".
std::string reason(int error) { return error != 0 ? std::strerror(error) : "failed"; }

std::string inside(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

// Names read from a marker are later removed from the folder, so one that could lead out of it,
// such as ".." or "a/b", is refused. The marker's own name is refused too, because callers add it
// to the list themselves.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name != kSiteMarker &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Reads the marker's list of files; false when it is no marker of ours.
bool readMarker(FileSystem& fs, const std::string& path,
                std::vector<std::string>* names) {
  FileStatus status;
  if (!fs.linkStatus(path, &status) || !status.regular || status.symlink ||
      status.size > kMarkerLimit) {
    return false;
  }
  int64_t size = 0;
  std::unique_ptr<ReadFile> file = fs.openForReading(path, &size);
  // The size is tested again because the file opened here may differ from the one whose status was
  // read above.
  if (!file || size > kMarkerLimit) return false;
  std::string text(static_cast<size_t>(size), '\0');
  int64_t done = 0;
  // A read may return fewer bytes than asked for, so it is repeated from where it stopped; a file
  // that ends before its stated size fails.
  while (done < size) {
    int64_t got =
        file->readAt(done, text.data() + done, static_cast<size_t>(size - done));
    if (got <= 0) return false;
    done += got;
  }
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // the marker ends in a line end
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kMarkerTitle) return false;
      first = false;
      continue;
    }
    if (!validName(line)) return false;
    names->push_back(line);
  }
  // An empty file never reaches the title test and is no marker, while a title with no names after
  // it is a valid one.
  return !first;
}

}  // namespace

// Splits the path, then sorts what stands there into missing, empty or earlier site; whatever else
// it finds gets a message and false. For "out/site/" the dir is "out/site", the base "site" and
// the parent "out"; for "site" the parent is ".", and for "/site" it is "/".
bool checkSiteTarget(FileSystem& fs, const std::string& given, SiteTarget* target,
                     std::string* err) {
  std::string dir = given;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string shown = shownName(given);
  if (dir.empty()) {
    *err += "veldix-show: --html needs the name of a folder\n";
    return false;
  }
  size_t slash = dir.rfind('/');
  target->dir = dir;
  target->base = slash == std::string::npos ? dir : dir.substr(slash + 1);
  target->parent = slash == std::string::npos ? "."
                   : slash == 0               ? "/"
                                              : dir.substr(0, slash);
  if (target->base == "." || target->base == ".." || dir == "/") {
    *err += "veldix-show: cannot put a site in place of " + shown +
            ": name a folder of its own\n";
    return false;
  }
  FileStatus status;
  errno = 0;
  if (!fs.linkStatus(dir, &status)) {
    if (errno != ENOENT && errno != 0) {
      *err += "veldix-show: cannot look at " + shown + ": " + reason(errno) + "\n";
      return false;
    }
    target->state = SiteTarget::State::kMissing;
    return true;
  }
  // Device and inode identify the folder itself whatever name it goes by, which lets place and
  // swapIn notice that another one has taken its name.
  target->device = status.device;
  target->inode = status.inode;
  if (status.symlink) {
    *err += "veldix-show: " + shown +
            " is a symbolic link; name the folder itself (nothing was changed)\n";
    return false;
  }
  if (!status.directory) {
    *err += "veldix-show: " + shown + " is not a folder (nothing was changed)\n";
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  if (!fs.listDirectory(dir, &names)) {
    *err += "veldix-show: cannot list " + shown + ": " + reason(errno) + "\n";
    return false;
  }
  if (names.empty()) {
    target->state = SiteTarget::State::kEmpty;
    return true;
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> listed;
  if (!std::binary_search(names.begin(), names.end(), std::string(kSiteMarker)) ||
      !readMarker(fs, inside(dir, kSiteMarker), &listed)) {
    *err += "veldix-show: " + shown +
            " is not empty and holds no site that veldix-show wrote; give an"
            " empty or new folder (nothing was changed)\n";
    return false;
  }
  // The loop below proves that each name present is expected, so a differing count afterwards can
  // only mean that something is missing. With a and b listed, three names are expected; a folder
  // with just a and the marker has two, and b is reported.
  std::set<std::string> expected(listed.begin(), listed.end());
  expected.insert(kSiteMarker);
  for (const std::string& name : names) {
    FileStatus entry;
    if (expected.count(name) == 0) {
      *err += "veldix-show: " + shown + " holds " + shownName(name) +
              ", which is not part of the site written there; move it away or"
              " give another folder (nothing was changed)\n";
      return false;
    }
    if (!fs.linkStatus(inside(dir, name), &entry) || !entry.regular || entry.symlink) {
      *err += "veldix-show: " + shown + "/" + shownName(name) +
              " is not a plain file as the site wrote it (nothing was changed)\n";
      return false;
    }
  }
  if (names.size() != expected.size()) {
    for (const std::string& name : expected) {
      if (!std::binary_search(names.begin(), names.end(), name)) {
        *err += "veldix-show: " + shown + " lacks " + shownName(name) +
                ", which its site listed; it is not the site written there"
                " (nothing was changed)\n";
        return false;
      }
    }
  }
  target->state = SiteTarget::State::kEarlierSite;
  target->earlierFiles = std::move(listed);
  return true;
}

SiteFolder::~SiteFolder() {
  if (!made_ || placed_) return;
  for (const std::string& name : files_) fs_.removeFile(inside(path_, name));
  fs_.removeDirectory(path_);
}

bool SiteFolder::create(const SiteTarget& target, std::string* err) {
  errno = 0;
  // Made in the target's own parent, since a rename cannot cross from one file system to another.
  // For the base "site" the name starts with ".site.new-".
  if (!fs_.makeTemporaryDirectory(target.parent, "." + target.base + ".new-", &path_)) {
    *err += "veldix-show: cannot make a folder in " + shownName(target.parent) +
            " to write the site into: " + reason(errno) + "\n";
    return false;
  }
  made_ = true;
  return true;
}

std::unique_ptr<WriteFile> SiteFolder::createFile(const std::string& name,
                                                  std::string* err) {
  errno = 0;
  std::unique_ptr<WriteFile> file = fs_.createFile(inside(path_, name));
  if (!file) {
    *err += "veldix-show: cannot create " + shownName(inside(path_, name)) + ": " +
            reason(errno) + "\n";
    return nullptr;
  }
  // Recorded only once the file exists; both the marker's text and the destructor's cleanup come
  // from this list.
  files_.push_back(name);
  return file;
}

bool SiteFolder::writeMarker(std::string* err) {
  std::string text = std::string(kMarkerTitle) + "\n";
  // The text is put together before createFile adds the marker to files_, so the marker does not
  // list itself, which readMarker would refuse.
  for (const std::string& name : files_) text += name + "\n";
  std::unique_ptr<WriteFile> file = createFile(kSiteMarker, err);
  if (!file) return false;
  errno = 0;
  if (!file->write(text.data(), text.size()) || !file->close()) {
    *err += "veldix-show: cannot write " + shownName(inside(path_, kSiteMarker)) + ": " +
            reason(errno) + "\n";
    return false;
  }
  return true;
}

// Whether `path` names the folder `now` looked at, and not a link.
bool SiteFolder::holdsFolder(const std::string& path, const SiteTarget& now) {
  std::unique_ptr<Directory> there = fs_.openDirectory(path, false);
  FileStatus status;
  return there && there->status(&status) && status.device == now.device &&
         status.inode == now.inode;
}

bool SiteFolder::place(const SiteTarget& target, std::string* err, std::string* warning) {
  // The marker lists the files created so far, so no createFile may follow; a file missing from it
  // would make the next run refuse the folder.
  if (!writeMarker(err)) return false;
  // Runs into one folder take turns from here to the end of the swap; one
  // that waits can still be ended, and its folder goes with it.
  std::unique_ptr<Directory> parent = fs_.openDirectory(target.parent, true);
  if (parent) parent->lock();
  // Looked at again, since another run may have put its site there
  // meanwhile; held open first, so that the folder whose files are removed
  // is the one that was looked at.
  std::unique_ptr<Directory> earlier = fs_.openDirectory(target.dir, false);
  SiteTarget now;
  if (!checkSiteTarget(fs_, target.dir, &now, err)) return false;
  FileStatus held;
  // An earlier site needs an open handle on the very folder just checked. swapIn relies on this
  // when it dereferences the handle; in the other states the handle may be null and goes unused.
  if (now.state == SiteTarget::State::kEarlierSite &&
      (!earlier || !earlier->status(&held) || held.device != now.device ||
       held.inode != now.inode)) {
    *err += "veldix-show: " + shownName(now.dir) +
            " changed while it was looked at (nothing was changed)\n";
    return false;
  }
  // Held until swapIn has returned, so that a signal cannot end the run between two renames, with
  // the earlier site moved aside and nothing under its name.
  std::unique_ptr<SignalHold> hold = fs_.holdEndingSignals();
  return swapIn(now, earlier.get(), err, warning);
}

bool SiteFolder::swapIn(const SiteTarget& now, Directory* earlier, std::string* err,
                        std::string* warning) {
  const std::string shown = shownName(now.dir);
  if (now.state != SiteTarget::State::kEarlierSite) {
    // A rename replaces an empty folder, and fails if one has filled since.
    errno = 0;
    if (!fs_.renameDirectory(path_, now.dir)) {
      *err += "veldix-show: cannot put the site in place at " + shown + ": " +
              reason(errno) + "\n";
      return false;
    }
    placed_ = true;
    return true;
  }
  errno = 0;
  if (fs_.exchangePaths(path_, now.dir)) {
    // The exchange has left the former folder under path_, so placed_ must be set before any
    // return, or the destructor would delete files from that folder.
    placed_ = true;
    if (!holdsFolder(path_, now)) {
      // Swapped in for the name in the instant since it was looked at:
      // not the earlier site, and not ours to touch.
      *err += "veldix-show: " + shown +
              " was replaced while the site was put in place; the site is in " + shown +
              ", and what was there is left as it was in " + shownName(path_) + "\n";
      return false;
    }
    removeEarlierSite(now, *earlier, path_, warning);
    return true;
  }
  int error = errno;
  // These three errors are taken to mean that the exchange is not supported here, and lead to the
  // renames below; any other ends the run with both folders where they were.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
    *err += "veldix-show: cannot swap the site into " + shown + ": " + reason(error) +
            " (nothing was changed)\n";
    return false;
  }
  // A file system that cannot swap: move the earlier site aside, then the
  // new one in, and the earlier one back should that fail.
  std::string aside = path_ + ".old";
  errno = 0;
  if (!fs_.renameDirectory(now.dir, aside)) {
    *err += "veldix-show: cannot move the earlier site in " + shown +
            " aside: " + reason(errno) + " (nothing was changed)\n";
    return false;
  }
  // What was moved may not be the folder that was checked; if so it is moved back under its name,
  // and the new site is given up.
  if (!holdsFolder(aside, now)) {
    if (fs_.renameDirectory(aside, now.dir)) {
      *err += "veldix-show: " + shown +
              " was replaced while the site was put in place (nothing was changed)\n";
    } else {
      *err += "veldix-show: " + shown +
              " was replaced while the site was put in place; what was there is left"
              " as it was in " +
              shownName(aside) + "\n";
    }
    return false;
  }
  errno = 0;
  // On failure placed_ is still false, so the destructor removes the new files while the earlier
  // site is moved back; its place is reported only if that move fails too.
  if (!fs_.renameDirectory(path_, now.dir)) {
    error = errno;
    *err += "veldix-show: cannot put the site in place at " + shown + ": " +
            reason(error) + "\n";
    if (!fs_.renameDirectory(aside, now.dir)) {
      *err += "veldix-show: the earlier site is in " + shownName(aside) + "\n";
    }
    return false;
  }
  placed_ = true;
  removeEarlierSite(now, *earlier, aside, warning);
  return true;
}

// Removes only the files the earlier marker listed, through the handle on
// the folder that was looked at (a link is removed, never followed), then
// the folder if that left it empty.
void SiteFolder::removeEarlierSite(const SiteTarget& now, Directory& earlier,
                                   const std::string& at, std::string* warning) {
  // Single failures are not looked at, because a file left behind keeps the folder from being
  // removed and so brings up the warning below. The new site is in place by then, which is why
  // this is a warning and not an error.
  for (const std::string& name : now.earlierFiles) earlier.removeEntry(name);
  earlier.removeEntry(kSiteMarker);
  errno = 0;
  if (!fs_.removeDirectory(at)) {
    *warning += "veldix-show: the earlier site is left in " + shownName(at) + ": " +
                reason(errno) + "\n";
  }
}

}  // namespace veldix
