// What refers to each topic and table, from one pass over the list's text
// through the same LinkFinder the pages use.
#ifndef VELDIX_SITE_BACK_LINKS_H_
#define VELDIX_SITE_BACK_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "site/site_model.h"

namespace veldix {

// Where a reference stands: a topic's text, a table's lines (inside a topic
// or not), or a part that is no topic (the front matter, a section).
struct Referrer {
  enum class Kind : uint8_t { kTopic, kTable, kPart };
  Kind kind = Kind::kTopic;
  size_t index = 0;
};

class BackLinks {
 public:
  // Reads every part. False with the message in *err.
  bool collect(const SiteInput& input, const SitePlan& plan, std::string* err);

  // The referrers of a topic or a table, each once, in list order.
  std::span<const Referrer> ofTopic(size_t topic) const { return of(topic); }
  std::span<const Referrer> ofTable(size_t table) const { return of(topics_ + table); }

 private:
  std::span<const Referrer> of(size_t target) const;

  size_t topics_ = 0;
  std::vector<uint32_t> starts_;  // per target, into referrers_, and one past
  std::vector<Referrer> referrers_;
};

}  // namespace veldix

#endif  // VELDIX_SITE_BACK_LINKS_H_
