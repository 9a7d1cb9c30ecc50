// The list as it was opened, to tell at the end of the scan whether it was
// written meanwhile: an index made from two versions of a list fits
// neither, and its offsets may fall anywhere.
#ifndef VELDIX_RUN_LIST_WATCH_H_
#define VELDIX_RUN_LIST_WATCH_H_

#include <string>

#include "platform/files.h"

namespace veldix {

struct ListWatch {
  FileSystem* files = nullptr;
  std::string path;  // as opened
  std::string name;  // as the user gave it, for the message
  FileStatus opened;
};

// True when the list's name now names another file, or the file was
// written or its status changed since it was opened, or it cannot be
// looked at any more. It allocates nothing.
inline bool listChanged(const ListWatch& watch) {
  FileStatus now;
  return !watch.files->statPath(watch.path, &now) ||
         !sameFileUnchanged(watch.opened, now);
}

}  // namespace veldix

#endif  // VELDIX_RUN_LIST_WATCH_H_
