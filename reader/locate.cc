/*
 * Finds and opens the index and the list, checks that the two belong together, and words the
 * messages for when they do not. openReaderFiles drives it: the index comes first, then the
 * caller's fromIndex hook, the list, the offset and separator checks, the onList hook and last the
 * comparison of ages. A failure stops the steps after it, except that an optional list that cannot
 * be opened ends the run with success.
 */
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
  // head keeps its slash so that the short form can be joined to it again: "data/interrupt.lst"
  // splits into "data/" and "interrupt.lst" and is reported with "data/interrup.lst" as the second
  // name.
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
    // errno is cleared so that a value left by an earlier call is not reported as this failure; if
    // the open sets none, EACCES stands in.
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
  // The option wins over the variable, and the variable over the default. An empty option or
  // variable counts as not given.
  if (!choice.listOption.empty()) return choice.listOption;
  if (choice.listVariable != nullptr && *choice.listVariable != '\0') {
    *fromVariable = true;
    return choice.listVariable;
  }
  *named = false;
  return kDefaultList;
}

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
    // With list "/data/interrupt.lst" the search goes to "/data" first and then to "."; when the
    // list's folder is already ".", the first half is skipped so that it is not searched twice.
    // The folder comes from the name alone, so the list need not exist yet.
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

// The rules an index keeps against its list that cost no reading of the
// list (index/reader.h checkOffsets).
bool offsetsFit(OpenIndex& index, OpenList& list, std::string* err) {
  // checkOffsets fails in two ways: an index that cannot be read gets a plain read error, while an
  // offset that breaks a rule gets the mismatch message naming both files.
  std::string problem;
  bool unreadable = false;
  if (checkOffsets(index.index, list.text.size, &problem, &unreadable)) return true;
  *err +=
      unreadable ? indexReadError(index, problem) : mismatchError(index, list, problem);
  return false;
}

// A list changed after the index was written: a warning, or --check's
// failure.
std::string newerListMessage(const OpenIndex& index, const OpenList& list,
                             NewerList newer) {
  return std::string("veldix-show: ") +
         (newer == NewerList::kWarning ? "warning: " : "") + "list " + list.name +
         " was changed after index " + index.name + " was written; " + kRebuildHint +
         "\n";
}

}  // namespace

const char kRebuildHint[] = "run veldix to rebuild it";

bool openReaderFiles(FileSystem& files, const FileChoice& choice,
                     const ReaderNeeds& needs, ReaderFiles* opened, std::string* err) {
  if (!openIndex(files, choice, &opened->index, err)) return false;
  // Runs before the list is looked for, so the caller can stop on the index alone. someTopics is
  // read after this hook, so its contents may still be filled in here.
  if (needs.fromIndex && !needs.fromIndex(*opened, err)) return false;
  if (needs.list == ListUse::kNone) return true;
  opened->haveList = openList(files, choice, &opened->list, err);
  // An optional list that fails to open still returns true, with its message left in *err, so
  // callers must test haveList before they touch opened->list.
  if (!opened->haveList) return needs.list == ListUse::kOptional;
  OpenIndex& index = opened->index;
  OpenList& list = opened->list;
  // Comes before the separator checks because it compares offsets with the list's size without
  // reading the list, and so turns down a wrong pair cheaply.
  if (!offsetsFit(index, list, err)) return false;
  if (needs.topics == TopicPlaces::kAll) {
    for (size_t i = 0; i < index.index.topics.size(); ++i) {
      if (!topicStartsAfterSeparator(index, list, i, err)) return false;
    }
  } else if (needs.topics == TopicPlaces::kSome) {
    for (size_t i : *needs.someTopics) {
      if (!topicStartsAfterSeparator(index, list, i, err)) return false;
    }
  }
  if (needs.onList && !needs.onList(*opened, err)) return false;
  // Checked last, so a mismatch found above is reported instead of a mere difference in age. Equal
  // times pass.
  if (list.modifiedNanos > index.modifiedNanos) {
    *err += newerListMessage(index, list, needs.newer);
    if (needs.newer == NewerList::kError) return false;
  }
  return true;
}

std::string mismatchPrefix(const OpenIndex& index, const OpenList& list) {
  return "veldix-show: index " + index.name + " does not belong to list " + list.name +
         ": ";
}

std::string mismatchError(const OpenIndex& index, const OpenList& list,
                          const std::string& problem) {
  return mismatchPrefix(index, list) + problem + "; " + kRebuildHint + "\n";
}

std::string misfitWarning(const OpenIndex& index, const OpenList& list,
                          const std::string& problem) {
  return "veldix-show: warning: index " + index.name + " does not fit list " + list.name +
         ": " + problem + "; " + kRebuildHint + "\n";
}

std::string listReadError(const OpenList& list) {
  return "veldix-show: cannot read list " + list.name + ": " + list.text.failure + "\n";
}

std::string indexReadError(const OpenIndex& index, const std::string& problem) {
  return "veldix-show: index " + index.name + " " + problem + "\n";
}

// The verb follows the count: with "run" and "runs", 1 gives "; its 1 line runs" and 3 gives ";
// its 3 lines run".
std::string itsLines(int64_t count, const char* plural, const char* singular) {
  return "; its " + countOf(count, "line") + " " + (count == 1 ? singular : plural);
}

bool topicStartsAfterSeparator(OpenIndex& index, OpenList& list, size_t i,
                               std::string* err) {
  std::string separator;
  if (separatorBefore(list.text, index.index.topics[i].offset, &separator)) return true;
  // separatorBefore answers false both for a failed read and for a wrong line above the topic; the
  // failed flag tells which message is due.
  if (list.text.failed) {
    *err += listReadError(list);
  } else {
    *err += mismatchError(index, list,
                          topicWhere(index.index, i) +
                              ", not at the start of a line after a separator line");
  }
  return false;
}

// The result says whether the check could be made, not whether the lines fit: false means a failed
// read, and true with an empty problem means they fit. Without a topicLineCount any end inside the
// list will do, and only running past it is reported.
bool copiedLinesFit(ListText& text, const CopiedLines& copied, uint32_t count,
                    std::optional<uint16_t> topicLineCount, const std::string& where,
                    std::string* problem) {
  problem->clear();
  if (copied.atEnd) {
    *problem = where + itsLines(count, "run", "runs") + " past the end of the list";
    return true;
  }
  if (!topicLineCount) return true;
  // Stopping at a separator means that fewer lines than counted stood before it: a count of 5 with
  // a separator after 3 lines lands here. Otherwise the full count was copied, and topicMayEndAt
  // looks at what follows.
  if (copied.atSeparator ||
      !topicMayEndAt(text, copied.next, *topicLineCount == kNoLinesCounted)) {
    // topicMayEndAt also answers false when its own read fails, which must not pass for a misfit.
    if (text.failed) return false;
    *problem = where + itsLines(count, "do", "does") +
               " not end where the next separator starts";
  }
  return true;
}

}  // namespace veldix
