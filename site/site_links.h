// Where a link to a topic or a table goes, from the site's plan.
#ifndef VELDIX_SITE_SITE_LINKS_H_
#define VELDIX_SITE_SITE_LINKS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "site/html.h"
#include "site/site_model.h"

namespace veldix {

class SiteLinks {
 public:
  explicit SiteLinks(const SitePlan& plan) : plan_(plan) {}

  // The page of the target, left out when the link is on that page
  // (`fromFile`; empty: from a file that is no page, the search data), and
  // its anchor. The spans point into the plan.
  LinkSpan topic(size_t topic, std::string_view fromFile) const;
  LinkSpan table(size_t table, std::string_view fromFile) const;

  // "int-21.html#21-44-01" into *href, which it replaces.
  void topicHref(size_t topic, std::string* href) const;

 private:
  const SitePlan& plan_;
};

// Appends href="..." of a link, escaped.
void appendHref(std::string* out, const LinkSpan& link);

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_LINKS_H_
