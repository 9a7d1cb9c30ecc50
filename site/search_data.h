// The search box's data: a word index of every topic's and table's text,
// split so that a query loads only what it needs. A browser refuses fetch
// under file://, so each file is a script that hands its part to
// window.veldixSearch, which search.js sets up before it adds the first.
//
// The documents are the topics and the tables, in list order (a topic
// before a table at the same offset); a document's number is its place in
// that order, which is also the order of equal matches.
//
//   search-meta.js        counts, and which word and interrupt files exist
//   search-docs-N.js      documents N * kSearchDocsPerFile on: label
//                         ("21/44/01", "#0016"), title and link, each row
//                         written short (search_data.cc docLine)
//   search-words-XY.js    the words that start with XY ("X_" for a word of
//                         one character): the documents whose title holds
//                         the word, and those whose text alone does (or,
//                         after "!", the others that do not)
//   search-int-XX.js      the selectors of interrupt XX's topics (one that
//                         an earlier row has as "=N", N that row)
//   search-tables.js      table numbers and their documents
//
// A word is a run of ASCII letters and digits, folded to lower case. Lists
// of document numbers are written as differences from the one before (the
// first from -1), each in base 32, most significant digit first, the
// digits 0-31 as "A"-"Z" "a"-"f" for the last digit of a number and
// "g"-"z" "0"-"9" "-" "_" for the others; ".KR" (two such numbers) stands
// for the last K differences said R times more, where that is shorter.
#ifndef VELDIX_SITE_SEARCH_DATA_H_
#define VELDIX_SITE_SEARCH_DATA_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "site/site_file.h"
#include "site/site_links.h"
#include "site/site_model.h"

namespace veldix {

inline constexpr size_t kSearchDocsPerFile = 512;

// Appends a list of ascending document numbers in the form above.
void appendDocNumbers(std::string* out, const std::vector<uint32_t>& numbers);

// Calls fn(word) for every word of `text` (raw list bytes), folded.
void forEachSearchWord(std::string_view text,
                       const std::function<void(std::string_view)>& fn);

// The file a word's entry is in: "search-words-te.js", "search-words-a_.js".
std::string searchWordFile(std::string_view word);

using OpenSiteFile =
    std::function<std::unique_ptr<SiteFile>(const std::string& name, std::string* err)>;

// Reads the list once through input.fetchLines and writes every search
// file. False with the message in *err.
bool writeSearchData(const SiteInput& input, const SiteLinks& links,
                     const OpenSiteFile& open, std::string* err);

}  // namespace veldix

#endif  // VELDIX_SITE_SEARCH_DATA_H_
