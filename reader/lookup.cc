#include "reader/lookup.h"

#include "index/registers.h"
#include "reader/list_text.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "text/display.h"

namespace veldix {
namespace {

// Copies lines as list text to `buffer`, tabs expanded line by line.
struct LineCopier {
  SinkBuffer& buffer;
  size_t column = 0;

  void operator()(std::string_view piece, bool endsLine) {
    column = appendListText(&buffer.text(), piece, column);
    if (endsLine) {
      buffer.text() += '\n';
      column = 0;
    }
    buffer.handOut();
  }
};

// The warning for a topic whose text does not end where the index says,
// once a run.
void warnOnce(std::string* warning, const std::string& text) {
  if (warning->empty()) *warning = text;
}

}  // namespace

int showTopics(FileSystem& files, const FileChoice& choice, const Options& options,
               TextSink& out, std::string* err) {
  Selector query;
  std::string problem;
  if (!parseSelector(options.words, &query, &problem)) return usageError(problem, err);
  OpenIndex index;
  if (!openIndex(files, choice, &index, err)) return kShowFailed;
  const std::vector<TopicEntry>& topics = index.index.topics;
  std::vector<size_t> found = rankTopics(topics, query, options.exact);
  if (found.empty()) {
    *err += "veldix-show: no topic for " + describeSelector(query) +
            (options.exact ? " that names exactly those registers" : "") + "\n";
    return kShowFailed;
  }
  OpenList list;
  if (!openList(files, choice, &list, err)) return kShowFailed;
  if (!offsetsFit(index, list, err)) return kShowFailed;
  // Every topic shown must start after its separator line: all are checked
  // before anything is shown, so that a wrong index shows nothing.
  for (size_t i : found) {
    if (!topicStartsAfterSeparator(index, list, i, err)) return kShowFailed;
  }
  if (listIsNewer(index, list)) *err += newerListWarning(index, list);

  SinkBuffer buffer(out);
  if (options.brief) {
    return writeTopicLines(index, list, found, buffer, err) ? kShowOk : kShowFailed;
  }

  std::string warning;
  LineCopier copier{buffer};
  LinePiece emit = [&](std::string_view piece, bool endsLine) {
    copier(piece, endsLine);
  };
  for (size_t i : found) {
    const TopicEntry& topic = topics[i];
    std::string separator;
    CopiedLines copied;
    bool ok = separatorBefore(list.text, topic.offset, &separator);
    if (ok) {
      copier(separator, true);
      // A topic's text holds no separator line: one inside it means the
      // index is older than the list, and showing on would repeat the next
      // topic's text.
      ok = copyLines(list.text, topic.offset, topicLines(topic), true, emit, &copied);
    }
    if (!ok) {
      buffer.flush();
      *err += listReadError(list);
      return kShowFailed;
    }
    std::string where = topicWhere(index.index, i);
    uint16_t count = topicLines(topic);
    if (copied.atEnd) {
      warnOnce(&warning,
               where + itsLines(count, "run", "runs") + " past the end of the list");
    } else if (copied.atSeparator || !topicMayEndAt(list.text, copied.next,
                                                    topic.lineCount == kNoLinesCounted)) {
      if (list.text.failed) {
        buffer.flush();
        *err += listReadError(list);
        return kShowFailed;
      }
      warnOnce(&warning, where + itsLines(count, "do", "does") +
                             " not end where the next separator starts");
    }
  }
  buffer.flush();
  if (!warning.empty()) {
    *err += "veldix-show: warning: index " + index.name + " does not fit list " +
            list.name + ": " + warning + "; " + kRebuildHint + "\n";
  }
  return kShowOk;
}

int showTable(FileSystem& files, const FileChoice& choice, const Options& options,
              TextSink& out, std::string* err) {
  int64_t number = 0;
  std::string problem;
  if (!parseTableNumber(options.table, &number, &problem))
    return usageError(problem, err);
  OpenIndex index;
  if (!openIndex(files, choice, &index, err)) return kShowFailed;
  std::string none =
      "veldix-show: the list has no table " + std::to_string(number) + "\n";
  if (number > index.index.tableRecords) {
    *err += none;
    return kShowFailed;
  }
  TableEntry table;
  if (!readTableRecord(index.index, number - 1, &table, &problem)) {
    *err += indexReadError(index, problem);
    return kShowFailed;
  }
  if (isFillerRecord(table)) {
    *err += none;
    return kShowFailed;
  }
  OpenList list;
  if (!openList(files, choice, &list, err)) return kShowFailed;
  if (!offsetsFit(index, list, err)) return kShowFailed;
  std::string where = tableWhere(number, table.offset);
  if (!startsLine(list.text, table.offset)) {
    *err += list.text.failed ? listReadError(list)
                             : mismatchPrefix(index, list) + where +
                                   ", not at the start of a line; " + kRebuildHint + "\n";
    return kShowFailed;
  }
  if (listIsNewer(index, list)) *err += newerListWarning(index, list);
  SinkBuffer buffer(out);
  LineCopier copier{buffer};
  LinePiece emit = [&](std::string_view piece, bool endsLine) {
    copier(piece, endsLine);
  };
  CopiedLines copied;
  if (!copyLines(list.text, table.offset, table.lineCount, false, emit, &copied)) {
    buffer.flush();
    *err += listReadError(list);
    return kShowFailed;
  }
  buffer.flush();
  if (copied.atEnd) {
    *err += "veldix-show: warning: index " + index.name + " does not fit list " +
            list.name + ": " + where + itsLines(table.lineCount, "run", "runs") +
            " past the end of the list; " + kRebuildHint + "\n";
  }
  return kShowOk;
}

}  // namespace veldix
