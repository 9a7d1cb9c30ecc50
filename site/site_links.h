// Where a link to a topic or a table goes, from the site's plan.
#ifndef VELDIX_SITE_SITE_LINKS_H_
#define VELDIX_SITE_SITE_LINKS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "site/html.h"
#include "site/site_model.h"

namespace veldix {

class SiteLinks {
 public:
  explicit SiteLinks(const SitePlan& plan) : plan_(plan) {}

  // The page of the target, left out when the link is on that page
  // (`fromPage`; nothing: from the front page or the search data), and its
  // anchor. The spans point into the plan.
  LinkSpan topic(size_t topic, std::optional<size_t> fromPage) const;
  LinkSpan table(size_t table, std::optional<size_t> fromPage) const;

  // "int-21.html#21-44-01" into *href, which it replaces.
  void topicHref(size_t topic, std::string* href) const;

 private:
  LinkSpan to(size_t page, std::string_view anchor, std::optional<size_t> fromPage) const;

  const SitePlan& plan_;
};

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_LINKS_H_
