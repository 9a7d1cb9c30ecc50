#include "reader/grep.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "index/reader.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "text/ascii_case.h"
#include "text/cp437.h"
#include "text/display.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The list is read in chunks of this size; a line never crosses from one
// chunk to the next (the rest of a cut line starts the next chunk).
constexpr size_t kGrepChunk = 1 << 20;
constexpr size_t kMaxWords = 64;  // one bit each in a mask
constexpr size_t kKeptLine = 255;

// The byte of the list that shows as `c`; false for a character none
// shows as. A tab and NUL show as blanks, so they stand for no glyph.
bool listByteFor(char32_t c, uint8_t* byte) {
  static const auto kTable = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> table{};
    size_t n = 0;
    for (int b = 1; b < 256; ++b) {
      if (b == '\t') continue;
      table[n++] = {cp437Glyph(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
    }
    std::sort(table.begin(), table.begin() + n);
    return std::make_pair(table, n);
  }();
  const auto& [table, n] = kTable;
  auto at =
      std::lower_bound(table.begin(), table.begin() + n, std::make_pair(c, uint8_t{0}));
  if (at == table.begin() + n || at->first != c) return false;
  *byte = at->second;
  return true;
}

inline uint8_t foldByte(uint8_t c) {
  return static_cast<uint8_t>(c | ((static_cast<uint8_t>(c - 'A') < 26) << 5));
}

// "--------!---Section: DOS kernel-----" names "Section: DOS kernel".
std::string noteName(std::string_view separator) {
  std::string_view name =
      separator.substr(std::min(separator.size(), kNoTopicMarkAt + 1));
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  while (!name.empty() && name.back() == '-') name.remove_suffix(1);
  return std::string(name);
}

// A table's first line that is its marker alone, "(Table 0001)": its
// caption is on the next line.
bool markerOnly(std::string_view line) {
  if (!line.starts_with(kTableMarker)) return false;
  size_t close = line.find(')');
  if (close == std::string_view::npos) return false;
  for (char c : line.substr(close + 1)) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// One part of the list being read: a topic, a note, the head, or a table.
struct Part {
  GrepMatch match;
  uint64_t found = 0;      // the words met, one bit each
  bool matched = false;    // a line holds one of them
  uint32_t linesLeft = 0;  // a table's
  uint32_t linesSeen = 0;
};

// The pass: each chunk folded, the words found in it, then its lines
// walked as the compiler frames them (a carriage return ends a line and
// the byte after it is skipped), each hit given to the parts that hold
// its line.
class GrepPass {
 public:
  GrepPass(const std::vector<TopicEntry>& topics, const std::vector<std::string>& words,
           std::vector<TableEntry> tables, std::vector<GrepMatch>* matches)
      : topics_(topics),
        words_(words),
        matches_(*matches),
        all_(words.size() == kMaxWords ? ~uint64_t{0}
                                       : (uint64_t{1} << words.size()) - 1),
        tables_(std::move(tables)),
        hits_(words.size()),
        nextHit_(words.size()) {
    std::stable_sort(
        tables_.begin(), tables_.end(),
        [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
    section_.match.kind = GrepMatch::Kind::kHead;
  }

  bool run(ListText& text) {
    std::string data;
    data.reserve(kGrepChunk);
    int64_t readAt = 0;  // the next byte to read
    int64_t dataAt = 0;  // the offset of data[0]
    while (readAt < text.size) {
      size_t kept = data.size();
      size_t want =
          static_cast<size_t>(std::min<int64_t>(text.size - readAt, kGrepChunk - kept));
      data.resize(kept + want);
      std::string reason;
      if (!readExactly(*text.file, readAt, data.data() + kept, want, &reason)) {
        text.failed = true;
        text.failure = reason;
        return false;
      }
      readAt += static_cast<int64_t>(want);
      bool last = readAt >= text.size;
      size_t used = takeChunk(data, dataAt, last, text.size);
      data.erase(0, used);
      dataAt += static_cast<int64_t>(used);
    }
    endSection();
    for (Part& table : open_) endTable(table);
    open_.clear();
    std::stable_sort(
        matches_.begin(), matches_.end(), [](const GrepMatch& a, const GrepMatch& b) {
          if (a.start != b.start) return a.start < b.start;
          return a.kind != GrepMatch::Kind::kTable && b.kind == GrepMatch::Kind::kTable;
        });
    return true;
  }

 private:
  // Walks the whole lines of `data` (all of it at the end of the list);
  // returns how many bytes they take.
  size_t takeChunk(const std::string& data, int64_t dataAt, bool last, int64_t size) {
    folded_.resize(data.size());
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    auto* out = reinterpret_cast<uint8_t*>(folded_.data());
    for (size_t i = 0; i < data.size(); ++i) out[i] = foldByte(in[i]);
    for (size_t w = 0; w < words_.size(); ++w) {
      findHits(words_[w], &hits_[w]);
      nextHit_[w] = 0;
    }
    const char* bytes = data.data();
    size_t pos = 0;
    while (pos < data.size()) {
      const void* cr = std::memchr(bytes + pos, '\r', data.size() - pos);
      size_t end;
      size_t next;
      if (cr != nullptr) {
        end = static_cast<size_t>(static_cast<const char*>(cr) - bytes);
        next = end + 2;
        // The byte skipped after the carriage return is in the next chunk.
        if (next > data.size() && !last) break;
      } else {
        // A line longer than a chunk (no compiled list has one) is taken
        // in pieces.
        if (!last && pos > 0) break;
        end = data.size();
        next = end;
      }
      int64_t lineAt = dataAt + static_cast<int64_t>(pos);
      int64_t nextAt =
          cr == nullptr && last ? size + 1 : dataAt + static_cast<int64_t>(next);
      takeLine(std::string_view(bytes + pos, end - pos), pos, lineAt, nextAt, size);
      pos = std::min(next, data.size());
    }
    return pos;
  }

  void findHits(const std::string& word, std::vector<uint32_t>* hits) {
    hits->clear();
    const char* base = folded_.data();
    size_t n = folded_.size();
    size_t at = 0;
    while (at + word.size() <= n) {
      const void* found = memmem(base + at, n - at, word.data(), word.size());
      if (found == nullptr) break;
      size_t p = static_cast<size_t>(static_cast<const char*>(found) - base);
      hits->push_back(static_cast<uint32_t>(p));
      at = p + 1;
    }
  }

  // The words that lie whole in the line at [from, from + line.size()) of
  // the chunk.
  uint64_t wordsIn(size_t from, size_t length) {
    uint64_t mask = 0;
    for (size_t w = 0; w < words_.size(); ++w) {
      const std::vector<uint32_t>& hits = hits_[w];
      size_t& k = nextHit_[w];
      while (k < hits.size() && hits[k] < from) ++k;
      if (k < hits.size() && hits[k] + words_[w].size() <= from + length)
        mask |= uint64_t{1} << w;
    }
    return mask;
  }

  void takeLine(std::string_view line, size_t from, int64_t lineAt, int64_t nextAt,
                int64_t size) {
    ++lineNo_;
    while (nextTable_ < tables_.size() && tables_[nextTable_].offset <= lineAt) {
      const TableEntry& t = tables_[nextTable_++];
      // A table out of place in a list that no longer fits its index has
      // no lines to search.
      if (t.offset < lineAt) continue;
      Part table;
      table.match.kind = GrepMatch::Kind::kTable;
      table.match.table = t.number;
      table.match.start = t.offset;
      table.linesLeft = t.lineCount;
      open_.push_back(std::move(table));
    }
    uint64_t mask = wordsIn(from, line.size());
    std::string_view seen = line;
    // The compiler drops the last byte of a last line without a line end.
    if (nextAt == size + 1 && !seen.empty()) seen.remove_suffix(1);
    bool separator = isSeparatorLine(seen);
    if (separator) {
      endSection();
      // A note's separator holds its name, which is searched too.
      if (startSection(line, seen, lineAt, nextAt)) takeIn(&section_, line, lineAt, mask);
    } else {
      takeIn(&section_, line, lineAt, mask);
    }
    for (Part& table : open_) {
      takeIn(&table, line, lineAt, mask);
      if (--table.linesLeft == 0) endTable(table);
    }
    std::erase_if(open_, [](const Part& p) { return p.linesLeft == 0; });
  }

  void takeIn(Part* part, std::string_view line, int64_t lineAt, uint64_t mask) {
    if (part->linesSeen == 0) {
      part->match.title.assign(line.substr(0, kKeptLine));
      if (part->match.kind != GrepMatch::Kind::kTable) part->match.start = lineAt;
    } else if (part->linesSeen == 1 && part->match.kind == GrepMatch::Kind::kTable &&
               markerOnly(part->match.title)) {
      part->match.title.assign(line.substr(0, kKeptLine));
    }
    ++part->linesSeen;
    if (mask == 0) return;
    part->found |= mask;
    if (!part->matched) {
      part->matched = true;
      part->match.line = lineNo_;
      part->match.text.assign(line.substr(0, kKeptLine));
    }
  }

  // True for a note, whose separator counts as its first line.
  bool startSection(std::string_view line, std::string_view seen, int64_t lineAt,
                    int64_t nextAt) {
    section_ = Part();
    section_.match.start = lineAt;
    if (opensTopic(seen) && nextTopic_ < topics_.size() &&
        topics_[nextTopic_].offset == nextAt) {
      section_.match.kind = GrepMatch::Kind::kTopic;
      section_.match.record = nextTopic_++;
      return false;
    }
    // A "!" part, or a topic the index lacks: named by its separator.
    section_.match.kind = GrepMatch::Kind::kNote;
    section_.match.name = opensTopic(seen) ? std::string(line) : noteName(line);
    return true;
  }

  void endSection() {
    if (section_.found == all_) matches_.push_back(std::move(section_.match));
    section_ = Part();
  }

  void endTable(Part& table) {
    if (table.found == all_) matches_.push_back(std::move(table.match));
    table.linesLeft = 0;
  }

  const std::vector<TopicEntry>& topics_;
  const std::vector<std::string>& words_;
  std::vector<GrepMatch>& matches_;
  const uint64_t all_;
  std::vector<TableEntry> tables_;
  std::vector<std::vector<uint32_t>> hits_;  // chunk offsets, by word
  std::vector<size_t> nextHit_;
  std::string folded_;
  Part section_;
  std::vector<Part> open_;  // the tables whose lines are being read
  size_t nextTopic_ = 0;
  size_t nextTable_ = 0;
  int64_t lineNo_ = 0;
};

std::string tableLabel(int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "#" + digits;
}

std::string labelOf(const IndexFile& index, const GrepMatch& m) {
  switch (m.kind) {
    case GrepMatch::Kind::kTopic:
      return selectorText(selectorOf(index.topics[m.record]));
    case GrepMatch::Kind::kTable:
      return tableLabel(m.table);
    case GrepMatch::Kind::kNote:
      return "!";
    case GrepMatch::Kind::kHead:
      break;
  }
  return "(head)";
}

void appendMatchJson(std::string* out, const IndexFile& index, const GrepMatch& m,
                     bool brief) {
  std::string shown;
  auto text = [&](const char* field, std::string_view raw) {
    shown.clear();
    appendListText(&shown, raw);
    *out += std::string(", \"") + field + "\": ";
    appendJsonString(out, shown);
  };
  switch (m.kind) {
    case GrepMatch::Kind::kTopic:
      *out += "{\"type\": \"topic\", \"record\": " + std::to_string(m.record + 1) +
              ", \"selector\": ";
      appendJsonString(out, labelOf(index, m));
      text("title", m.title);
      break;
    case GrepMatch::Kind::kTable:
      *out += "{\"type\": \"table\", \"table\": " + std::to_string(m.table);
      text("title", m.title);
      break;
    case GrepMatch::Kind::kNote:
      *out += "{\"type\": \"note\"";
      text("name", m.name);
      break;
    case GrepMatch::Kind::kHead:
      *out += "{\"type\": \"head\"";
      text("title", m.title);
      break;
  }
  *out += ", \"offset\": " + std::to_string(m.start);
  if (!brief) {
    *out += ", \"line\": " + std::to_string(m.line);
    text("text", m.text);
  }
  *out += "}";
}

}  // namespace

bool grepWords(std::string_view text, std::vector<std::string>* words) {
  words->clear();
  bool possible = true;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string word;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      char32_t c = nameCharacter(text, &i);
      uint8_t byte = 0;
      if (c < 0x80) {
        byte = static_cast<uint8_t>(c);
      } else if (!listByteFor(c, &byte)) {
        possible = false;
      }
      word += static_cast<char>(foldByte(byte));
    }
    if (!word.empty() && std::find(words->begin(), words->end(), word) == words->end())
      words->push_back(std::move(word));
  }
  return possible && !words->empty();
}

bool grepList(ReaderFiles& opened, const std::vector<std::string>& words,
              std::vector<GrepMatch>* matches, std::string* err) {
  matches->clear();
  std::vector<TableEntry> tables;
  std::string problem;
  bool read = forEachTableRecord(
      opened.index.index,
      [&](const TableEntry& table) {
        if (!isFillerRecord(table) && table.lineCount > 0) tables.push_back(table);
        return true;
      },
      &problem);
  if (!read) {
    *err += indexReadError(opened.index, problem);
    return false;
  }
  GrepPass pass(opened.index.index.topics, words, std::move(tables), matches);
  if (!pass.run(opened.list.text)) {
    *err += listReadError(opened.list);
    return false;
  }
  return true;
}

int grepText(FileSystem& files, const FileChoice& choice, const Options& options,
             TextSink& out, std::string* err) {
  std::vector<std::string> words;
  bool possible = grepWords(options.grep, &words);
  if (words.empty()) return usageError("--grep needs a word", err);
  if (words.size() > kMaxWords)
    return usageError("--grep takes at most " + std::to_string(kMaxWords) + " words",
                      err);
  ReaderNeeds needs;
  needs.topics = TopicPlaces::kAll;
  ReaderFiles opened;
  if (!openReaderFiles(files, choice, needs, &opened, err)) return kShowFailed;
  std::vector<GrepMatch> matches;
  if (possible && !grepList(opened, words, &matches, err)) return kShowFailed;
  SinkBuffer buffer(out);
  const IndexFile& index = opened.index.index;
  if (matches.empty()) {
    if (options.json) buffer.text() += "[]\n";
    buffer.flush();
    *err += "veldix-show: no text of the list holds " + shownName(options.grep) + "\n";
    return kShowFailed;
  }
  if (options.json) {
    for (size_t k = 0; k < matches.size(); ++k) {
      buffer.text() += k == 0 ? "[\n" : ",\n";
      appendMatchJson(&buffer.text(), index, matches[k], options.brief);
      buffer.handOut();
    }
    buffer.text() += "\n]\n";
    return kShowOk;
  }
  size_t width = 0;
  for (const GrepMatch& m : matches) width = std::max(width, labelOf(index, m).size());
  for (const GrepMatch& m : matches) {
    std::string& text = buffer.text();
    std::string label = labelOf(index, m);
    text += label;
    text.append(width - label.size() + 2, ' ');
    appendListText(&text, m.kind == GrepMatch::Kind::kNote ? m.name : m.title);
    if (!options.brief) {
      text += "  line " + std::to_string(m.line) + ": ";
      appendListText(&text, m.text);
    }
    text += '\n';
    buffer.handOut();
  }
  return kShowOk;
}

}  // namespace veldix
