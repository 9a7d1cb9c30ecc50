#include "reader/check.h"

#include <algorithm>
#include <vector>

#include "reader/command_line.h"
#include "reader/list_text.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

struct TableAt {
  int64_t offset;
  uint16_t lines;
  int32_t number;
  int64_t firstLine;  // -1 until its line is met
};

// The lines the compiler counts for a topic whose text runs from line
// `first` to the end of a list of `lines` lines: the last line is not
// counted, and a topic with none keeps the start value (-1 here).
int64_t countAtEnd(int64_t first, int64_t lines) {
  int64_t after = lines - first;
  return after >= 1 ? after - 1 : -1;
}

// The first two lines of the list hold a table marker; then a table that
// starts there looks like a filler.
bool markerOnFirstLines(ListText& text) {
  ListLine line;
  int64_t pos = 0;
  for (int i = 0; i < 2 && readLine(text, pos, kListChunk, &line); ++i) {
    if (line.text.find(kTableMarker) != std::string::npos) return true;
    pos = line.next;
  }
  return false;
}

// The table records that are no fillers, by offset, as the pass over the
// lines meets them; and the fillers counted.
struct TableRecords {
  std::vector<TableAt> byOffset;
  int64_t fillers = 0;
};

bool readTables(OpenIndex& index, TableRecords* tables, std::string* err) {
  std::string problem;
  bool read = forEachTableRecord(
      index.index,
      [&](const TableEntry& table) {
        if (isFillerRecord(table)) {
          ++tables->fillers;
        } else {
          tables->byOffset.push_back({table.offset, table.lineCount, table.number, -1});
        }
        return true;
      },
      &problem);
  if (!read) {
    *err += indexReadError(index, problem);
    return false;
  }
  std::stable_sort(
      tables->byOffset.begin(), tables->byOffset.end(),
      [](const TableAt& a, const TableAt& b) { return a.offset < b.offset; });
  return true;
}

// One pass over the lines of the list, meeting the records in its order:
// each table at the start of a line, each separator that opens a topic at
// the next topic record, each topic's count where the next separator
// starts. A mismatch leaves its text in `problem`; a read failure leaves
// text.failed.
class LineWalk {
 public:
  LineWalk(const IndexFile& index, ListText& text, std::vector<TableAt>* tables)
      : index_(index), topics_(index.topics), text_(text), tables_(*tables) {}

  // False on a mismatch or a read failure.
  bool walk(std::string* problem) {
    ListLine line;
    for (int64_t pos = 0; readLine(text_, pos, kNoTopicMarkAt + 1, &line);
         pos = line.next) {
      if (!meetTables(line, problem)) return false;
      if (isSeparatorLine(line.text) && !meetSeparator(line, problem)) return false;
      ++lines_;
    }
    return !text_.failed;
  }

  // What the end of the list settles: records not met, the count of the
  // topic still open, tables that run past the end.
  bool atEnd(std::string* problem) const {
    if (nextTable_ < tables_.size()) {
      *problem = tableWhere(tables_[nextTable_].number, tables_[nextTable_].offset) +
                 ", not at the start of a line";
      return false;
    }
    if (nextTopic_ < topics_.size()) {
      *problem = topicWhere(index_, nextTopic_) +
                 ", not at the start of a line after a separator line";
      return false;
    }
    if (openTopic_ >= 0) {
      size_t i = static_cast<size_t>(openTopic_);
      int64_t available = lines_ - openFirst_;
      if (topics_[i].lineCount != kNoLinesCounted && topics_[i].lineCount > available) {
        *problem = topicWhere(index_, i) + itsLines(topics_[i].lineCount, "run", "runs") +
                   " past the end of the list";
        return false;
      }
      *problem = countProblem(i, countAtEnd(openFirst_, lines_));
      if (!problem->empty()) return false;
    }
    for (const TableAt& table : tables_) {
      if (table.firstLine + table.lines > lines_) {
        *problem = tableWhere(table.number, table.offset) +
                   itsLines(table.lines, "run", "runs") + " past the end of the list";
        return false;
      }
    }
    return true;
  }

  int64_t lines() const { return lines_; }

 private:
  // The tables that start at or before this line: they must start at it.
  bool meetTables(const ListLine& line, std::string* problem) {
    while (nextTable_ < tables_.size() && tables_[nextTable_].offset <= line.start) {
      TableAt& table = tables_[nextTable_++];
      if (table.offset < line.start) {
        *problem =
            tableWhere(table.number, table.offset) + ", not at the start of a line";
        return false;
      }
      table.firstLine = lines_;
    }
    return true;
  }

  bool meetSeparator(const ListLine& line, std::string* problem) {
    if (openTopic_ >= 0) {
      *problem = countProblem(static_cast<size_t>(openTopic_), lines_ - openFirst_);
      if (!problem->empty()) return false;
      openTopic_ = -1;
    }
    std::string_view seen = line.text;
    // The compiler drops the last byte of a last line without a line end.
    if (line.next == text_.size + 1 &&
        line.start + static_cast<int64_t>(seen.size()) == text_.size) {
      seen.remove_suffix(1);
    }
    if (!opensTopic(seen)) return true;
    if (nextTopic_ < topics_.size() && topics_[nextTopic_].offset == line.next) {
      openTopic_ = static_cast<int64_t>(nextTopic_++);
      openFirst_ = lines_ + 1;
      return true;
    }
    if (nextTopic_ < topics_.size() &&
        (topics_[nextTopic_].offset < line.next ||
         !separatorBefore(text_, topics_[nextTopic_].offset, &separator_))) {
      // The record starts nowhere a topic can: the same words as a lookup
      // of it gives.
      if (text_.failed) return false;
      *problem = topicWhere(index_, nextTopic_) +
                 ", not at the start of a line after a separator line";
      return false;
    }
    *problem = "the list has a topic at offset " + std::to_string(line.next) + " (line " +
               std::to_string(lines_ + 2) + ") that the index lacks";
    return false;
  }

  // `want` is the count the list gives, -1 for none counted (0xFFFF).
  std::string countProblem(size_t i, int64_t want) const {
    const TopicEntry& topic = topics_[i];
    int64_t stored = topic.lineCount == kNoLinesCounted ? -1 : topic.lineCount;
    if (stored == want) return std::string();
    return topicWhere(index_, i) + itsLines(topicLines(topic), "do", "does") +
           " not end where the next separator starts (it has " +
           countOf(std::max<int64_t>(want, 0), "line") + ")";
  }

  const IndexFile& index_;
  const std::vector<TopicEntry>& topics_;
  ListText& text_;
  std::vector<TableAt>& tables_;
  int64_t lines_ = 0;
  size_t nextTopic_ = 0;
  int64_t openTopic_ = -1;
  int64_t openFirst_ = 0;
  size_t nextTable_ = 0;
  std::string separator_;
};

// Every table found is written, so only a table that looks like a filler
// (two lines at offset 0, so its marker on one of the first two lines) can
// make the header count more.
bool tableCountFits(OpenIndex& index, ListText& text, int64_t found, std::string* err) {
  int64_t counted = index.index.header.tableCount;
  if (found <= counted && (found == counted || markerOnFirstLines(text))) return true;
  *err += "veldix-show: index " + index.name + " holds " + countOf(found, "table") +
          " besides fillers, its header gives " + std::to_string(counted) + "; " +
          kRebuildHint + "\n";
  return false;
}

}  // namespace

int checkIndex(FileSystem& files, const FileChoice& choice, TextSink& out,
               std::string* err) {
  TableRecords tables;
  int64_t lines = 0;
  ReaderNeeds needs;
  needs.newer = NewerList::kError;
  needs.onList = [&](ReaderFiles& opened, std::string* err) {
    if (!readTables(opened.index, &tables, err)) return false;
    LineWalk walk(opened.index.index, opened.list.text, &tables.byOffset);
    std::string problem;
    bool fits = walk.walk(&problem);
    if (opened.list.text.failed) {
      *err += listReadError(opened.list);
      return false;
    }
    if (fits) fits = walk.atEnd(&problem);
    if (!fits) {
      *err += mismatchError(opened.index, opened.list, problem);
      return false;
    }
    lines = walk.lines();
    return tableCountFits(opened.index, opened.list.text,
                          static_cast<int64_t>(tables.byOffset.size()), err);
  };
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  std::string summary =
      "index " + opened.index.name + " fits list " + opened.list.name + ": " +
      countOf(static_cast<int64_t>(opened.index.index.topics.size()), "topic") + ", " +
      countOf(static_cast<int64_t>(tables.byOffset.size()), "table") + ", " +
      countOf(tables.fillers, "filler") + ", " + countOf(lines, "line") + "\n";
  out.write(summary);
  return kShowOk;
}

}  // namespace veldix
