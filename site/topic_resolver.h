// The topic a cross-reference in the list's text links to, found by the
// lookups' fitting and ranking (reader/query.h), so that a link goes where
// `veldix-show REFERENCE` would look first.
#ifndef VELDIX_SITE_TOPIC_RESOLVER_H_
#define VELDIX_SITE_TOPIC_RESOLVER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/format.h"
#include "reader/query.h"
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
//
// Topics that name the same registers are one candidate, so that a list that
// repeats a selector many times costs one ranking of it; and each distinct
// reference is resolved once.
class TopicResolver {
 public:
  // The title of topic i: its first line, raw bytes.
  using TitleOf = std::function<std::string_view(size_t)>;

  TopicResolver(const std::vector<TopicEntry>* topics, TitleOf titleOf);
  std::optional<size_t> resolve(const TextReference& ref, size_t from) const;

 private:
  static constexpr size_t kCacheEntries = 1 << 12;
  static constexpr uint32_t kNoTopic = UINT32_MAX;

  // A resolved reference: its filled-in selector (high 0 marks a free
  // slot) and the topic, or kNoTopic.
  struct CacheEntry {
    uint64_t high = 0;
    uint64_t low = 0;
    uint32_t topic = kNoTopic;
  };

  struct Group {
    std::vector<uint32_t> members;  // topics, in list order
  };

  std::optional<size_t> rankFirst(const Selector& query, const std::string& name) const;

  const std::vector<TopicEntry>* topics_;
  TitleOf titleOf_;
  std::vector<Group> groups_;
  // (key, group) sorted: by interrupt, by interrupt and AH for the groups
  // that name AH, by interrupt for those that do not, and of those by
  // interrupt and AL for the ones that name AL.
  std::vector<std::pair<uint32_t, uint32_t>> byInterrupt_;
  std::vector<std::pair<uint32_t, uint32_t>> byFunction_;
  std::vector<std::pair<uint32_t, uint32_t>> withoutAh_;
  std::vector<std::pair<uint32_t, uint32_t>> withoutAhByAl_;
  // Each distinct reference once: open addressing, by its selector.
  mutable std::vector<CacheEntry> cache_;
  mutable size_t cached_ = 0;
};

}  // namespace veldix

#endif  // VELDIX_SITE_TOPIC_RESOLVER_H_
