// Finding and opening the list and the index a command reads, with the
// messages that say what was tried.
//
// The list: -l, else $VELDIX_LIST, else interrupt.lst, each found by the
// DOS name rules (any case, or the 8.3 short form). The index: -i, else
// "interrupt.idx" or "interrup.idx" in any case beside the list when one
// was named (-l or $VELDIX_LIST), then in the current folder.
#ifndef VELDIX_READER_LOCATE_H_
#define VELDIX_READER_LOCATE_H_

#include <cstdint>
#include <string>

#include "index/reader.h"
#include "platform/files.h"
#include "reader/list_text.h"

namespace veldix {

// The hint every message about an index that does not fit its list ends in.
extern const char kRebuildHint[];

struct FileChoice {
  std::string listOption;              // -l
  std::string indexOption;             // -i
  const char* listVariable = nullptr;  // $VELDIX_LIST; null when unset
};

struct OpenIndex {
  std::string path;
  std::string name;  // as shown in messages
  int64_t modifiedNanos = 0;
  IndexFile index;
};

struct OpenList {
  std::string path;
  std::string name;
  int64_t modifiedNanos = 0;
  ListText text;
};

// Both false with the whole message (lines ending in '\n') in *err.
bool openIndex(FileSystem& files, const FileChoice& choice, OpenIndex* index,
               std::string* err);
bool openList(FileSystem& files, const FileChoice& choice, OpenList* list,
              std::string* err);

// The rules an index keeps against its list that cost no reading of the
// list (index/reader.h checkOffsets).
bool offsetsFit(OpenIndex& index, OpenList& list, std::string* err);

// "veldix-show: index I does not belong to list L: ": what a mismatch
// message starts with.
std::string mismatchPrefix(const OpenIndex& index, const OpenList& list);
std::string listReadError(const OpenList& list);
// "veldix-show: index I PROBLEM": a record that cannot be read.
std::string indexReadError(const OpenIndex& index, const std::string& problem);

// "; its 3 lines run", "; its 1 line runs".
std::string itsLines(int64_t count, const char* plural, const char* singular);

// "topic 5 (INT 21 AH=44) starts at offset 1234".
std::string topicWhere(const IndexFile& index, size_t i);
// "table 3 starts at offset 5678".
std::string tableWhere(int64_t number, int64_t offset);

// Checks that topic i starts right after a separator line (the 91 bytes
// before it), so that its text can be shown; false with the message.
bool topicStartsAfterSeparator(OpenIndex& index, OpenList& list, size_t i,
                               std::string* err);

// True when the list was changed after the index was written.
bool listIsNewer(const OpenIndex& index, const OpenList& list);
std::string newerListWarning(const OpenIndex& index, const OpenList& list);

}  // namespace veldix

#endif  // VELDIX_READER_LOCATE_H_
