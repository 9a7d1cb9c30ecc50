/*
 * Answers the two lookup commands: topics by selector, and one table by its number. Both parse the
 * request first, then give openReaderFiles callbacks that settle what the index alone can answer
 * and check the list, and only then copy text. The callbacks fill locals of the command (the
 * topics found, the table's record) by reference, and the code after the open relies on them. Text
 * runs from copyLines through LineCopier into the output buffer or, for JSON, into a string that
 * becomes one field.
 */
#include "reader/lookup.h"

#include <algorithm>
#include <optional>

#include "index/registers.h"
#include "reader/list_text.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "text/display.h"

namespace veldix {
namespace {

// Copies lines as list text to `out`, tabs expanded line by line, handing
// the text on when `buffer` is given.
struct LineCopier {
  std::string* out;
  // Null for JSON, where `out` is a string still to be quoted as a field; handing it on early
  // would put raw text in the output.
  SinkBuffer* buffer = nullptr;
  // A line can come in several pieces, so the column is kept between calls: where a tab ends
  // depends on how much of the line came before it.
  size_t column = 0;

  void operator()(std::string_view piece, bool endsLine) {
    column = appendListText(out, piece, column);
    if (endsLine) {
      *out += '\n';
      column = 0;
    }
    if (buffer != nullptr) buffer->handOut();
  }
};

// The warning for a topic whose text does not end where the index says,
// once a run.
void warnOnce(std::string* warning, const std::string& text) {
  if (warning->empty()) *warning = text;
}

// ", \"FIELD\": \"TEXT\"" for a JSON object.
void appendJsonField(std::string* out, const char* field, std::string_view text) {
  *out += std::string(", \"") + field + "\": ";
  appendJsonString(out, text);
}

// Keeps the topics whose title holds `name`, when any does: a quoted name
// narrows a reference as the site's links do. False on a read failure.
bool narrowByName(OpenList& list, const std::vector<TopicEntry>& topics,
                  const std::string& name, std::vector<size_t>* found) {
  std::vector<size_t> named;
  std::string title;
  for (size_t i : *found) {
    if (!topicTitle(list.text, topics[i], &title)) return false;
    if (titleHolds(title, name)) named.push_back(i);
  }
  // With no title matching, `found` stays whole: a mistyped name gives the topics of the selector,
  // not an empty answer.
  if (!named.empty()) *found = std::move(named);
  return true;
}

// The table records nearest to `number` that are no fillers, below and
// above: "; the nearest are 5 below and 9 above".
std::string nearestTables(IndexFile& index, int64_t number) {
  std::optional<int64_t> below;
  std::optional<int64_t> above;
  std::string problem;
  // Relies on records coming in ascending number: each lower one replaces `below`, and the first
  // higher one ends the walk. Asked for 7 among 3, 5 and 9, `below` goes 3, then 5, and 9 stops
  // it.
  forEachTableRecord(
      index,
      [&](const TableEntry& table) {
        if (isFillerRecord(table)) return true;
        if (table.number < number) below = table.number;
        if (table.number > number) {
          above = table.number;
          return false;
        }
        return true;
      },
      &problem);
  if (!below && !above) return "; it has none";
  auto name = [](const std::optional<int64_t>& n, const char* side) {
    return (n ? std::to_string(*n) : std::string("none")) + " " + side;
  };
  return "; the nearest are " + name(below, "below") + " and " + name(above, "above");
}

// The topic whose text holds the line at `offset`: the last topic that
// starts at or before it, when the line is among its counted lines. None
// before the first topic or in a part that opens no topic.
std::optional<size_t> topicHolding(const std::vector<TopicEntry>& topics, ListText& text,
                                   int64_t offset) {
  // The search needs the topics sorted by offset. It finds the first topic that starts after the
  // line, so the one before it is the only candidate.
  auto after =
      std::upper_bound(topics.begin(), topics.end(), offset,
                       [](int64_t at, const TopicEntry& t) { return at < t.offset; });
  if (after == topics.begin()) return std::nullopt;
  size_t i = static_cast<size_t>(after - topics.begin()) - 1;
  uint32_t count = topicLines(topics[i]);
  ListLine line;
  int64_t pos = topics[i].offset;
  uint32_t n = 0;
  // Counts lines from the topic's start up to the offset. With 3 lines starting at 1000, 1040 and
  // 1080, offset 1080 is met at n = 2 and belongs to the topic; 1120 is met at n = 3, past the
  // last line; 1050 is stepped over and never met.
  for (; n < count && pos < offset; ++n) {
    if (!readLine(text, pos, 0, &line)) return std::nullopt;
    pos = line.next;
  }
  if (pos != offset || n >= count) return std::nullopt;
  return i;
}

}  // namespace

int showTopics(FileSystem& files, const FileChoice& choice, const Options& options,
               TextSink& out, std::string* err) {
  Selector query;
  std::string problem;
  std::vector<std::string> words;
  std::string name;
  if (!takeQuotedName(options.words, &words, &name, &problem) ||
      !parseSelector(words, &query, &problem)) {
    return usageError(problem, err);
  }
  std::vector<size_t> found;
  ReaderNeeds needs;
  // Fills `found` before openReaderFiles follows `someTopics` to it, and returns false on an empty
  // result, so the code after the open can count on at least one topic.
  needs.fromIndex = [&](ReaderFiles& opened, std::string* err) {
    found = rankTopics(opened.index.index.topics, query, options.exact);
    if (!found.empty()) return true;
    // Written straight to `out`, since the buffer is made later: a JSON reader gets an empty array
    // even though the command fails.
    if (options.json) out.write("[]\n");
    *err += "veldix-show: no topic for " + describeSelector(query) +
            (options.exact ? " that names exactly those registers" : "") + "\n";
    return false;
  };
  needs.topics = TopicPlaces::kSome;
  needs.someTopics = &found;
  // Narrowing comes after the shared checks, so it picks from topics whose places were already
  // checked. It reads titles from the list, and so cannot be done in fromIndex.
  if (!name.empty()) {
    needs.onList = [&](ReaderFiles& opened, std::string* err) {
      if (narrowByName(opened.list, opened.index.index.topics, name, &found)) return true;
      *err += listReadError(opened.list);
      return false;
    };
  }
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  OpenIndex& index = opened.index;
  OpenList& list = opened.list;
  const std::vector<TopicEntry>& topics = index.index.topics;

  SinkBuffer buffer(out);
  if (options.brief && !options.json) {
    return writeTopicLines(index, list, found, buffer, err) ? kShowOk : kShowFailed;
  }

  std::string warning;
  std::string text;  // a topic's lines, for its JSON object
  std::string title;
  LineCopier copier{options.json ? &text : &buffer.text(),
                    options.json ? nullptr : &buffer};
  LinePiece emit = [&](std::string_view piece, bool endsLine) {
    copier(piece, endsLine);
  };
  for (size_t k = 0; k < found.size(); ++k) {
    size_t i = found[k];
    const TopicEntry& topic = topics[i];
    std::string separator;
    CopiedLines copied;
    uint16_t count = topicLines(topic);
    bool ok = separatorBefore(list.text, topic.offset, &separator);
    if (ok && options.json) ok = topicTitle(list.text, topic, &title);
    text.clear();
    if (ok && !options.json) copier(separator, true);
    // A topic's text holds no separator line: one inside it means the index
    // is older than the list, and showing on would repeat the next topic's
    // text.
    if (ok && !options.brief) {
      ok = copyLines(list.text, topic.offset, count, true, emit, &copied) &&
           copiedLinesFit(list.text, copied, count, topic.lineCount,
                          topicWhere(index.index, i), &problem);
    }
    if (!ok) {
      buffer.flush();
      *err += listReadError(list);
      return kShowFailed;
    }
    if (options.json) {
      std::string more;
      std::string shown;
      appendListText(&shown, separator);
      appendJsonField(&more, "separator", shown);
      if (!options.brief) appendJsonField(&more, "text", text);
      // The bracket opens with the first topic. As `found` is never empty here, the closing one
      // after the loop always has its partner.
      buffer.text() += k == 0 ? "[\n" : ",\n";
      appendTopicJson(&buffer.text(), topic, i, selectorText(selectorOf(topic)), title,
                      more);
      buffer.handOut();
    }
    if (!options.brief) warnOnce(&warning, problem);
  }
  if (options.json) buffer.text() += "\n]\n";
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
    IndexFile& index = opened.index.index;
    // Tested before the read, as record number - 1 exists only up to tableRecords.
    // parseTableNumber refuses 0, so table 1 reads record 0 and the position cannot go negative.
    bool none = number > index.tableRecords;
    if (!none) {
      if (!readTableRecord(index, number - 1, &table, &problem)) {
        *err += indexReadError(opened.index, problem);
        return false;
      }
      none = isFillerRecord(table);
    }
    if (!none) return true;
    if (options.json) out.write("[]\n");
    *err += "veldix-show: the list has no table " + std::to_string(number) +
            nearestTables(index, number) + "\n";
    return false;
  };
  needs.onList = [&](ReaderFiles& opened, std::string* err) {
    // A false result has two causes, told apart by `failed`: the list could not be read, or it was
    // read and the offset is not at the start of a line.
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
  const std::vector<TopicEntry>& topics = opened.index.index.topics;
  // Looked up before output starts, so that a title that cannot be read fails with nothing shown.
  std::optional<size_t> holder = topicHolding(topics, list.text, table.offset);
  std::string holderTitle;
  if (holder && !topicTitle(list.text, topics[*holder], &holderTitle)) {
    *err += listReadError(list);
    return kShowFailed;
  }
  SinkBuffer buffer(out);
  std::string text;
  LineCopier copier{options.json ? &text : &buffer.text(),
                    options.json ? nullptr : &buffer};
  LinePiece emit = [&](std::string_view piece, bool endsLine) {
    copier(piece, endsLine);
  };
  CopiedLines copied;
  if (!copyLines(list.text, table.offset, table.lineCount, false, emit, &copied)) {
    buffer.flush();
    *err += listReadError(list);
    return kShowFailed;
  }
  std::string selector = holder ? selectorText(selectorOf(topics[*holder])) : "";
  if (options.json) {
    std::string& json = buffer.text();
    json += "[\n{\"type\": \"table\", \"table\": " + std::to_string(number) +
            ", \"offset\": " + std::to_string(table.offset) +
            ", \"lines\": " + std::to_string(table.lineCount) + ", \"topic\": ";
    if (holder) {
      json += "{\"record\": " + std::to_string(*holder + 1) + ", \"selector\": ";
      appendJsonString(&json, selector);
      std::string shown;
      appendListText(&shown, holderTitle);
      appendJsonField(&json, "title", shown);
      json += "}";
    } else {
      json += "null";
    }
    appendJsonField(&json, "text", text);
    json += "}\n]\n";
  }
  buffer.flush();
  // Plain output holds the table's lines alone; the topic it stands in goes to *err. JSON has it
  // in its "topic" field, null when no topic holds the line.
  if (!options.json) {
    std::string where = "veldix-show: table " + std::to_string(number) + " stands in ";
    if (holder) {
      where += "topic " + selector + ": ";
      appendListText(&where, holderTitle);
    } else {
      where += "no topic";
    }
    *err += where + "\n";
  }
  // Without a topic's line count there is no next separator to compare with; the lines are only
  // checked to lie within the list.
  copiedLinesFit(list.text, copied, table.lineCount, std::nullopt,
                 tableWhere(number, table.offset), &problem);
  if (!problem.empty()) *err += misfitWarning(opened.index, list, problem);
  return kShowOk;
}

}  // namespace veldix
