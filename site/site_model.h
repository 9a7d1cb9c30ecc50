// What a static site of the list is made of: plain data from the index and
// the list, and two callbacks into the reader, one that reads lines and one
// that resolves the cross-references found in them. writeSite (site.h)
// takes a SiteInput; planSite lays it out in pages and anchors.
#ifndef VELDIX_SITE_SITE_MODEL_H_
#define VELDIX_SITE_SITE_MODEL_H_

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
};

// Receives one line of the list: where it starts and its bytes without the
// line end.
using LineSink = std::function<void(int64_t offset, std::string_view line)>;

// Reads `count` lines of the list from `offset` (the start of a line) and
// hands each to `sink`. False when the list cannot be read or ends first,
// with *err set to a whole message line.
using LineFetch = std::function<bool(int64_t offset, uint32_t count, const LineSink& sink,
                                     std::string* err)>;

// Finds the topic a cross-reference in the text of topic `from` (an index
// into SiteInput::topics) stands for: the index of the topic it links to,
// or nothing, and then it stays plain text. Table references never come
// here; the site resolves them by number.
using ReferenceResolver =
    std::function<std::optional<size_t>(const TextReference& ref, size_t from)>;

struct SiteInput {
  std::vector<SiteTopic> topics;  // in record order, which is list order
  std::vector<SiteTable> tables;  // any order
  LineFetch fetchLines;
  ReferenceResolver resolve;  // may be empty: no topic is linked
  // The list's name as the page titles show it, UTF-8.
  std::string listName;
};

// Where everything stands in the site, from the index alone.
struct SitePage {
  uint8_t intNo = 0;
  std::string file;            // "int-21.html"
  std::vector<size_t> topics;  // indexes into SiteInput::topics, list order
  // Tables that belong to no topic because they stand before the first one;
  // the page of the first topic shows them at its top.
  std::vector<size_t> leadingTables;  // indexes into SiteInput::tables
};

struct TopicPlace {
  size_t page = 0;     // index into SitePlan::pages
  std::string anchor;  // "21-44-01", "21-44-01-2" for the second of the name
  // The tables whose offset falls into this topic's span (from its offset
  // up to the next topic's), by offset.
  std::vector<size_t> tables;
};

struct TablePlace {
  bool shown = false;  // false only when the list has no topic at all
  size_t page = 0;
  std::string anchor;  // "t0016", "t1680"
  // The topic it stands in; none for a table before the first topic.
  std::optional<size_t> topic;
};

struct SitePlan {
  std::vector<SitePage> pages;     // by interrupt number
  std::vector<TopicPlace> topics;  // parallel to SiteInput::topics
  std::vector<TablePlace> tables;  // parallel to SiteInput::tables
  // Table number to index into SiteInput::tables; a number the list lacks
  // (or a second table of one number) is not there.
  std::vector<std::pair<uint32_t, size_t>> tableByNumber;  // by number

  std::optional<size_t> findTable(uint32_t number) const;
};

// Lays the site out: one page per interrupt number that has topics, every
// topic and table placed once, anchors unique on their page.
SitePlan planSite(const SiteInput& input);

// The anchor a selector gives: its letters and digits, every other run of
// characters as one hyphen ("21/44/01" gives "21-44-01").
std::string selectorAnchor(std::string_view selector);

// "int-21.html".
std::string interruptPageName(uint8_t intNo);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_MODEL_H_
