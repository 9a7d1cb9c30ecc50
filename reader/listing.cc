/*
 * Turns index records into plain lines or JSON objects, and finds topics by text in their titles.
 * listRecords and searchTitles open the files, choose record indexes and pass them to writeTopics,
 * which fetches titles from the list and appends to a shared SinkBuffer. One RecordWriter serves a
 * whole listing: next() goes before each record and end() after the last. Titles travel as raw
 * list bytes and are converted where they are shown or compared.
 */
#include "reader/listing.h"

#include <algorithm>

#include "index/registers.h"
#include "reader/query.h"
#include "text/ascii_case.h"
#include "text/display.h"

namespace veldix {
namespace {

std::string shownTitle(std::string_view title) {
  std::string out;
  appendListText(&out, title);
  return out;
}

// The plain form ends its own line, while the JSON form stops at the closing brace, because
// RecordWriter puts the comma or bracket and the line end around it.
void appendTableRecord(std::string* out, const TableEntry& table, bool json) {
  bool filler = isFillerRecord(table);
  if (!json) {
    *out += "TABLE " + std::to_string(table.number) + "  offset " +
            std::to_string(table.offset) + "  lines " + std::to_string(table.lineCount) +
            (filler ? "  filler" : "") + "\n";
    return;
  }
  *out += "{\"type\": \"table\", \"table\": " + std::to_string(table.number) +
          ", \"offset\": " + std::to_string(table.offset) +
          ", \"lines\": " + std::to_string(table.lineCount) +
          ", \"filler\": " + (filler ? "true" : "false") + "}";
}

// A JSON array of one object a line, or plain lines.
struct RecordWriter {
  SinkBuffer& buffer;
  bool json;
  bool first = true;

  // Must run before a record's text is appended: the first JSON record gets the opening bracket, a
  // later one the comma that parts it from the record before.
  void next() {
    if (json) buffer.text() += first ? "[\n" : ",\n";
    first = false;
  }
  // If next() never ran, first is still true and the array is written as [], so an empty result is
  // valid JSON too.
  void end() {
    if (json) buffer.text() += first ? "[]\n" : "\n]\n";
  }
};

// Writes topics `which` (indexes in list order) as lines or JSON objects,
// with their titles when the list is there.
bool writeTopics(OpenIndex& index, OpenList* list, const std::vector<size_t>& which,
                 RecordWriter& writer, std::string* err) {
  const std::vector<TopicEntry>& topics = index.index.topics;
  size_t width = 0;
  // Plain lines need the widest selector before the first is written, hence a separate pass; JSON
  // has no padding and skips it.
  if (!writer.json) {
    for (size_t i : which)
      width = std::max(width, selectorText(selectorOf(topics[i])).size());
  }
  std::string title;
  for (size_t i : which) {
    if (list != nullptr && !topicTitle(list->text, topics[i], &title)) {
      writer.buffer.flush();
      *err += listReadError(*list);
      return false;
    }
    std::string selector = selectorText(selectorOf(topics[i]));
    writer.next();
    if (writer.json) {
      appendTopicJson(&writer.buffer.text(), topics[i], i, selector, title, "");
    } else {
      appendTopicLine(&writer.buffer.text(), selector, width, title);
    }
    writer.buffer.handOut();
  }
  return true;
}

}  // namespace

void appendTopicLine(std::string* out, const std::string& selector, size_t width,
                     std::string_view title) {
  *out += selector;
  if (!title.empty()) {
    // The selector is filled up to width, then two blanks follow: with width 8, "21/2A" gets 3 + 2
    // = 5. The min keeps the unsigned subtraction from wrapping when a selector is longer than
    // width.
    out->append(width - std::min(width, selector.size()) + 2, ' ');
    appendListText(out, title);
  }
  *out += '\n';
}

bool writeTopicLines(OpenIndex& index, OpenList& list, const std::vector<size_t>& which,
                     SinkBuffer& buffer, std::string* err) {
  RecordWriter writer{buffer, false};
  return writeTopics(index, &list, which, writer, err);
}

void appendJsonString(std::string* out, std::string_view text) {
  *out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      *out += '\\';
    } else if (c == '\n') {
      *out += "\\n";
      continue;
    }
    *out += c;
  }
  *out += '"';
}

// The record number shown is i + 1, so index 0 prints as record 1.
void appendTopicJson(std::string* out, const TopicEntry& topic, size_t i,
                     const std::string& selector, std::string_view title,
                     std::string_view more) {
  RegisterValues named = registersOf(topic);
  *out +=
      "{\"type\": \"topic\", \"record\": " + std::to_string(i + 1) + ", \"selector\": ";
  appendJsonString(out, selector);
  *out += ", \"title\": ";
  appendJsonString(out, shownTitle(title));
  *out += ", \"int\": " + std::to_string(topic.intNo) +
          ", \"regMask\": " + std::to_string(topic.regMask) + ", \"regs\": {";
  bool first = true;
  auto field = [&](const char* name, uint32_t value) {
    *out += std::string(first ? "" : ", ") + "\"" + name + "\": " + std::to_string(value);
    first = false;
  };
  // Bit r of the mask stands for byte register r, so a mask of 0x05 writes registers 0 and 2. A
  // register the topic does not give is left out rather than shown as 0.
  for (int r = 0; r < kByteRegisters; ++r) {
    if (named.mask & (1u << r)) field(kByteRegisterNames[r], named.regs[r]);
  }
  if (givesSi(named.mask)) field("SI", named.si);
  if (givesDi(named.mask)) field("DI", named.di);
  *out += "}, \"offset\": " + std::to_string(topic.offset) +
          ", \"lines\": " + std::to_string(topicLines(topic));
  *out += more;
  *out += "}";
}

bool titleHolds(std::string_view title, std::string_view text) {
  std::string shown = shownTitle(title);
  std::string wanted(text);
  foldAsciiInPlace(&shown);
  foldAsciiInPlace(&wanted);
  // An empty wanted text is found at position 0, so it matches every title.
  return shown.find(wanted) != std::string::npos;
}

int listRecords(FileSystem& files, const FileChoice& choice, const Options& options,
                TextSink& out, std::string* err) {
  // Titles come from the list; without one the records still show. The
  // selectors alone (--brief, what shell completion reads) need no list.
  const bool titles = options.topics && !options.brief;
  ReaderNeeds needs;
  needs.list = titles ? ListUse::kOptional : ListUse::kNone;
  needs.topics = TopicPlaces::kAll;
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  if (titles && !opened.haveList)
    *err += "veldix-show: warning: topics shown without their titles\n";
  OpenIndex& index = opened.index;
  SinkBuffer buffer(out);
  // One writer serves both topics and tables, so when both are asked for the tables carry on the
  // same JSON array and end() closes it once.
  RecordWriter writer{buffer, options.json};
  if (options.topics) {
    std::vector<size_t> all(index.index.topics.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    if (!writeTopics(index, opened.haveList ? &opened.list : nullptr, all, writer, err))
      return kShowFailed;
  }
  if (options.tables) {
    std::string problem;
    bool ok = forEachTableRecord(
        index.index,
        [&](const TableEntry& table) {
          writer.next();
          appendTableRecord(&buffer.text(), table, options.json);
          buffer.handOut();
          return true;
        },
        &problem);
    if (!ok) {
      buffer.flush();
      *err += indexReadError(index, problem);
      return kShowFailed;
    }
  }
  writer.end();
  return kShowOk;
}

int searchTitles(FileSystem& files, const FileChoice& choice, const Options& options,
                 TextSink& out, std::string* err) {
  ReaderNeeds needs;
  needs.topics = TopicPlaces::kAll;
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  OpenIndex& index = opened.index;
  OpenList& list = opened.list;
  // The matches are collected before anything is written, since the padding depends on the widest
  // selector among them; writeTopics then reads their titles again.
  std::vector<size_t> found;
  std::string title;
  for (size_t i = 0; i < index.index.topics.size(); ++i) {
    if (!topicTitle(list.text, index.index.topics[i], &title)) {
      *err += listReadError(list);
      return kShowFailed;
    }
    if (titleHolds(title, options.search)) found.push_back(i);
  }
  SinkBuffer buffer(out);
  RecordWriter writer{buffer, options.json};
  // No match still gives a JSON reader an empty array, while the message and the failing result
  // tell the caller that nothing was found.
  if (found.empty()) {
    writer.end();
    buffer.flush();
    *err += "veldix-show: no topic title holds " + shownName(options.search) + "\n";
    return kShowFailed;
  }
  if (!writeTopics(index, &list, found, writer, err)) return kShowFailed;
  writer.end();
  return kShowOk;
}

}  // namespace veldix
