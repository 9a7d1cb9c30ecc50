// One pass through the whole list, line by line, for what the site shows
// beyond the records: the parts (front matter, topics, "!" sections) that
// hold every line once, the list's title and its key of category letters,
// the tables' captions, and whether every record's text ends where the
// index says.
#ifndef VELDIX_SITE_LIST_WALK_H_
#define VELDIX_SITE_LIST_WALK_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "site/site_input.h"

namespace veldix {

// Fills source->input.parts, title, categoryNames and the tables' digits
// and captions, and source->mismatch with the first record whose lines do
// not fit the list. False with the message in *err when the list cannot be
// read.
bool walkList(SiteSource* source, std::string* err);

// Reads a key of category letters: after a line that announces them (one
// that speaks of category letters), lines of tab-separated pairs, a letter
// and what it stands for ("\tB\tBIOS\t\tD\tDOS kernel"). Fed the lines in
// order; the key ends at the first line that is no such pair.
class CategoryKey {
 public:
  void feed(std::string_view line, std::array<std::string, 256>* names);

 private:
  bool announced_ = false;
};

// "Note" of "--------!---Note-------": the words after "!---", the hyphens
// that fill the line cut off.
std::string sectionName(std::string_view separator);

}  // namespace veldix

#endif  // VELDIX_SITE_LIST_WALK_H_
