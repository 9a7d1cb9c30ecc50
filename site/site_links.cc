#include "site/site_links.h"

namespace veldix {

LinkSpan SiteLinks::to(size_t page, std::string_view anchor,
                       std::optional<size_t> fromPage) const {
  LinkSpan link;
  if (fromPage != page) link.page = plan_.pages[page].file;
  link.anchor = anchor;
  return link;
}

LinkSpan SiteLinks::topic(size_t topic, std::optional<size_t> fromPage) const {
  const TopicPlace& place = plan_.topics[topic];
  return to(place.page, place.anchor, fromPage);
}

LinkSpan SiteLinks::table(size_t table, std::optional<size_t> fromPage) const {
  const TablePlace& place = plan_.tables[table];
  return to(place.page, place.anchor, fromPage);
}

void SiteLinks::topicHref(size_t topic, std::string* href) const {
  LinkSpan link = this->topic(topic, std::nullopt);
  href->assign(link.page);
  href->push_back('#');
  href->append(link.anchor);
}

}  // namespace veldix
