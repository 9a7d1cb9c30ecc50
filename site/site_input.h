// --html: the site's input (site/site_model.h) made from the reader's
// modules: the records from the index, titles and categories from the
// list, lines read through the list's one buffer, and references resolved
// by site/topic_resolver.h.
#ifndef VELDIX_SITE_SITE_INPUT_H_
#define VELDIX_SITE_SITE_INPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/format.h"
#include "platform/files.h"
#include "reader/locate.h"
#include "site/site_model.h"
#include "site/topic_resolver.h"

namespace veldix {

// Everything one export reads, held in one place: the callbacks of
// `input` point into it, so it stays where it was made.
struct SiteSource {
  SiteSource() = default;
  SiteSource(const SiteSource&) = delete;
  SiteSource& operator=(const SiteSource&) = delete;

  ReaderFiles opened;
  OpenIndex& index = opened.index;
  OpenList& list = opened.list;
  std::optional<TopicResolver> resolver;
  SiteInput input;
  // The first record whose text does not end where the index says, for
  // the warning after the site is written.
  std::string mismatch;
};

// Opens the list and the index, checks that every topic starts after its
// separator line, walks the list for its parts (site/list_walk.h) and fills
// source->input. False with the message in *err; a list changed after the
// index is warned about there.
bool openSiteSource(FileSystem& files, const FileChoice& choice, SiteSource* source,
                    std::string* err);

// veldix-show --html DIR.
int writeHtml(FileSystem& files, const FileChoice& choice, const std::string& dir,
              std::string* err);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_INPUT_H_
