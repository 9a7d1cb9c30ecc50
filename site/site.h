// A static, cross-linked site of the list: index.html with the list's front
// matter and every topic by interrupt, one page per interrupt number and
// per category, one for the "!" sections, an index of the tables, a search
// over the text, a stylesheet. It works opened from disk and loads nothing
// from elsewhere.
#ifndef VELDIX_SITE_SITE_H_
#define VELDIX_SITE_SITE_H_

#include <string>

#include "platform/files.h"
#include "site/site_model.h"

namespace veldix {

// The files of every site besides the interrupt pages.
inline constexpr char kSiteIndexPage[] = "index.html";
inline constexpr char kSiteStyle[] = "style.css";
inline constexpr char kSiteScript[] = "search.js";
inline constexpr char kSiteNavScript[] = "nav.js";
inline constexpr char kSiteTablesPage[] = "tables.html";

// Writes the site of `input` and puts it in place at `dir` (see site_dir.h).
// Pages are written one at a time and the list is read through
// input.fetchLines, so memory holds the records, not the text. Returns 0,
// or 1 with a message in *err and nothing changed at `dir`. Messages after
// success (an earlier site that could not be removed) go into *err too.
int writeSite(FileSystem& fs, const SiteInput& input, const std::string& dir,
              std::string* err);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_H_
