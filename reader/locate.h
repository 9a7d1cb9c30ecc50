// Finding, opening and checking the list and the index a command reads,
// with the messages that say what was tried and what does not fit: one
// routine, openReaderFiles, for every command, told what it needs.
//
// The list: -l, else $VELDIX_LIST, else interrupt.lst, each found by the
// DOS name rules (any case, or the 8.3 short form). The index: -i, else
// "interrupt.idx" or "interrup.idx" in any case beside the list when one
// was named (-l or $VELDIX_LIST), then in the current folder.
#ifndef VELDIX_READER_LOCATE_H_
#define VELDIX_READER_LOCATE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What a command reads besides the index, and how it takes a list that
// was changed after the index was written.
enum class ListUse {
  kNone,      // the index alone (--tables)
  kRequired,  // no list, no answer
  kOptional,  // a missing list is told, and the command goes on without it
};
enum class NewerList {
  kWarning,  // the answer is still shown, after a warning
  kError,    // --check: the index does not fit
};
enum class TopicPlaces {
  kNone,  // the command checks them itself
  kSome,  // those in ReaderNeeds::someTopics
  kAll,
};

struct ReaderFiles {
  OpenIndex index;
  OpenList list;
  bool haveList = false;
};

// A callback of the command's own; false stops it, its message in *err.
using ReaderStep = std::function<bool(ReaderFiles& files, std::string* err)>;

struct ReaderNeeds {
  ListUse list = ListUse::kRequired;
  NewerList newer = NewerList::kWarning;
  // Runs once the index is read, before the list is looked for: what the
  // index alone settles (no topic fits, no such table) is said whatever
  // the list.
  ReaderStep fromIndex;
  // The topics checked to start right after a separator line, so that
  // their text can be shown; all are checked before anything is shown.
  TopicPlaces topics = TopicPlaces::kNone;
  const std::vector<size_t>* someTopics = nullptr;
  // The command's own checks on the list, after the shared ones and before
  // a newer list is told.
  ReaderStep onList;
};

// Opens and checks the index and the list as `needs` says, in this order:
// the index, fromIndex, the list, the offsets (checkOffsets), the topics'
// places, onList, a newer list. False with every message (lines ending in
// '\n') in *err; warnings are appended on success too.
bool openReaderFiles(FileSystem& files, const FileChoice& choice,
                     const ReaderNeeds& needs, ReaderFiles* opened, std::string* err);

// "veldix-show: index I does not belong to list L: ": what a mismatch
// message starts with.
std::string mismatchPrefix(const OpenIndex& index, const OpenList& list);
// The whole mismatch message for `problem`, with the hint to rebuild.
std::string mismatchError(const OpenIndex& index, const OpenList& list,
                          const std::string& problem);
// "veldix-show: warning: index I does not fit list L: PROBLEM; ...": a
// record whose text does not end where the index says, told after the
// text is shown.
std::string misfitWarning(const OpenIndex& index, const OpenList& list,
                          const std::string& problem);
std::string listReadError(const OpenList& list);
// "veldix-show: index I PROBLEM": a record that cannot be read.
std::string indexReadError(const OpenIndex& index, const std::string& problem);

// "; its 3 lines run", "; its 1 line runs".
std::string itsLines(int64_t count, const char* plural, const char* singular);

// Checks that topic i starts right after a separator line (the 91 bytes
// before it), so that its text can be shown; false with the message.
bool topicStartsAfterSeparator(OpenIndex& index, OpenList& list, size_t i,
                               std::string* err);

// Where copied lines of a record ended, against where the index says they
// end (copyLines with `count` lines): every record within the list; a
// topic (its line count given) where the next separator starts. Empty
// *problem when they fit, else `where` and what is wrong. False when the
// list could not be read to tell.
bool copiedLinesFit(ListText& text, const CopiedLines& copied, uint32_t count,
                    std::optional<uint16_t> topicLineCount, const std::string& where,
                    std::string* problem);

}  // namespace veldix

#endif  // VELDIX_READER_LOCATE_H_
