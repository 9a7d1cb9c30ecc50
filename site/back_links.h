// What refers to each topic and table, from one pass over the list's text
// through the same LinkFinder the pages use.
#ifndef VELDIX_SITE_BACK_LINKS_H_
#define VELDIX_SITE_BACK_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "site/link_finder.h"
#include "site/site_model.h"

namespace veldix {

// Where a reference stands: a topic's text, a table's lines (inside a topic
// or not), or a part that is no topic (the front matter, a section).
struct Referrer {
  enum class Kind : uint8_t { kTopic, kTable, kPart };
  Kind kind = Kind::kTopic;
  size_t index = 0;
};

// A link found in the list's text, by its bytes' place in the list: 16
// bytes, as the pages may be given a quarter of a million.
struct RecordedLink {
  static constexpr uint32_t kTable = 1u << 31;  // in `target`: a table's index

  int64_t begin = 0;
  uint32_t length = 0;
  uint32_t target = 0;  // a topic's index, or kTable and a table's

  int64_t end() const { return begin + length; }
  TextLink link() const {
    return (target & kTable) != 0 ? TextLink{TextLink::Kind::kTable, target & ~kTable}
                                  : TextLink{TextLink::Kind::kTopic, target};
  }
};

class BackLinks {
 public:
  // The links found are kept for the pages, up to this many; the parts
  // after that are read for their links again.
  static constexpr size_t kRecordedLinks = 1 << 18;

  // Reads every part. False with the message in *err.
  bool collect(const SiteInput& input, const SitePlan& plan, std::string* err);

  // The referrers of a topic or a table, each once, in list order.
  std::span<const Referrer> ofTopic(size_t topic) const { return of(topic); }
  std::span<const Referrer> ofTable(size_t table) const { return of(topics_ + table); }

  // Whether every link of part p was kept, and those links in text order.
  bool recorded(size_t part) const { return part + 1 < partLinks_.size(); }
  std::span<const RecordedLink> linksOf(size_t part) const {
    return std::span<const RecordedLink>(links_).subspan(
        partLinks_[part], partLinks_[part + 1] - partLinks_[part]);
  }

 private:
  std::span<const Referrer> of(size_t target) const;

  size_t topics_ = 0;
  std::vector<uint32_t> starts_;  // per target, into referrers_, and one past
  std::vector<Referrer> referrers_;
  std::vector<RecordedLink> links_;
  std::vector<uint32_t> partLinks_;  // per recorded part, into links_, and one past
};

}  // namespace veldix

#endif  // VELDIX_SITE_BACK_LINKS_H_
