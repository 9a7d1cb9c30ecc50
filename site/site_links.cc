/*
 * Turns places in the site's plan into links, as spans or as href text.
 */
#include "site/site_links.h"

namespace veldix {
namespace {

LinkSpan linkTo(std::string_view file, std::string_view anchor,
                std::string_view fromFile) {
  LinkSpan link;
  // Page stays empty for a link within one page: from int-21.html to its own 21-44-01, only
  // "#21-44-01" is written.
  if (file != fromFile) link.page = file;
  link.anchor = anchor;
  return link;
}

}  // namespace

LinkSpan SiteLinks::topic(size_t topic, std::string_view fromFile) const {
  const TopicPlace& place = plan_.topics[topic];
  return linkTo(plan_.pages[place.page].file, place.anchor, fromFile);
}

// A table that planSite put in no part has an empty file and anchor, so its link is empty.
LinkSpan SiteLinks::table(size_t table, std::string_view fromFile) const {
  const TablePlace& place = plan_.tables[table];
  return linkTo(place.file, place.anchor, fromFile);
}

void SiteLinks::topicHref(size_t topic, std::string* href) const {
  // No page's file name is empty, so "" keeps the page in the link.
  LinkSpan link = this->topic(topic, "");
  href->assign(link.page);
  href->push_back('#');
  href->append(link.anchor);
}

void appendHref(std::string* out, const LinkSpan& link) {
  *out += "href=\"";
  appendHtmlEscaped(out, link.page);
  if (!link.anchor.empty()) {
    out->push_back('#');
    appendHtmlEscaped(out, link.anchor);
  }
  out->push_back('"');
}

}  // namespace veldix
