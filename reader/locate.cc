#include "reader/locate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "index/registers.h"
#include "text/display.h"
#include "text/dos_names.h"

namespace veldix {
namespace {

constexpr char kDefaultList[] = "interrupt.lst";
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "NAME nor SHORT": the name and the 8.3 form of its last part, when that
// differs.
std::string triedNames(const std::string& name) {
  size_t slash = name.rfind('/');
  std::string head = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string last = name.substr(head.size());
  std::string shortForm = dosShortForm(last);
  if (last.empty() || equalsIgnoringAsciiCase(shortForm, last)) return shownName(name);
  return shownName(name) + " nor " + shownName(head + shortForm);
}

bool findIndexIn(FileSystem& files, const std::string& folder, std::string* path) {
  *path = findExistingIndex(files, folder);
  return !path->empty();
}

// Opens the regular file at `path` for reading and names it as messages
// show it; null with "cannot open WHAT NAME: REASON" in *err.
std::unique_ptr<ReadFile> openRegular(FileSystem& files, const std::string& path,
                                      const char* what, std::string* name, int64_t* size,
                                      int64_t* modified, std::string* err) {
  *name = shownName(path);
  const char* reason = nullptr;
  std::unique_ptr<ReadFile> file;
  FileStatus status;
  if (!files.statPath(path, &status)) {
    reason = std::strerror(ENOENT);
  } else if (status.directory) {
    reason = std::strerror(EISDIR);
  } else if (!status.regular) {
    reason = "not a regular file";
  } else {
    errno = 0;
    file = files.openForReading(path, size);
    if (!file) reason = std::strerror(errno != 0 ? errno : EACCES);
    *modified = status.modifiedNanos;
  }
  if (!file) {
    *err += std::string("veldix-show: cannot open ") + what + " " + *name + ": " +
            reason + "\n";
  }
  return file;
}

// The list's name as chosen, and whether the user chose it.
std::string listName(const FileChoice& choice, bool* named, bool* fromVariable) {
  *fromVariable = false;
  *named = true;
  if (!choice.listOption.empty()) return choice.listOption;
  if (choice.listVariable != nullptr && *choice.listVariable != '\0') {
    *fromVariable = true;
    return choice.listVariable;
  }
  *named = false;
  return kDefaultList;
}

}  // namespace

const char kRebuildHint[] = "run veldix to rebuild it";

bool openIndex(FileSystem& files, const FileChoice& choice, OpenIndex* index,
               std::string* err) {
  std::string path;
  if (!choice.indexOption.empty()) {
    path = findListFile(files, choice.indexOption);
    if (path.empty()) {
      *err += "veldix-show: cannot find index " + triedNames(choice.indexOption) +
              " (in any case)\n";
      return false;
    }
  } else {
    bool named = false;
    bool fromVariable = false;
    std::string list = listName(choice, &named, &fromVariable);
    std::string beside = named ? folderOf(list) : ".";
    bool found = (beside != "." && findIndexIn(files, beside, &path)) ||
                 findIndexIn(files, ".", &path);
    if (!found) {
      *err +=
          "veldix-show: cannot find index interrupt.idx nor interrup.idx (in any case) ";
      *err += beside != "."
                  ? "beside list " + shownName(list) + " nor in the current folder\n"
                  : "in the current folder\n";
      *err += "veldix-show: run veldix to make it, or give it with -i INDEX\n";
      return false;
    }
  }
  index->path = path;
  int64_t size = 0;
  std::unique_ptr<ReadFile> file =
      openRegular(files, path, "index", &index->name, &size, &index->modifiedNanos, err);
  if (!file) return false;
  std::string problem;
  if (!readIndex(std::move(file), size, &index->index, &problem)) {
    *err +=
        "veldix-show: index " + index->name + " " + problem + "; " + kRebuildHint + "\n";
    return false;
  }
  return true;
}

bool openList(FileSystem& files, const FileChoice& choice, OpenList* list,
              std::string* err) {
  bool named = false;
  bool fromVariable = false;
  std::string name = listName(choice, &named, &fromVariable);
  std::string path = findListFile(files, name);
  if (path.empty()) {
    *err += "veldix-show: cannot find list " + triedNames(name) + " (in any case)";
    if (name.find('/') == std::string::npos) *err += " in the current folder";
    if (fromVariable) *err += ", named by VELDIX_LIST";
    *err += "\n";
    if (choice.listOption.empty()) {
      *err += "veldix-show: give the list with -l LIST or VELDIX_LIST=LIST\n";
    }
    return false;
  }
  list->path = path;
  int64_t size = 0;
  std::unique_ptr<ReadFile> file =
      openRegular(files, path, "list", &list->name, &size, &list->modifiedNanos, err);
  if (!file) return false;
  attachList(&list->text, std::move(file), size);
  return true;
}

std::string mismatchPrefix(const OpenIndex& index, const OpenList& list) {
  return "veldix-show: index " + index.name + " does not belong to list " + list.name +
         ": ";
}

std::string listReadError(const OpenList& list) {
  return "veldix-show: cannot read list " + list.name + ": " + list.text.failure + "\n";
}

std::string indexReadError(const OpenIndex& index, const std::string& problem) {
  return "veldix-show: index " + index.name + " " + problem + "\n";
}

std::string itsLines(int64_t count, const char* plural, const char* singular) {
  return "; its " + countOf(count, "line") + " " + (count == 1 ? singular : plural);
}

std::string topicWhere(const IndexFile& index, size_t i) {
  return "topic " + std::to_string(i + 1) + " (" + describeTopic(index.topics[i]) +
         ") starts at offset " + std::to_string(index.topics[i].offset);
}

std::string tableWhere(int64_t number, int64_t offset) {
  return "table " + std::to_string(number) + " starts at offset " +
         std::to_string(offset);
}

bool topicStartsAfterSeparator(OpenIndex& index, OpenList& list, size_t i,
                               std::string* err) {
  std::string separator;
  if (separatorBefore(list.text, index.index.topics[i].offset, &separator)) return true;
  if (list.text.failed) {
    *err += listReadError(list);
  } else {
    *err += mismatchPrefix(index, list) + topicWhere(index.index, i) +
            ", not at the start of a line after a separator line; " + kRebuildHint + "\n";
  }
  return false;
}

bool offsetsFit(OpenIndex& index, OpenList& list, std::string* err) {
  std::string problem;
  bool unreadable = false;
  if (checkOffsets(index.index, list.text.size, &problem, &unreadable)) return true;
  if (unreadable) {
    *err += indexReadError(index, problem);
  } else {
    *err += mismatchPrefix(index, list) + problem + "; " + kRebuildHint + "\n";
  }
  return false;
}

bool listIsNewer(const OpenIndex& index, const OpenList& list) {
  return list.modifiedNanos > index.modifiedNanos;
}

std::string newerListWarning(const OpenIndex& index, const OpenList& list) {
  return "veldix-show: warning: list " + list.name + " was changed after index " +
         index.name + " was written; " + kRebuildHint + "\n";
}

}  // namespace veldix
