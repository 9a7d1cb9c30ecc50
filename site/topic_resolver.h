// The topic a cross-reference in the list's text links to, found by the
// lookups' fitting and ranking (reader/query.h), so that a link goes where
// `veldix-show REFERENCE` would look first.
#ifndef VELDIX_SITE_TOPIC_RESOLVER_H_
#define VELDIX_SITE_TOPIC_RESOLVER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/format.h"
#include "reader/references.h"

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

}  // namespace veldix

#endif  // VELDIX_SITE_TOPIC_RESOLVER_H_
