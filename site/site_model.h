// What a static site of the list is made of: plain data from the index and
// the list, and two callbacks into the reader, one that reads lines and one
// that resolves the cross-references found in them. writeSite (site.h)
// takes a SiteInput; planSite lays it out in pages and anchors.
#ifndef VELDIX_SITE_SITE_MODEL_H_
#define VELDIX_SITE_SITE_MODEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/references.h"

namespace veldix {

// One topic record of the index, with what the site shows of it.
struct SiteTopic {
  // How the reader names the topic ("21/44/01"); the topic's anchor is made
  // of it. Printable ASCII.
  std::string selector;
  // The first line after the separator line, raw bytes as in the list.
  std::string title;
  // The character after the eight hyphens of the separator line; 0 when the
  // separator has none.
  char category = 0;
  uint8_t intNo = 0;
  // From the record: where the topic's text starts, and its lines (a count
  // of 0xFFFF, a topic that never counted a line, comes as 0).
  int64_t offset = 0;
  uint32_t lineCount = 0;
};

// One table record of the index that is not a filler.
struct SiteTable {
  uint32_t number = 0;
  int64_t offset = 0;
  uint32_t lineCount = 0;
  // From the list: the number as its "(Table 01335)" writes it (empty when
  // its first line has no such marker), and its caption, raw bytes: the
  // first line without the marker, or the second where the first holds
  // only the marker.
  std::string digits;
  std::string caption;
};

// A run of the list's lines, in list order; the parts of a list hold each
// of its lines once.
struct SitePart {
  enum class Kind : uint8_t {
    kFront,    // the lines before the first separator
    kTopic,    // a topic's separator line and every line up to the next part
    kSection,  // a "!" separator line ("--------!---Note---") and its lines
  };
  Kind kind = Kind::kFront;
  int64_t start = 0;  // where its first line starts
  int64_t end = 0;    // where the next part starts, or past the list's end
  size_t topic = 0;   // kTopic: index into SiteInput::topics
  std::string name;   // kSection: the words after "!---", raw bytes
};

// Receives a line of the list a piece at a time (a long line comes in
// several): where the line starts, the piece, and whether it ends the line.
using LinePieceSink =
    std::function<void(int64_t lineStart, std::string_view piece, bool endsLine)>;

// Reads the lines of the list that start in [start, end) and hands them to
// `sink`. False when the list cannot be read, with *err set to a whole
// message line.
using LineFetch = std::function<bool(int64_t start, int64_t end,
                                     const LinePieceSink& sink, std::string* err)>;

// Finds the topic a cross-reference in the text of topic `from` (an index
// into SiteInput::topics) stands for: the index of the topic it links to,
// or nothing, and then it stays plain text. Table references never come
// here; the site resolves them by number.
using ReferenceResolver =
    std::function<std::optional<size_t>(const TextReference& ref, size_t from)>;

struct SiteInput {
  std::vector<SiteTopic> topics;  // in record order, which is list order
  std::vector<SiteTable> tables;  // any order
  // Every line of the list, in list order: the front matter first (maybe
  // empty), then a part for each topic and "!" section.
  std::vector<SitePart> parts;
  LineFetch fetchLines;
  ReferenceResolver resolve;  // may be empty: no topic is linked
  // The list's first line, raw bytes: its title. Empty when the list opens
  // with a separator.
  std::string title;
  // What the category letters stand for, where the list gives a key of
  // them; empty for a letter it does not name.
  std::array<std::string, 256> categoryNames;
};

// Where everything stands in the site, from the index and the parts.
struct SitePage {
  uint8_t intNo = 0;
  std::string file;            // "int-21.html"
  std::vector<size_t> topics;  // indexes into SiteInput::topics, list order
};

// A page of its own for each category: the topics of one separator
// letter, in list order.
struct CategoryPage {
  char category = 0;
  std::string file;  // "cat-D.html"
  std::vector<size_t> topics;
};

// The page of every "!" section, one after another.
inline constexpr char kSectionsPage[] = "sections.html";

struct PartPlace {
  std::string_view file;  // the page it is shown on (a name the plan holds)
  std::string anchor;     // a section's ("section-3"); empty for the others
  // The tables whose first line is one of its lines, by offset.
  std::vector<size_t> tables;
};

struct TopicPlace {
  size_t page = 0;     // index into SitePlan::pages
  size_t part = 0;     // index into SiteInput::parts
  std::string anchor;  // "21-44-01"; see planSite for repeated selectors
  // The selector's plain anchor, for the first topic of a repeated
  // selector, so that "#21-44-01" still lands; empty for the others.
  std::string alias;
};

struct TablePlace {
  bool shown = false;     // false only for a table on none of the list's lines
  std::string_view file;  // the page it is shown on (a name the plan holds)
  std::string anchor;     // "t0016", "t01680": the digits the list writes
  // The number's other spellings ("t1680" for "t01680"), anchors too.
  std::vector<std::string> aliases;
  size_t part = 0;
  // The topic it stands in; none for one in the front matter or a section.
  std::optional<size_t> topic;
};

struct SitePlan {
  std::vector<SitePage> pages;           // by interrupt number
  std::vector<CategoryPage> categories;  // by the category's byte
  std::vector<PartPlace> parts;          // parallel to SiteInput::parts
  std::vector<TopicPlace> topics;        // parallel to SiteInput::topics
  std::vector<TablePlace> tables;        // parallel to SiteInput::tables
  // Table number to index into SiteInput::tables; a number the list lacks
  // (or a second table of one number) is not there.
  std::vector<std::pair<uint32_t, size_t>> tableByNumber;  // by number

  std::optional<size_t> findTable(uint32_t number) const;
};

// Lays the site out: one page per interrupt number that has topics and one
// per category; the "!" sections on one page; the front matter on the
// front page;
// every topic and table placed once, anchors unique on their page.
//
// A topic's anchor is its selector's; where selectors repeat on a page,
// the selector's and a short hash of the topic's title ("21-44-01-3f2a9c01"),
// and an ordinal after that only where titles are equal too, so that a
// topic keeps its anchor when the list gains another.
SitePlan planSite(const SiteInput& input);

// The anchor a selector gives: its letters and digits, every other run of
// characters as one hyphen ("21/44/01" gives "21-44-01").
std::string selectorAnchor(std::string_view selector);

// "int-21.html".
std::string interruptPageName(uint8_t intNo);
// "cat-D"; a category that is no letter or digit by its code ("cat-x2A"),
// none "cat-none".
std::string categoryAnchor(char category);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_MODEL_H_
