#include "site/list_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "reader/list_text.h"
#include "reader/locate.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The bytes of a line the walk keeps: enough for a title, a caption, a
// section's name or a pair of the key.
constexpr size_t kKeptBytes = kTitleBytes;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool containsFolded(std::string_view text, std::string_view lower) {
  if (lower.size() > text.size()) return false;
  for (size_t i = 0; i + lower.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < lower.size()) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[k]) break;
      ++k;
    }
    if (k == lower.size()) return true;
  }
  return false;
}

// "(Table 01335)" in a line: the digits, and the line without the marker.
bool tableMarker(std::string_view line, std::string* digits, std::string* rest) {
  size_t at = line.find(kTableMarker);
  if (at == std::string_view::npos) return false;
  size_t p = at + kTableMarker.size();
  size_t q = p;
  while (q < line.size() && line[q] >= '0' && line[q] <= '9') ++q;
  if (q == p || q >= line.size() || line[q] != ')') return false;
  digits->assign(line.substr(p, q - p));
  std::string without(trimmed(line.substr(0, at)));
  std::string_view after = trimmed(line.substr(q + 1));
  if (!without.empty() && !after.empty()) without += ' ';
  without += after;
  *rest = std::move(without);
  return true;
}

// Where a topic's counted lines end, against the lines that are there
// before the next separator line: what the reader's copy of those lines
// would find (reader/list_text.h topicMayEndAt).
std::optional<std::string> topicMismatch(const TopicEntry& t, uint32_t lines,
                                         bool atSeparator, int64_t listSize) {
  uint32_t count = topicLines(t);
  bool noCount = t.lineCount == kNoLinesCounted;
  if (count > lines) {
    return atSeparator ? itsLines(count, "do", "does") +
                             " not end where the next separator starts"
                       : itsLines(count, "run", "runs") + " past the end of the list";
  }
  bool fits = noCount          ? t.offset >= listSize
              : count == lines ? atSeparator
                               : count + 1 == lines && !atSeparator;
  if (fits) return std::nullopt;
  return itsLines(count, "do", "does") + " not end where the next separator starts";
}

}  // namespace

void CategoryKey::feed(std::string_view line, std::array<std::string, 256>* names) {
  if (!announced_) {
    announced_ = containsFolded(line, "categor") && containsFolded(line, "letter");
    return;
  }
  std::vector<std::string_view> fields;
  size_t p = 0;
  while (p <= line.size()) {
    size_t tab = line.find('\t', p);
    if (tab == std::string_view::npos) tab = line.size();
    std::string_view field = trimmed(line.substr(p, tab - p));
    if (!field.empty()) fields.push_back(field);
    p = tab + 1;
  }
  bool pairs =
      !line.empty() && isBlank(line[0]) && !fields.empty() && fields.size() % 2 == 0;
  for (size_t k = 0; pairs && k < fields.size(); k += 2) pairs = fields[k].size() == 1;
  if (!pairs) {
    announced_ = false;
    return;
  }
  for (size_t k = 0; k < fields.size(); k += 2)
    (*names)[static_cast<uint8_t>(fields[k][0])] = std::string(fields[k + 1]);
}

std::string sectionName(std::string_view separator) {
  std::string_view rest =
      separator.substr(std::min(separator.size(), kNoTopicMarkAt + 1));
  while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '-') rest.remove_suffix(1);
  return std::string(trimmed(rest));
}

bool walkList(SiteSource* source, std::string* err) {
  ListText& text = source->list.text;
  SiteInput& input = source->input;
  const std::vector<TopicEntry>& records = source->index.index.topics;
  // Topics and tables by offset, taken as the walk reaches them.
  std::vector<size_t> topicOrder(records.size());
  for (size_t i = 0; i < topicOrder.size(); ++i) topicOrder[i] = i;
  std::stable_sort(topicOrder.begin(), topicOrder.end(), [&](size_t a, size_t b) {
    return records[a].offset < records[b].offset;
  });
  std::vector<size_t> tableOrder(input.tables.size());
  for (size_t i = 0; i < tableOrder.size(); ++i) tableOrder[i] = i;
  std::stable_sort(tableOrder.begin(), tableOrder.end(), [&](size_t a, size_t b) {
    return input.tables[a].offset < input.tables[b].offset;
  });
  std::vector<int64_t> tableLine(input.tables.size(), -1);  // its first line's number

  std::vector<SitePart>& parts = input.parts;
  parts.clear();
  parts.reserve(records.size() + 1);
  parts.push_back(SitePart{});  // the front matter
  CategoryKey key;
  size_t nextTopic = 0;
  size_t nextTable = 0;
  size_t captionWanted = SIZE_MAX;
  size_t digitsWanted = SIZE_MAX;  // a table whose marker is on its second line        //
                                   // a table whose first line held only its marker
  std::optional<int64_t> topicSeparator;  // the line before was one that opens a topic
  // The topic whose text the walk is in, and its lines so far.
  std::optional<size_t> open;
  uint32_t openLines = 0;
  int64_t lineNumber = 0;
  int64_t endOfFileLine = -1;
  std::vector<bool> placed(records.size(), false);
  std::string kept;

  auto closeTopic = [&](bool atSeparator) {
    if (!open) return;
    if (source->mismatch.empty()) {
      std::optional<std::string> problem =
          topicMismatch(records[*open], openLines, atSeparator, text.size);
      if (problem) source->mismatch = topicWhere(source->index.index, *open) + *problem;
    }
    open.reset();
  };
  // A topic whose text starts at `at`, right after its separator line.
  auto startTopics = [&](int64_t at) {
    while (nextTopic < topicOrder.size() && records[topicOrder[nextTopic]].offset < at)
      ++nextTopic;
    if (!topicSeparator || nextTopic >= topicOrder.size() ||
        records[topicOrder[nextTopic]].offset != at) {
      return;
    }
    size_t i = topicOrder[nextTopic++];
    placed[i] = true;
    parts.back().end = *topicSeparator;
    SitePart part;
    part.kind = SitePart::Kind::kTopic;
    part.start = *topicSeparator;
    part.topic = i;
    parts.push_back(std::move(part));
    open = i;
    openLines = 0;
  };

  int64_t pos = 0;
  while (pos < text.size) {
    int64_t lineStart = pos;
    startTopics(lineStart);
    // The line's first bytes: a view of the buffer when the line lies in
    // it whole (good until the next read), else a copy.
    kept.clear();
    std::string_view head;
    bool first = true;
    while (true) {
      std::string_view bytes = bytesFrom(text, pos);
      if (bytes.empty()) {
        *err += listReadError(source->list);
        return false;
      }
      const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
      size_t n = cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes.data())
                    : bytes.size();
      if (first && cr) {
        head = bytes.substr(0, std::min(n, kKeptBytes));
      } else if (kept.size() < kKeptBytes) {
        kept.append(bytes.data(), std::min(n, kKeptBytes - kept.size()));
      }
      first = false;
      pos += static_cast<int64_t>(n);
      if (cr) {
        pos += 2;
        break;
      }
      if (pos >= text.size) {
        pos = text.size + 1;
        break;
      }
    }
    if (head.data() == nullptr) head = kept;
    bool separator = isSeparatorLine(head);
    bool endOfFileByte = pos > text.size && head == "\x1A";
    topicSeparator.reset();
    if (separator) {
      closeTopic(true);
      if (opensTopic(head)) {
        topicSeparator = lineStart;
      } else {
        parts.back().end = lineStart;
        SitePart part;
        part.kind = SitePart::Kind::kSection;
        part.start = lineStart;
        part.name = sectionName(head);
        parts.push_back(std::move(part));
      }
    } else if (open) {
      ++openLines;
    }
    if (endOfFileByte) endOfFileLine = lineStart;
    if (parts.back().kind != SitePart::Kind::kTopic) {
      if (parts.size() == 1 && lineStart == 0 && !separator) input.title = head;
      key.feed(head, &input.categoryNames);
    }
    if (captionWanted != SIZE_MAX) {
      input.tables[captionWanted].caption = head;
      captionWanted = SIZE_MAX;
    }
    if (digitsWanted != SIZE_MAX) {
      // A caption line above the marker: the marker's line gives the digits.
      std::string rest;
      tableMarker(head, &input.tables[digitsWanted].digits, &rest);
      digitsWanted = SIZE_MAX;
    }
    for (; nextTable < tableOrder.size() &&
           input.tables[tableOrder[nextTable]].offset <= lineStart;
         ++nextTable) {
      size_t k = tableOrder[nextTable];
      SiteTable& table = input.tables[k];
      if (table.offset != lineStart) continue;
      tableLine[k] = lineNumber;
      std::string rest;
      if (tableMarker(head, &table.digits, &rest)) {
        table.caption = std::move(rest);
        if (table.caption.empty()) captionWanted = k;
      } else {
        table.caption = head;
        digitsWanted = k;
      }
    }
    ++lineNumber;
  }
  startTopics(pos);
  closeTopic(false);
  // The end-of-file byte 0x1A on a line of its own is no line of the text.
  parts.back().end = endOfFileLine >= 0 ? endOfFileLine : std::max(pos, text.size + 1);
  if (text.failed) {
    *err += listReadError(source->list);
    return false;
  }
  // A record the walk found no separator line for still gets its part, so
  // that it is shown; its text is read where the record says.
  for (size_t i : topicOrder) {
    if (placed[i]) continue;
    SitePart part;
    part.kind = SitePart::Kind::kTopic;
    part.start = part.end = records[i].offset;
    part.topic = i;
    parts.push_back(std::move(part));
  }
  // The "!" sections may have doubled the room reserved; the parts stay to
  // the end of the run.
  parts.shrink_to_fit();
  for (size_t k = 0; k < input.tables.size() && source->mismatch.empty(); ++k) {
    const SiteTable& table = input.tables[k];
    if (tableLine[k] >= 0 && tableLine[k] + table.lineCount <= lineNumber) continue;
    if (tableLine[k] < 0 && table.lineCount == 0) continue;
    source->mismatch = "a table at offset " + std::to_string(table.offset) +
                       itsLines(table.lineCount, "run", "runs") +
                       " past the end of the list";
  }
  return true;
}

}  // namespace veldix
