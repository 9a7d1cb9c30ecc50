/*
 * Answers two questions about the disk, whether a path exists and what a directory holds, straight
 * from the system calls.
 */
#include "show/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace veldix {

bool DirectoryNames::pathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool DirectoryNames::listDirectory(const std::string& dir,
                                   std::vector<std::string>* names) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return false;
  while (struct dirent* entry = readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    // Names come in readdir's order, unsorted, and are added to what the vector already holds.
    names->push_back(entry->d_name);
  }
  closedir(handle);
  return true;
}

}  // namespace veldix
