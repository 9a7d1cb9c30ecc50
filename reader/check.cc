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

}  // namespace

int checkIndex(FileSystem& files, const FileChoice& choice, TextSink& out,
               std::string* err) {
  OpenIndex index;
  if (!openIndex(files, choice, &index, err)) return kShowFailed;
  OpenList list;
  if (!openList(files, choice, &list, err)) return kShowFailed;
  if (!offsetsFit(index, list, err)) return kShowFailed;
  const std::vector<TopicEntry>& topics = index.index.topics;
  ListText& text = list.text;
  std::string mismatch = mismatchPrefix(index, list);
  auto fail = [&](const std::string& problem) {
    *err += mismatch + problem + "; " + kRebuildHint + "\n";
    return kShowFailed;
  };

  std::vector<TableAt> tables;
  int64_t fillers = 0;
  std::string problem;
  bool read = forEachTableRecord(
      index.index,
      [&](const TableEntry& table) {
        if (isFillerRecord(table)) {
          ++fillers;
        } else {
          tables.push_back({table.offset, table.lineCount, table.number, -1});
        }
        return true;
      },
      &problem);
  if (!read) {
    *err += indexReadError(index, problem);
    return kShowFailed;
  }
  std::stable_sort(tables.begin(), tables.end(), [](const TableAt& a, const TableAt& b) {
    return a.offset < b.offset;
  });

  // One pass over the lines; the records are met in the order of the list.
  int64_t lines = 0;
  size_t nextTopic = 0;
  int64_t openTopic = -1;
  int64_t openFirst = 0;
  size_t nextTable = 0;
  // `want` is the count the list gives, -1 for none counted (0xFFFF).
  auto topicCountProblem = [&](size_t i, int64_t want) {
    const TopicEntry& topic = topics[i];
    int64_t stored = topic.lineCount == kNoLinesCounted ? -1 : topic.lineCount;
    if (stored == want) return std::string();
    return topicWhere(index.index, i) + itsLines(topicLines(topic), "do", "does") +
           " not end where the next separator starts (it has " +
           countOf(std::max<int64_t>(want, 0), "line") + ")";
  };
  ListLine line;
  std::string separator;
  for (int64_t pos = 0; readLine(text, pos, kNoTopicMarkAt + 1, &line); pos = line.next) {
    while (nextTable < tables.size() && tables[nextTable].offset <= line.start) {
      TableAt& table = tables[nextTable++];
      if (table.offset < line.start)
        return fail(tableWhere(table.number, table.offset) +
                    ", not at the start of a line");
      table.firstLine = lines;
    }
    if (isSeparatorLine(line.text)) {
      if (openTopic >= 0) {
        std::string wrong =
            topicCountProblem(static_cast<size_t>(openTopic), lines - openFirst);
        if (!wrong.empty()) return fail(wrong);
        openTopic = -1;
      }
      if (opensTopic(seenByScan(line.text, line.start, line.next, text.size))) {
        if (nextTopic < topics.size() && topics[nextTopic].offset == line.next) {
          openTopic = static_cast<int64_t>(nextTopic++);
          openFirst = lines + 1;
        } else if (nextTopic < topics.size() &&
                   (topics[nextTopic].offset < line.next ||
                    !separatorBefore(text, topics[nextTopic].offset, &separator))) {
          // The record starts nowhere a topic can: the same words as a
          // lookup of it gives.
          if (text.failed) break;
          return fail(topicWhere(index.index, nextTopic) +
                      ", not at the start of a line after a separator line");
        } else {
          return fail("the list has a topic at offset " + std::to_string(line.next) +
                      " (line " + std::to_string(lines + 2) + ") that the index lacks");
        }
      }
    }
    ++lines;
  }
  if (text.failed) {
    *err += listReadError(list);
    return kShowFailed;
  }
  if (nextTable < tables.size()) {
    return fail(tableWhere(tables[nextTable].number, tables[nextTable].offset) +
                ", not at the start of a line");
  }
  if (nextTopic < topics.size()) {
    return fail(topicWhere(index.index, nextTopic) +
                ", not at the start of a line after a separator line");
  }
  if (openTopic >= 0) {
    size_t i = static_cast<size_t>(openTopic);
    int64_t want = countAtEnd(openFirst, lines);
    int64_t available = lines - openFirst;
    if (topics[i].lineCount != kNoLinesCounted && topics[i].lineCount > available) {
      return fail(topicWhere(index.index, i) +
                  itsLines(topics[i].lineCount, "run", "runs") +
                  " past the end of the list");
    }
    std::string wrong = topicCountProblem(i, want);
    if (!wrong.empty()) return fail(wrong);
  }
  for (const TableAt& table : tables) {
    if (table.firstLine + table.lines > lines) {
      return fail(tableWhere(table.number, table.offset) +
                  itsLines(table.lines, "run", "runs") + " past the end of the list");
    }
  }
  int64_t found = static_cast<int64_t>(tables.size());
  int64_t counted = index.index.header.tableCount;
  // Every table found is written, so only a table that looks like a filler
  // (two lines at offset 0, so its marker on one of the first two lines)
  // can make the header count more.
  if (found > counted || (found < counted && !markerOnFirstLines(text))) {
    *err += "veldix-show: index " + index.name + " holds " + countOf(found, "table") +
            " besides fillers, its header gives " + std::to_string(counted) + "; " +
            kRebuildHint + "\n";
    return kShowFailed;
  }
  if (listIsNewer(index, list)) {
    *err += "veldix-show: list " + list.name + " was changed after index " + index.name +
            " was written; " + kRebuildHint + "\n";
    return kShowFailed;
  }
  std::string summary = "index " + index.name + " fits list " + list.name + ": " +
                        countOf(static_cast<int64_t>(topics.size()), "topic") + ", " +
                        countOf(found, "table") + ", " + countOf(fillers, "filler") +
                        ", " + countOf(lines, "line") + "\n";
  out.write(summary);
  return kShowOk;
}

}  // namespace veldix
