/*
 * Finds files in a directory whose entries may be spelled in any case, by listing it, sorting the
 * names and comparing them with ASCII case folded. Sorting first makes the pick independent of the
 * order in which the directory is listed. The lookups return an empty string when nothing fits,
 * except findIndexName, which turns that into a default name.
 */
#include "text/dos_names.h"

#include <algorithm>
#include <vector>

namespace veldix {
namespace {

// The first entry of `dir`, in byte order, that equals one of `wanted`.
std::string firstMatch(FileSystem& files, const std::string& dir,
                       const std::vector<std::string>& wanted) {
  std::vector<std::string> names;
  if (!files.listDirectory(dir, &names)) return "";
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Entry order decides, not the order of `wanted`: a short-form match that sorts earlier wins
    // over a full-name match that sorts later.
    for (const std::string& w : wanted) {
      if (equalsIgnoringAsciiCase(name, w)) return name;
    }
  }
  return "";
}

}  // namespace

std::string dosShortForm(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name.substr(0, 8));
  // "interrupt.list" gives "interrup.lis". With a trailing dot, dot + 1 equals the size, which
  // substr still accepts, so the extension is empty.
  std::string out(name.substr(0, std::min<size_t>(dot, 8)));
  out += '.';
  out += name.substr(dot + 1, 3);
  return out;
}

std::string findListFile(FileSystem& files, const std::string& name) {
  if (name.empty()) return "";
  if (files.pathExists(name)) return name;
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : name.substr(0, slash);
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty()) return "";
  std::string found = firstMatch(files, dir, {last, dosShortForm(last)});
  if (found.empty()) return "";
  // The directory part stays as the caller spelled it, slash included; only the last component
  // takes the spelling found on disk.
  return slash == std::string::npos ? found : name.substr(0, slash + 1) + found;
}

std::string findExistingIndex(FileSystem& files, const std::string& folder) {
  auto inFolder = [&](const std::string& name) {
    if (folder == ".") return name;
    // `folder` must not be empty, because back() needs a character to read.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
  };
  std::vector<std::string> names;
  if (!files.listDirectory(folder, &names)) {
    // A folder that can be written but not listed: the usual spellings,
    // asked for by name, so that an index there is replaced, not doubled.
    for (const char* name :
         {"interrupt.idx", "INTERRUPT.IDX", "interrup.idx", "INTERRUP.IDX"}) {
      if (files.pathExists(inFolder(name))) return inFolder(name);
    }
    return "";
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (equalsIgnoringAsciiCase(name, "interrupt.idx") ||
        equalsIgnoringAsciiCase(name, "interrup.idx")) {
      return inFolder(name);
    }
  }
  return "";
}

std::string findIndexName(FileSystem& files) {
  std::string found = findExistingIndex(files, ".");
  return found.empty() ? "INTERRUP.IDX" : found;
}

}  // namespace veldix
