// --html: the site's input (show/site_model.h) made from the reader's
// modules: the records from the index, titles and categories from the
// list, lines read through the list's one buffer, and references resolved
// by the lookups' fitting and ranking (show/query.h), so that a link goes
// where `veldix-show REFERENCE` would look first.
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
#include "reader/references.h"
#include "site/site_model.h"

namespace veldix {

// Finds the topic a reference in the text links to, looking only at the
// topics of its interrupt (and of its AH, when it gives one).
//
// A reference without an interrupt means the one of the topic it stands
// in; one that gives AL but not AH, that topic's AH too. Of the topics
// that fit, the one the lookups rank first is taken; a quoted name takes
// the best-ranked topic whose title holds it, when one does. A reference
// that asks for registers, where even the best topic names none of them
// (an "AH=06h" whose interrupt has only a topic for SI), links nowhere.
class TopicResolver {
 public:
  // `titles` are the topics' first lines, raw bytes, parallel to topics.
  TopicResolver(const std::vector<TopicEntry>* topics,
                const std::vector<std::string>* titles);
  std::optional<size_t> resolve(const TextReference& ref, size_t from) const;

 private:
  const std::vector<TopicEntry>* topics_;
  const std::vector<std::string>* titles_;
  // (key, topic) sorted: by interrupt, by interrupt and AH for the topics
  // that name AH, by interrupt for those that do not, and of those by
  // interrupt and AL for the ones that name AL.
  std::vector<std::pair<uint32_t, uint32_t>> byInterrupt_;
  std::vector<std::pair<uint32_t, uint32_t>> byFunction_;
  std::vector<std::pair<uint32_t, uint32_t>> withoutAh_;
  std::vector<std::pair<uint32_t, uint32_t>> withoutAhByAl_;
};

// Everything one export reads, held in one place: the callbacks of
// `input` point into it, so it stays where it was made.
struct SiteSource {
  SiteSource() = default;
  SiteSource(const SiteSource&) = delete;
  SiteSource& operator=(const SiteSource&) = delete;

  OpenIndex index;
  OpenList list;
  std::vector<std::string> titles;
  std::optional<TopicResolver> resolver;
  SiteInput input;
  std::string line;  // a line that crosses the edge of the list's buffer, put together
  // The first record whose text does not end where the index says, for
  // the warning after the site is written.
  std::string mismatch;
};

// Opens the list and the index, checks that every topic starts after its
// separator line, and fills source->input. False with the message in *err.
bool openSiteSource(FileSystem& files, const FileChoice& choice, SiteSource* source,
                    std::string* err);

// veldix-show --html DIR.
int writeHtml(FileSystem& files, const FileChoice& choice, const std::string& dir,
              std::string* err);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_INPUT_H_
