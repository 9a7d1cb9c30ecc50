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
  std::vector<size_t> found;
  ReaderNeeds needs;
  needs.fromIndex = [&](ReaderFiles& opened, std::string* err) {
    found = rankTopics(opened.index.index.topics, query, options.exact);
    if (!found.empty()) return true;
    *err += "veldix-show: no topic for " + describeSelector(query) +
            (options.exact ? " that names exactly those registers" : "") + "\n";
    return false;
  };
  needs.topics = TopicPlaces::kSome;
  needs.someTopics = &found;
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  OpenIndex& index = opened.index;
  OpenList& list = opened.list;
  const std::vector<TopicEntry>& topics = index.index.topics;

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
    uint16_t count = topicLines(topic);
    bool ok = separatorBefore(list.text, topic.offset, &separator);
    if (ok) {
      copier(separator, true);
      // A topic's text holds no separator line: one inside it means the
      // index is older than the list, and showing on would repeat the next
      // topic's text.
      ok = copyLines(list.text, topic.offset, count, true, emit, &copied) &&
           copiedLinesFit(list.text, copied, count, topic.lineCount,
                          topicWhere(index.index, i), &problem);
    }
    if (!ok) {
      buffer.flush();
      *err += listReadError(list);
      return kShowFailed;
    }
    warnOnce(&warning, problem);
  }
  buffer.flush();
  if (!warning.empty()) *err += misfitWarning(index, list, warning);
  return kShowOk;
}

int showTable(FileSystem& files, const FileChoice& choice, const Options& options,
              TextSink& out, std::string* err) {
  int64_t number = 0;
  std::string problem;
  if (!parseTableNumber(options.table, &number, &problem))
    return usageError(problem, err);
  TableEntry table;
  ReaderNeeds needs;
  needs.fromIndex = [&](ReaderFiles& opened, std::string* err) {
    std::string none =
        "veldix-show: the list has no table " + std::to_string(number) + "\n";
    if (number > opened.index.index.tableRecords) {
      *err += none;
      return false;
    }
    if (!readTableRecord(opened.index.index, number - 1, &table, &problem)) {
      *err += indexReadError(opened.index, problem);
      return false;
    }
    if (isFillerRecord(table)) {
      *err += none;
      return false;
    }
    return true;
  };
  needs.onList = [&](ReaderFiles& opened, std::string* err) {
    if (startsLine(opened.list.text, table.offset)) return true;
    *err += opened.list.text.failed ? listReadError(opened.list)
                                    : mismatchError(opened.index, opened.list,
                                                    tableWhere(number, table.offset) +
                                                        ", not at the start of a line");
    return false;
  };
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  OpenList& list = opened.list;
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
  copiedLinesFit(list.text, copied, table.lineCount, std::nullopt,
                 tableWhere(number, table.offset), &problem);
  if (!problem.empty()) *err += misfitWarning(opened.index, list, problem);
  return kShowOk;
}

}  // namespace veldix
