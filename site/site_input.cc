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

using Keyed = std::vector<std::pair<uint32_t, uint32_t>>;

uint32_t functionKey(uint8_t intNo, uint8_t ah) { return uint32_t{intNo} << 8 | ah; }

// The topics filed under `key`, in list order.
template <typename Fn>
void forEachUnder(const Keyed& keyed, uint32_t key, Fn fn) {
  auto at =
      std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(key, uint32_t{0}));
  for (; at != keyed.end() && at->first == key; ++at) fn(at->second);
}

}  // namespace

TopicResolver::TopicResolver(const std::vector<TopicEntry>* topics,
                             const std::vector<std::string>* titles)
    : topics_(topics), titles_(titles) {
  for (size_t i = 0; i < topics->size(); ++i) {
    const TopicEntry& t = (*topics)[i];
    RegisterValues named = registersOf(t);
    uint32_t index = static_cast<uint32_t>(i);
    byInterrupt_.emplace_back(t.intNo, index);
    if (named.mask & kMaskAH) {
      byFunction_.emplace_back(functionKey(t.intNo, named.regs[kAH]), index);
    } else {
      withoutAh_.emplace_back(t.intNo, index);
      if (named.mask & kMaskAL)
        withoutAhByAl_.emplace_back(functionKey(t.intNo, named.regs[kAL]), index);
    }
  }
  for (Keyed* keyed : {&byInterrupt_, &byFunction_, &withoutAh_, &withoutAhByAl_})
    std::sort(keyed->begin(), keyed->end());
}

std::optional<size_t> TopicResolver::resolve(const TextReference& ref,
                                             size_t from) const {
  const std::vector<TopicEntry>& topics = *topics_;
  if (from >= topics.size()) return std::nullopt;
  Selector query = ref.selector;
  RegisterValues& asked = query.registers;
  if (query.anyInterrupt) {
    query.anyInterrupt = false;
    query.intNo = topics[from].intNo;
    RegisterValues here = registersOf(topics[from]);
    if ((asked.mask & kMaskAL) && !(asked.mask & kMaskAH) && (here.mask & kMaskAH)) {
      asked.mask |= kMaskAH;
      asked.regs[kAH] = here.regs[kAH];
    }
  }
  std::string name;
  if (!ref.name.empty()) appendListText(&name, ref.name);

  std::optional<TopicRank> best;
  std::optional<TopicRank> bestNamed;
  TopicRank rank;
  auto consider = [&](uint32_t i) {
    if (!rankTopic(topics[i], i, query, false, &rank)) return;
    if (!best || ranksBefore(rank, *best)) best = rank;
    // A title that holds the name narrows among the topics that could be
    // linked at all: those that name a register asked, if any was.
    bool linkable = asked.mask == 0 || rank.askedNamed > 0;
    if (!name.empty() && linkable && (!bestNamed || ranksBefore(rank, *bestNamed)) &&
        titleHolds((*titles_)[i], name)) {
      bestNamed = rank;
    }
  };
  if (asked.mask & kMaskAH) {
    forEachUnder(byFunction_, functionKey(query.intNo, asked.regs[kAH]), consider);
    // A topic without AH ranks before one with it only by naming more of
    // the other registers asked; one that names none of them could only
    // be a link nowhere. And once a topic names all of them, none can.
    bool settled = best && best->askedNamed == namedRegisters(asked.mask) && name.empty();
    if (!settled && (asked.mask & ~(kMaskAH | kMaskAL))) {
      forEachUnder(withoutAh_, query.intNo, consider);
    } else if (!settled && (asked.mask & kMaskAL)) {
      forEachUnder(withoutAhByAl_, functionKey(query.intNo, asked.regs[kAL]), consider);
    }
  } else {
    forEachUnder(byInterrupt_, query.intNo, consider);
  }
  std::optional<TopicRank> chosen = bestNamed ? bestNamed : best;
  if (!chosen) return std::nullopt;
  if (asked.mask != 0 && chosen->askedNamed == 0) return std::nullopt;
  return chosen->index;
}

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
  auto where = [&] {
    return isTopic ? topicWhere(source->index.index,
                                static_cast<size_t>(topic - topics.begin()))
                   : "a table at offset " + std::to_string(offset);
  };
  if (copied.atEnd) {
    source->mismatch =
        where() + itsLines(count, "run", "runs") + " past the end of the list";
  } else if (isTopic && (copied.atSeparator ||
                         !topicMayEndAt(source->list.text, copied.next,
                                        topic->lineCount == kNoLinesCounted))) {
    if (source->list.text.failed) {
      *err += listReadError(source->list);
      return false;
    }
    source->mismatch = where() + itsLines(count, "do", "does") +
                       " not end where the next separator starts";
  }
  return true;
}

}  // namespace

bool openSiteSource(FileSystem& files, const FileChoice& choice, SiteSource* source,
                    std::string* err) {
  if (!openIndex(files, choice, &source->index, err)) return false;
  if (!openList(files, choice, &source->list, err)) return false;
  // Every topic's place is checked in the one pass that reads the titles.
  if (!offsetsFit(source->index, source->list, err)) return false;
  IndexFile& index = source->index.index;
  ListText& text = source->list.text;
  SiteInput& input = source->input;
  const std::vector<TopicEntry>& topics = index.topics;

  // The table records come from the index alone; their places are checked
  // as the topics' text is read past them, so the list is read once for
  // both.
  std::string problem;
  bool read = forEachTableRecord(
      index,
      [&](const TableEntry& table) {
        if (!isFillerRecord(table)) {
          input.tables.push_back(SiteTable{static_cast<uint32_t>(table.number),
                                           table.offset, table.lineCount});
        }
        return true;
      },
      &problem);
  if (!read) {
    // A topic out of place is the first thing wrong, as for the listings.
    if (!topicsFitList(source->index, source->list, err)) return false;
    *err += indexReadError(source->index, problem);
    return false;
  }
  std::vector<size_t> tablesByOffset(input.tables.size());
  for (size_t k = 0; k < tablesByOffset.size(); ++k) tablesByOffset[k] = k;
  std::stable_sort(tablesByOffset.begin(), tablesByOffset.end(), [&](size_t a, size_t b) {
    return input.tables[a].offset < input.tables[b].offset;
  });
  size_t nextTable = 0;
  std::optional<size_t> misplaced;  // the first such table in record order
  auto checkTablesBefore = [&](int64_t limit) {
    for (; nextTable < tablesByOffset.size() &&
           input.tables[tablesByOffset[nextTable]].offset < limit;
         ++nextTable) {
      size_t k = tablesByOffset[nextTable];
      if (!startsLine(text, input.tables[k].offset) && !text.failed &&
          (!misplaced || k < *misplaced)) {
        misplaced = k;
      }
    }
  };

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
    checkTablesBefore(i + 1 < topics.size() ? topics[i + 1].offset : t.offset);
  }
  checkTablesBefore(std::numeric_limits<int64_t>::max());
  if (text.failed) {
    *err += listReadError(source->list);
    return false;
  }
  if (misplaced) {
    const SiteTable& table = input.tables[*misplaced];
    *err += mismatchPrefix(source->index, source->list) + "table " +
            std::to_string(table.number) + " starts at offset " +
            std::to_string(table.offset) + ", not at the start of a line; " +
            kRebuildHint + "\n";
    return false;
  }

  source->resolver.emplace(&index.topics, &source->titles);
  input.resolve = [source](const TextReference& ref, size_t from) {
    return source->resolver->resolve(ref, from);
  };
  input.fetchLines = [source](int64_t offset, uint32_t count, const LineSink& sink,
                              std::string* err) {
    return fetchLines(source, offset, count, sink, err);
  };
  input.listName = source->list.name;
  return true;
}

int writeHtml(FileSystem& files, const FileChoice& choice, const std::string& dir,
              std::string* err) {
  SiteSource source;
  if (!openSiteSource(files, choice, &source, err)) return kShowFailed;
  if (listIsNewer(source.index, source.list))
    *err += newerListWarning(source.index, source.list);
  std::string messages;
  int status = writeSite(files, source.input, dir, &messages);
  *err += messages;
  if (status != 0) return kShowFailed;
  if (!source.mismatch.empty()) {
    *err += "veldix-show: warning: index " + source.index.name + " does not fit list " +
            source.list.name + ": " + source.mismatch + "; " + kRebuildHint + "\n";
  }
  return kShowOk;
}

}  // namespace veldix
