#include "site/site_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "index/registers.h"
#include "reader/command_line.h"
#include "reader/list_text.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "site/list_walk.h"
#include "site/site.h"
#include "text/display.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The lines that start in [start, end), a piece at a time: a line is never
// put together, so memory holds one buffer of the list whatever its lines.
bool fetchRange(SiteSource* source, int64_t start, int64_t end, const LinePieceSink& sink,
                std::string* err) {
  ListText& text = source->list.text;
  int64_t pos = start;
  while (pos < end && pos < text.size) {
    int64_t lineStart = pos;
    while (true) {
      std::string_view bytes = bytesFrom(text, pos);
      if (bytes.empty()) {
        *err += listReadError(source->list);
        return false;
      }
      const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
      if (cr) {
        size_t n = static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
        sink(lineStart, bytes.substr(0, n), true);
        pos += static_cast<int64_t>(n) + 2;
        break;
      }
      pos += static_cast<int64_t>(bytes.size());
      bool last = pos >= text.size;
      sink(lineStart, bytes, last);
      if (last) {
        pos = text.size + 1;
        break;
      }
    }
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
          SiteTable site;
          site.number = static_cast<uint32_t>(table.number);
          site.offset = table.offset;
          site.lineCount = table.lineCount;
          tables.push_back(std::move(site));
        }
        return true;
      },
      &problem);
  if (read) {
    tables.shrink_to_fit();  // kept to the end of the run
    return true;
  }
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
    if (!topicTitle(text, t, &topic.title)) {
      *err += listReadError(source->list);
      return false;
    }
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
  source->resolver.emplace(&source->index.index.topics, [source](size_t i) {
    return std::string_view(source->input.topics[i].title);
  });
  input.resolve = [source](const TextReference& ref, size_t from) {
    return source->resolver->resolve(ref, from);
  };
  input.fetchLines = [source](int64_t start, int64_t end, const LinePieceSink& sink,
                              std::string* err) {
    return fetchRange(source, start, end, sink, err);
  };
}

}  // namespace

bool openSiteSource(FileSystem& files, const FileChoice& choice, SiteSource* source,
                    std::string* err) {
  // Every topic's place is checked in the one pass that reads the titles.
  ReaderNeeds needs;
  needs.onList = [source](ReaderFiles&, std::string* err) {
    return readTableRecords(source, err) && readTopics(source, err) &&
           walkList(source, err);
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
