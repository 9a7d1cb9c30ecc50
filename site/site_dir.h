// Putting a site in place whole: it is written into a new folder beside the
// one named, which then takes the name: by a rename when the name is free or
// an empty folder, by an exchange when the folder holds an earlier site and
// nothing else. Anything else there is refused before anything is written.
//
// The swap is done under a lock on the parent folder, which other runs take
// too, after the folder named is looked at again: runs into one folder take
// turns, and each replaces whatever complete site is there when its turn
// comes. The earlier site is removed through a handle on the folder that was
// looked at, and only once what the swap moved out is known to be that
// folder: nothing outside it is touched, whatever happens to its name. The
// signals that end a run wait while the swap and that removal are done.
//
// A site's folder holds a marker file, kSiteMarker, that lists every file of
// the site; it is how a later run knows the folder is one it may replace.
#ifndef VELDIX_SITE_SITE_DIR_H_
#define VELDIX_SITE_SITE_DIR_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace veldix {

inline constexpr char kSiteMarker[] = ".veldix-site";

// What the folder named for the site holds now.
struct SiteTarget {
  enum class State { kMissing, kEmpty, kEarlierSite };
  State state = State::kMissing;
  std::string dir;     // as given, without slashes at the end
  std::string parent;  // where the new folder is made
  std::string base;
  std::vector<std::string> earlierFiles;  // the marker's list, kEarlierSite
  // Which folder held the earlier site when it was looked at.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Looks at `dir` without changing anything. False, with *err set, when the
// site may not go there: a symbolic link, a file, a folder that holds
// anything but an earlier site, or one that cannot be read.
bool checkSiteTarget(FileSystem& fs, const std::string& dir, SiteTarget* target,
                     std::string* err);

// The new folder while the site is written. Unless put in place, it is
// removed with every file made in it when it goes out of scope, so a failed
// run leaves nothing behind.
class SiteFolder {
 public:
  explicit SiteFolder(FileSystem& fs) : fs_(fs) {}
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;
  ~SiteFolder();

  bool create(const SiteTarget& target, std::string* err);
  // A new file of the site; `name` has no slash.
  std::unique_ptr<WriteFile> createFile(const std::string& name, std::string* err);
  // Writes the marker, then puts the folder in place of target.dir as it
  // stands then, removing the earlier site. A problem after the site is in
  // place (an earlier site's folder that cannot be removed) goes into
  // *warning and is no failure; a folder that the swap moved out and that
  // is not the one looked at is left as it is, and that is a failure.
  bool place(const SiteTarget& target, std::string* err, std::string* warning);

  const std::string& path() const { return path_; }

 private:
  bool writeMarker(std::string* err);
  bool holdsFolder(const std::string& path, const SiteTarget& now);
  bool swapIn(const SiteTarget& now, Directory* earlier, std::string* err,
              std::string* warning);
  void removeEarlierSite(const SiteTarget& now, Directory& earlier, const std::string& at,
                         std::string* warning);

  FileSystem& fs_;
  std::string path_;
  std::vector<std::string> files_;
  bool made_ = false;
  bool placed_ = false;
};

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_DIR_H_
