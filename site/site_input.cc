#include "site/site_input.h"

#include <algorithm>
#include <limits>

#include "index/registers.h"
#include "reader/command_line.h"
#include "reader/list_text.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "site/site.h"
#include "text/display.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The lines of a topic or table, one at a time through source->line.
bool fetchLines(SiteSource* source, int64_t offset, uint32_t count, const LineSink& sink,
                std::string* err) {
  const std::vector<TopicEntry>& topics = source->index.index.topics;
  auto topic =
      std::lower_bound(topics.begin(), topics.end(), offset,
                       [](const TopicEntry& t, int64_t at) { return t.offset < at; });
  bool isTopic = topic != topics.end() && topic->offset == offset;
  std::string& line = source->line;
  line.clear();
  int64_t start = offset;
  // A topic's text holds no separator line: one inside it means the index
  // is older than the list, and going on would repeat the next topic.
  CopiedLines copied;
  bool ok = copyLinesTo(
      source->list.text, offset, count, isTopic,
      [&](std::string_view piece, bool endsLine) {
        // A line that lies whole in the list's buffer goes out as it is.
        std::string_view whole = piece;
        if (!line.empty() || !endsLine) {
          line.append(piece);
          if (!endsLine) return;
          whole = line;
        }
        sink(start, whole);
        start += static_cast<int64_t>(whole.size()) + 2;
        line.clear();
      },
      &copied);
  if (!ok) {
    *err += listReadError(source->list);
    return false;
  }
  if (!source->mismatch.empty()) return true;
  std::optional<uint16_t> topicCount;
  std::string where;
  if (isTopic) {
    topicCount = topic->lineCount;
    where = topicWhere(source->index.index, static_cast<size_t>(topic - topics.begin()));
  } else {
    where = "a table at offset " + std::to_string(offset);
  }
  if (!copiedLinesFit(source->list.text, copied, count, topicCount, where,
                      &source->mismatch)) {
    *err += listReadError(source->list);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The table records, from the index alone; fillers are left out.
bool readTableRecords(SiteSource* source, std::string* err) {
  std::vector<SiteTable>& tables = source->input.tables;
  std::string problem;
  bool read = forEachTableRecord(
      source->index.index,
      [&](const TableEntry& table) {
        if (!isFillerRecord(table)) {
          tables.push_back(SiteTable{static_cast<uint32_t>(table.number), table.offset,
                                     table.lineCount});
        }
        return true;
      },
      &problem);
  if (read) return true;
  // A topic out of place is the first thing wrong, as for the listings.
  for (size_t i = 0; i < source->index.index.topics.size(); ++i) {
    if (!topicStartsAfterSeparator(source->index, source->list, i, err)) return false;
  }
  *err += indexReadError(source->index, problem);
  return false;
}

// Checks that every table starts a line, as the topics' text is read past
// it, so that the list is read once for both.
class TableStarts {
 public:
  explicit TableStarts(const std::vector<SiteTable>& tables)
      : tables_(tables), byOffset_(tables.size()) {
    for (size_t k = 0; k < byOffset_.size(); ++k) byOffset_[k] = k;
    std::stable_sort(byOffset_.begin(), byOffset_.end(), [&](size_t a, size_t b) {
      return tables_[a].offset < tables_[b].offset;
    });
  }

  // Looks at the tables that start before `limit`, which only grows.
  void checkBefore(ListText& text, int64_t limit) {
    for (; next_ < byOffset_.size() && tables_[byOffset_[next_]].offset < limit;
         ++next_) {
      size_t k = byOffset_[next_];
      if (!startsLine(text, tables_[k].offset) && !text.failed &&
          (!misplaced_ || k < *misplaced_)) {
        misplaced_ = k;
      }
    }
  }

  // False with the message for the first such table in record order.
  bool report(const SiteSource& source, std::string* err) const {
    if (!misplaced_) return true;
    const SiteTable& table = tables_[*misplaced_];
    *err += mismatchError(
        source.index, source.list,
        tableWhere(table.number, table.offset) + ", not at the start of a line");
    return false;
  }

 private:
  const std::vector<SiteTable>& tables_;
  std::vector<size_t> byOffset_;
  size_t next_ = 0;
  std::optional<size_t> misplaced_;
};

// The topics with their titles and categories, read from the list in one
// pass that also checks every topic's and table's place.
bool readTopics(SiteSource* source, std::string* err) {
  const std::vector<TopicEntry>& topics = source->index.index.topics;
  ListText& text = source->list.text;
  SiteInput& input = source->input;
  TableStarts tableStarts(input.tables);
  source->titles.resize(topics.size());
  input.topics.reserve(topics.size());
  std::string separator;
  for (size_t i = 0; i < topics.size(); ++i) {
    const TopicEntry& t = topics[i];
    SiteTopic topic;
    topic.selector = selectorText(selectorOf(t));
    topic.intNo = t.intNo;
    topic.offset = t.offset;
    topic.lineCount = topicLines(t);
    // The separator before the title: the buffer moves on through the
    // list, never back.
    if (!separatorBefore(text, t.offset, &separator)) {
      topicStartsAfterSeparator(source->index, source->list, i, err);
      return false;
    }
    if (!topicTitle(text, t, &source->titles[i])) {
      *err += listReadError(source->list);
      return false;
    }
    topic.title = source->titles[i];
    if (separator.size() > kSeparatorStart.size())
      topic.category = separator[kSeparatorStart.size()];
    input.topics.push_back(std::move(topic));
    tableStarts.checkBefore(text,
                            i + 1 < topics.size() ? topics[i + 1].offset : t.offset);
  }
  tableStarts.checkBefore(text, std::numeric_limits<int64_t>::max());
  if (text.failed) {
    *err += listReadError(source->list);
    return false;
  }
  return tableStarts.report(*source, err);
}

// Points the input's callbacks at the source, which stays where it is.
void bindCallbacks(SiteSource* source) {
  SiteInput& input = source->input;
  source->resolver.emplace(&source->index.index.topics, &source->titles);
  input.resolve = [source](const TextReference& ref, size_t from) {
    return source->resolver->resolve(ref, from);
  };
  input.fetchLines = [source](int64_t offset, uint32_t count, const LineSink& sink,
                              std::string* err) {
    return fetchLines(source, offset, count, sink, err);
  };
  input.listName = source->list.name;
}

}  // namespace

bool openSiteSource(FileSystem& files, const FileChoice& choice, SiteSource* source,
                    std::string* err) {
  // Every topic's place is checked in the one pass that reads the titles.
  ReaderNeeds needs;
  needs.onList = [source](ReaderFiles&, std::string* err) {
    return readTableRecords(source, err) && readTopics(source, err);
  };
  if (!openReaderFiles(files, choice, needs, &source->opened, err)) return false;
  bindCallbacks(source);
  return true;
}

int writeHtml(FileSystem& files, const FileChoice& choice, const std::string& dir,
              std::string* err) {
  SiteSource source;
  if (!openSiteSource(files, choice, &source, err)) return kShowFailed;
  std::string messages;
  int status = writeSite(files, source.input, dir, &messages);
  *err += messages;
  if (status != 0) return kShowFailed;
  if (!source.mismatch.empty())
    *err += misfitWarning(source.index, source.list, source.mismatch);
  return kShowOk;
}

}  // namespace veldix
