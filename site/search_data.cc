#include "site/search_data.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <map>
#include <unordered_map>

#include "site/html.h"
#include "text/ascii_case.h"

namespace veldix {
namespace {

constexpr char kLastDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
constexpr char kMoreDigits[] = "ghijklmnopqrstuvwxyz0123456789-_";
constexpr size_t kLongestRepeat = 16;
static_assert(kLongestRepeat < 32, "a repeat length is a bit of a uint32_t");

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Calls fn(word) for every word of `text`, folded, in a buffer of its own
// that lives as long as the call: no allocation per word.
template <typename Fn>
void eachWord(std::string_view text, Fn&& fn) {
  std::string word;
  size_t i = 0;
  while (i < text.size()) {
    if (!isWordByte(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && isWordByte(text[i])) ++i;
    word.resize(i - start);
    for (size_t k = start; k < i; ++k) word[k - start] = foldAscii(text[k]);
    fn(std::string_view(word));
  }
}

std::string hex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// A table's number as the list writes it ("01680"), else with four digits
// at least.
std::string tableDigits(const SiteTable& table) {
  bool digitsOnly = !table.digits.empty() && table.digits.size() <= 9 &&
                    std::all_of(table.digits.begin(), table.digits.end(),
                                [](char c) { return c >= '0' && c <= '9'; });
  if (digitsOnly) return table.digits;
  char number[16];
  std::snprintf(number, sizeof number, "%04u", table.number);
  return number;
}

// A topic or a table, in list order.
struct Doc {
  int64_t offset = 0;
  bool table = false;
  size_t index = 0;  // into input.topics or input.tables
};

struct WordDocs {
  std::vector<uint32_t> title;
  std::vector<uint32_t> text;
};

// A list of documents as it is met, kept small while the whole list is
// read: each number as its difference from the one before, zigzag-signed
// (a table's lines can go on past a later document's start) in 7-bit
// groups, low first, the high bit set on all groups but the last. A few
// numbers fit in the string itself.
class DocList {
 public:
  void add(uint32_t doc) {
    if (doc == last_) return;
    int64_t step = static_cast<int64_t>(doc) - last_;
    uint64_t zigzag =
        (static_cast<uint64_t>(step) << 1) ^ static_cast<uint64_t>(step >> 63);
    for (; zigzag >= 0x80; zigzag >>= 7)
      bytes_.push_back(static_cast<char>((zigzag & 0x7F) | 0x80));
    bytes_.push_back(static_cast<char>(zigzag));
    last_ = doc;
  }

  void decode(std::vector<uint32_t>* out) const {
    out->clear();
    int64_t at = -1;
    uint64_t zigzag = 0;
    int shift = 0;
    for (char c : bytes_) {
      uint8_t byte = static_cast<uint8_t>(c);
      zigzag |= static_cast<uint64_t>(byte & 0x7F) << shift;
      shift += 7;
      if (byte & 0x80) continue;
      int64_t step =
          static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
      at += step;
      out->push_back(static_cast<uint32_t>(at));
      zigzag = 0;
      shift = 0;
    }
  }

 private:
  std::string bytes_;
  int64_t last_ = -1;
};

struct WordLists {
  DocList title;
  DocList text;
};

// The words met and their documents: an open-addressing table over one
// string of keys, so that the many times a word is met cost a hash and a
// compare, never an allocation.
class WordIndex {
 public:
  WordLists& of(std::string_view word) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : word) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint32_t slot = slots_[i];
      if (slot == 0) {
        entries_.push_back({keys_.size(), word.size(), hash, WordLists()});
        keys_.append(word);
        slots_[i] = static_cast<uint32_t>(entries_.size());
        return entries_.back().docs;
      }
      Entry& entry = entries_[slot - 1];
      if (entry.hash == hash && keyOf(entry) == word) return entry.docs;
    }
  }

  void add(std::string_view word, uint32_t doc, bool title) {
    WordLists& lists = of(word);
    (title ? lists.title : lists.text).add(doc);
  }

  void addText(std::string_view text, uint32_t doc, bool title) {
    eachWord(text, [&](std::string_view word) { add(word, doc, title); });
  }

  struct Word {
    std::string_view word;
    WordLists* lists;
  };

  // Which file a word is in, as a key that sorts as the files' names do.
  static std::pair<char, char> fileKey(std::string_view word) {
    return {word[0], word.size() > 1 ? word[1] : '_'};
  }

  // A word's lists, each ascending, a document in the title list left out
  // of the text list.
  static void docsOf(const WordLists& lists, WordDocs* docs) {
    // Lines come in list order, so a list is out of order only where a
    // table's lines go on past a later document's start.
    auto tidy = [](std::vector<uint32_t>* list) {
      if (!std::is_sorted(list->begin(), list->end()))
        std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    };
    lists.title.decode(&docs->title);
    lists.text.decode(&docs->text);
    tidy(&docs->title);
    tidy(&docs->text);
    if (docs->title.empty()) return;
    thread_local std::vector<uint32_t> textOnly;
    textOnly.clear();
    std::set_difference(docs->text.begin(), docs->text.end(), docs->title.begin(),
                        docs->title.end(), std::back_inserter(textOnly));
    docs->text.swap(textOnly);
  }

  // By file, then by word. The words stay valid until clear().
  std::vector<Word> byFile() {
    std::vector<Word> words;
    words.reserve(entries_.size());
    for (Entry& entry : entries_) words.push_back({keyOf(entry), &entry.docs});
    slots_.clear();
    slots_.shrink_to_fit();
    // In the order of the files' names: by the word's first two
    // characters ("X_" for a word of one), then by the word.
    std::sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
      auto ka = fileKey(a.word);
      auto kb = fileKey(b.word);
      if (ka != kb) return ka < kb;
      return a.word < b.word;
    });
    return words;
  }

  void clear() {
    entries_ = {};
    slots_ = {};
    keys_ = {};
  }

 private:
  struct Entry {
    size_t keyAt;
    size_t keyLength;
    uint64_t hash;
    WordLists docs;
  };

  std::string_view keyOf(const Entry& entry) const {
    return std::string_view(keys_).substr(entry.keyAt, entry.keyLength);
  }

  void grow() {
    slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
    size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
      size_t i = entries_[k].hash & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<uint32_t>(k + 1);
    }
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // an entry's place + 1; 0 for none
  std::string keys_;
};

class SearchWriter {
 public:
  SearchWriter(const SiteInput& input, const SiteLinks& links, const OpenSiteFile& open)
      : input_(input), links_(links), open_(open) {
    for (size_t i = 0; i < input.topics.size(); ++i)
      docs_.push_back({input.topics[i].offset, false, i});
    for (size_t k = 0; k < input.tables.size(); ++k)
      docs_.push_back({input.tables[k].offset, true, k});
    std::stable_sort(docs_.begin(), docs_.end(), [](const Doc& a, const Doc& b) {
      return a.offset != b.offset ? a.offset < b.offset : !a.table && b.table;
    });
  }

  bool write(std::string* err) {
    if (!readWords(err)) return false;
    return writeDocs(err) && writeWords(err) && writeInterrupts(err) &&
           writeTables(err) && writeMeta(err);
  }

 private:
  // One pass over the list: every line's words go to the documents whose
  // lines hold it, a topic's first line and a table's caption as titles.
  bool readWords(std::string* err) {
    for (uint32_t d = 0; d < docs_.size(); ++d) {
      const Doc& doc = docs_[d];
      if (doc.table) words_.addText(input_.tables[doc.index].caption, d, true);
    }
    struct Open {
      uint32_t doc;
      uint32_t linesLeft;
    };
    std::vector<Open> open;
    size_t next = 0;
    std::string line;
    auto takeLine = [&](int64_t start, std::string_view text) {
      // Documents start here; one out of place in a list that no longer
      // fits its index has no lines.
      for (; next < docs_.size() && docs_[next].offset <= start; ++next) {
        const Doc& doc = docs_[next];
        if (doc.offset < start) continue;
        uint32_t lines = doc.table ? input_.tables[doc.index].lineCount
                                   : input_.topics[doc.index].lineCount;
        if (lines == 0) continue;
        if (!doc.table) words_.addText(text, static_cast<uint32_t>(next), true);
        open.push_back({static_cast<uint32_t>(next), lines});
      }
      if (open.empty()) return;
      eachWord(text, [&](std::string_view word) {
        WordLists& lists = words_.of(word);
        for (const Open& o : open) lists.text.add(o.doc);
      });
      for (Open& o : open) --o.linesLeft;
      std::erase_if(open, [](const Open& o) { return o.linesLeft == 0; });
    };
    return input_.fetchLines(
        0, std::numeric_limits<int64_t>::max(),
        [&](int64_t start, std::string_view piece, bool endsLine) {
          if (line.empty() && endsLine) {
            takeLine(start, piece);
            return;
          }
          line.append(piece);
          if (!endsLine) return;
          takeLine(start, line);
          line.clear();
        },
        err);
  }

  bool writeFile(const std::string& name, const std::string& text, std::string* err) {
    std::unique_ptr<SiteFile> file = open_(name, err);
    if (!file) return false;
    file->text() = text;
    return file->finish(err);
  }

  // A document's row: label, title and link, parted by tabs (which none
  // holds: list text comes with its tabs expanded, its control bytes as
  // glyphs), each written short where the rows before tell the rest:
  // - a title that starts "INT XX - " for the topic's own interrupt leaves
  //   that out and takes a field more ("21/44/01", "", "DOS 2+ - IOCTL");
  // - a title that an earlier row of the file has is "=N", N that row's
  //   place ("==" stands for a title that starts with "=");
  // - the link's page is left out when it is the page of the row before;
  //   its anchor, when it is the one the label gives ("21/44/01" gives
  //   21-44-01, "#0016" t0016), or "~N" for that and "-N".
  void docLine(const Doc& doc, std::string* out, std::string* page,
               std::unordered_map<std::string, size_t>* titles, size_t row) {
    std::string label;
    std::string title;
    std::string anchorOf;  // the anchor the label gives
    LinkSpan link;
    if (doc.table) {
      const SiteTable& table = input_.tables[doc.index];
      label = "#" + tableDigits(table);
      listTextUtf8(table.caption, &title);
      link = links_.table(doc.index, "");
      anchorOf = "t" + label.substr(1);
    } else {
      const SiteTopic& topic = input_.topics[doc.index];
      label = topic.selector;
      listTextUtf8(topic.title, &title);
      link = links_.topic(doc.index, "");
      anchorOf = selectorAnchor(topic.selector);
    }
    *out += label;
    *out += '\t';
    std::string prefix = doc.table ? "" : "INT " + label.substr(0, 2) + " - ";
    bool withPrefix = !prefix.empty() && title.starts_with(prefix);
    if (withPrefix) {
      title.erase(0, prefix.size());
      *out += '\t';
    }
    auto [at, fresh] = titles->emplace(title, row);
    if (!fresh) {
      *out += "=" + std::to_string(at->second);
    } else {
      if (title.starts_with("=")) *out += '=';
      *out += title;
    }
    *out += '\t';
    if (link.page != *page) {
      page->assign(link.page);
      *out += link.page;
    }
    std::string_view anchor = link.anchor;
    if (anchor == anchorOf) return;
    if (anchor.starts_with(anchorOf + "-")) {
      *out += '~';
      *out += anchor.substr(anchorOf.size() + 1);
      return;
    }
    *out += '#';
    *out += anchor;
  }

  bool writeDocs(std::string* err) {
    for (size_t first = 0; first < docs_.size(); first += kSearchDocsPerFile) {
      std::string rows;
      std::string page;
      std::unordered_map<std::string, size_t> titles;
      size_t end = std::min(docs_.size(), first + kSearchDocsPerFile);
      for (size_t d = first; d < end; ++d) {
        if (d > first) rows += '\n';
        docLine(docs_[d], &rows, &page, &titles, d - first);
      }
      size_t n = first / kSearchDocsPerFile;
      std::string text = "veldixSearch.docs(" + std::to_string(n) + ",";
      appendJsString(&text, rows);
      text += ");\n";
      if (!writeFile("search-docs-" + std::to_string(n) + ".js", text, err)) return false;
    }
    return true;
  }

  // The documents whose text alone holds a word; where they are more than
  // half of all the others, the ones that do not hold it, after a "!".
  void appendTextDocs(std::string* out, const WordDocs& docs) {
    size_t others = docs_.size() - docs.title.size();
    if (docs.text.size() * 2 <= others) {
      appendDocNumbers(out, docs.text);
      return;
    }
    std::vector<uint32_t>& without = without_;
    without.clear();
    size_t t = 0;
    size_t x = 0;
    for (uint32_t d = 0; d < docs_.size(); ++d) {
      if (t < docs.title.size() && docs.title[t] == d) {
        ++t;
      } else if (x < docs.text.size() && docs.text[x] == d) {
        ++x;
      } else {
        without.push_back(d);
      }
    }
    *out += '!';
    appendDocNumbers(out, without);
  }

  bool writeWords(std::string* err) {
    std::vector<WordIndex::Word> words = words_.byFile();
    std::string name;
    std::string text;
    WordDocs docs;
    for (size_t w = 0; w < words.size(); ++w) {
      std::string_view word = words[w].word;
      WordIndex::docsOf(*words[w].lists, &docs);
      *words[w].lists = WordLists();
      bool first =
          w == 0 || WordIndex::fileKey(words[w - 1].word) != WordIndex::fileKey(word);
      if (first) {
        name = searchWordFile(word);
        std::string key = name.substr(13, name.size() - 16);  // "search-words-" ".js"
        text.assign("veldixSearch.words(\"").append(key).append("\",{");
        fileKeys_.push_back(std::move(key));
      }
      text += first ? "\"" : ",\"";
      text += word;
      text += "\":\"";
      appendDocNumbers(&text, docs.title);
      text += '|';
      appendTextDocs(&text, docs);
      text += '"';
      if (w + 1 == words.size() ||
          WordIndex::fileKey(words[w + 1].word) != WordIndex::fileKey(word)) {
        text += "});\n";
        if (!writeFile(name, text, err)) return false;
      }
    }
    words_.clear();
    return true;
  }

  // Per interrupt: the topics' documents and selectors, for lookups by
  // selector.
  bool writeInterrupts(std::string* err) {
    struct Selectors {
      std::vector<uint32_t> docs;
      std::string text;
      std::unordered_map<std::string, size_t> rows;  // a selector's first row
    };
    std::map<uint8_t, Selectors> byInt;
    for (uint32_t d = 0; d < docs_.size(); ++d) {
      if (docs_[d].table) continue;
      const SiteTopic& topic = input_.topics[docs_[d].index];
      Selectors& entry = byInt[topic.intNo];
      // A selector that an earlier row has is "=N", N that row.
      auto [at, fresh] = entry.rows.emplace(topic.selector, entry.docs.size());
      if (!entry.docs.empty()) entry.text += '\n';
      entry.text += fresh ? topic.selector : "=" + std::to_string(at->second);
      entry.docs.push_back(d);
    }
    for (const auto& [intNo, entry] : byInt) {
      std::string text = "veldixSearch.ints(\"" + hex2(intNo) + "\",\"";
      appendDocNumbers(&text, entry.docs);
      text += "\",";
      appendJsString(&text, entry.text);
      text += ");\n";
      if (!writeFile("search-int-" + hex2(intNo) + ".js", text, err)) return false;
      ints_.push_back(hex2(intNo));
    }
    return true;
  }

  bool writeTables(std::string* err) {
    std::vector<std::pair<uint32_t, uint32_t>> tables;  // number, document
    for (uint32_t d = 0; d < docs_.size(); ++d) {
      if (docs_[d].table) tables.emplace_back(input_.tables[docs_[d].index].number, d);
    }
    std::sort(tables.begin(), tables.end());
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> docs;
    for (const auto& [number, doc] : tables) {
      // A second table of one number is not linked to, as in the text.
      if (!numbers.empty() && numbers.back() == number) continue;
      numbers.push_back(number);
      docs.push_back(doc);
    }
    std::string text = "veldixSearch.tables(\"";
    appendDocNumbers(&text, numbers);
    text += "\",\"";
    // The documents in the numbers' order do not ascend: each is written
    // whole, as a list of one.
    for (uint32_t doc : docs) appendDocNumbers(&text, {doc});
    text += "\");\n";
    return writeFile("search-tables.js", text, err);
  }

  bool writeMeta(std::string* err) {
    std::string text = "veldixSearch.meta({\"docs\":" + std::to_string(docs_.size()) +
                       ",\"perFile\":" + std::to_string(kSearchDocsPerFile) +
                       ",\"words\":\"";
    for (size_t k = 0; k < fileKeys_.size(); ++k) text += (k ? " " : "") + fileKeys_[k];
    text += "\",\"ints\":\"";
    for (size_t k = 0; k < ints_.size(); ++k) text += (k ? " " : "") + ints_[k];
    text += "\"});\n";
    return writeFile("search-meta.js", text, err);
  }

  const SiteInput& input_;
  const SiteLinks& links_;
  const OpenSiteFile& open_;
  std::vector<Doc> docs_;
  WordIndex words_;
  std::vector<uint32_t> without_;  // appendTextDocs' list, kept between words
  std::vector<std::string> fileKeys_;
  std::vector<std::string> ints_;
};

}  // namespace

namespace {

void appendNumber(std::string* out, uint64_t value) {
  char digits[16];
  size_t k = 0;
  digits[k++] = kLastDigits[value & 31];
  for (value >>= 5; value != 0; value >>= 5) digits[k++] = kMoreDigits[value & 31];
  while (k > 0) out->push_back(digits[--k]);
}

size_t numberLength(uint64_t value) {
  size_t n = 1;
  for (value >>= 5; value != 0; value >>= 5) ++n;
  return n;
}

}  // namespace

void appendDocNumbers(std::string* out, const std::vector<uint32_t>& numbers) {
  // Kept between calls: most lists are short and there are many.
  thread_local std::vector<uint64_t> gaps;
  thread_local std::vector<size_t> lengthBefore;  // the gaps' digits before j
  gaps.clear();
  lengthBefore.clear();
  lengthBefore.push_back(0);
  int64_t before = -1;
  for (uint32_t n : numbers) {
    gaps.push_back(static_cast<uint64_t>(static_cast<int64_t>(n) - before));
    lengthBefore.push_back(lengthBefore.back() + numberLength(gaps.back()));
    before = n;
  }
  size_t i = 0;
  while (i < gaps.size()) {
    // The longest run of the last k gaps repeated, where it is shorter
    // written as ".KR" than as the gaps.
    size_t bestK = 0;
    size_t bestTimes = 0;
    size_t bestSaving = 0;
    // Bit k set where the gap k back equals this one: the only k that can
    // start a run, found without a branch per k.
    uint32_t repeats = 0;
    size_t farthest = std::min(kLongestRepeat, i);
    for (size_t k = 1; k <= farthest; ++k)
      repeats |= static_cast<uint32_t>(gaps[i - k] == gaps[i]) << k;
    for (; repeats != 0; repeats &= repeats - 1) {
      size_t k = static_cast<size_t>(std::countr_zero(repeats));
      size_t same = 0;
      while (i + same < gaps.size() && gaps[i + same] == gaps[i + same - k]) ++same;
      size_t times = same / k;
      if (times == 0) continue;
      size_t written = lengthBefore[i + times * k] - lengthBefore[i];
      size_t marker = 1 + numberLength(k) + numberLength(times);
      if (written > marker && written - marker > bestSaving) {
        bestSaving = written - marker;
        bestK = k;
        bestTimes = times;
      }
    }
    if (bestK == 0) {
      appendNumber(out, gaps[i++]);
      continue;
    }
    out->push_back('.');
    appendNumber(out, bestK);
    appendNumber(out, bestTimes);
    i += bestK * bestTimes;
  }
}

void forEachSearchWord(std::string_view text,
                       const std::function<void(std::string_view)>& fn) {
  eachWord(text, fn);
}

std::string searchWordFile(std::string_view word) {
  std::string key(word.substr(0, 2));
  if (key.size() < 2) key += '_';
  return "search-words-" + key + ".js";
}

bool writeSearchData(const SiteInput& input, const SiteLinks& links,
                     const OpenSiteFile& open, std::string* err) {
  SearchWriter writer(input, links, open);
  return writer.write(err);
}

}  // namespace veldix
