/*
 * Works out where topics and tables go on a site: a page for each interrupt that has topics, the
 * topic each table stands in, and anchors that are unique within a page. The steps build on each
 * other: pages, then topics, then tables by offset, then anchors, which need the finished
 * placement. Places are kept by input index, so plan.topics[i] belongs to input.topics[i]. The
 * list of tables by number is sorted last, and findTable depends on that order.
 */
#include "show/site_model.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace veldix {
namespace {

bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string tableAnchor(uint32_t number) {
  char text[16];
  // Pads to four digits: 16 gives t0016, while 12345 keeps its five.
  std::snprintf(text, sizeof text, "t%04u", number);
  return text;
}

// "21-44-01", then "21-44-01-2", "21-44-01-3" for the repeats, skipping any
// name that another topic or table of the page has.
void assignAnchors(const SiteInput& input, const SitePlan& plan, size_t page,
                   std::vector<TopicPlace>* topics, std::vector<TablePlace>* tables) {
  std::set<std::string> taken;
  std::vector<std::string> bases;
  for (size_t t : plan.pages[page].topics) {
    std::string base = selectorAnchor(input.topics[t].selector);
    if (base.empty()) base = "topic";
    // The names of all the page's topics are reserved before any suffix is given out, so a table
    // or a repeat cannot take a name that a later topic is owed.
    taken.insert(base);
    bases.push_back(std::move(base));
  }
  std::vector<size_t> pageTables;
  for (size_t i = 0; i < tables->size(); ++i) {
    if ((*tables)[i].shown && (*tables)[i].page == page) pageTables.push_back(i);
  }
  // Tables first keep their plain name: "#0016" must find t0016.
  for (size_t i : pageTables) {
    std::string base = tableAnchor(input.tables[i].number);
    std::string anchor = base;
    for (int k = 2; taken.count(anchor) != 0; ++k) anchor = base + "-" + std::to_string(k);
    taken.insert(anchor);
    (*tables)[i].anchor = anchor;
  }
  std::set<std::string> given;
  for (size_t k = 0; k < bases.size(); ++k) {
    const std::string& base = bases[k];
    std::string anchor = base;
    // taken already holds each base, so given tells the first topic of that name, which keeps it,
    // from the repeats, which count up from 2.
    if (!given.insert(base).second) {
      for (int n = 2;; ++n) {
        anchor = base + "-" + std::to_string(n);
        if (taken.count(anchor) == 0) break;
      }
    }
    taken.insert(anchor);
    (*topics)[plan.pages[page].topics[k]].anchor = anchor;
  }
}

}  // namespace

// A run of other characters between letters or digits becomes one hyphen, and none is put at
// either end: "AX=1234h/" gives "AX-1234h".
std::string selectorAnchor(std::string_view selector) {
  std::string out;
  bool gap = false;
  for (char c : selector) {
    if (isAlphanumeric(c)) {
      if (gap && !out.empty()) out.push_back('-');
      gap = false;
      out.push_back(c);
    } else {
      gap = true;
    }
  }
  return out;
}

std::string interruptPageName(uint8_t intNo) {
  char name[16];
  std::snprintf(name, sizeof name, "int-%02X.html", intNo);
  return name;
}

std::optional<size_t> SitePlan::findTable(uint32_t number) const {
  // Index 0 makes this the smallest pair with the number, so the search lands on its entry if
  // there is one.
  auto it = std::lower_bound(tableByNumber.begin(), tableByNumber.end(),
                             std::make_pair(number, size_t{0}));
  if (it == tableByNumber.end() || it->first != number) return std::nullopt;
  return it->second;
}

SitePlan planSite(const SiteInput& input) {
  SitePlan plan;
  const std::vector<SiteTopic>& topics = input.topics;
  plan.topics.resize(topics.size());
  plan.tables.resize(input.tables.size());

  std::map<uint8_t, size_t> pageOf;
  // Collects the interrupts first; the map then hands out page numbers in rising interrupt order,
  // whatever the order of the topics.
  for (const SiteTopic& topic : topics) pageOf[topic.intNo] = 0;
  for (auto& [intNo, page] : pageOf) {
    page = plan.pages.size();
    SitePage p;
    p.intNo = intNo;
    p.file = interruptPageName(intNo);
    plan.pages.push_back(std::move(p));
  }
  for (size_t i = 0; i < topics.size(); ++i) {
    size_t page = pageOf[topics[i].intNo];
    plan.topics[i].page = page;
    plan.pages[page].topics.push_back(i);
  }

  // A table stands in the topic whose offset is the greatest not above its
  // own; records are in list order, but a sort keeps this true for any.
  std::vector<size_t> byOffset(topics.size());
  for (size_t i = 0; i < byOffset.size(); ++i) byOffset[i] = i;
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [&](size_t a, size_t b) { return topics[a].offset < topics[b].offset; });
  std::vector<size_t> tableOrder(input.tables.size());
  for (size_t i = 0; i < tableOrder.size(); ++i) tableOrder[i] = i;
  std::stable_sort(tableOrder.begin(), tableOrder.end(), [&](size_t a, size_t b) {
    return input.tables[a].offset < input.tables[b].offset;
  });
  for (size_t i : tableOrder) {
    int64_t offset = input.tables[i].offset;
    // Finds the first topic beyond the table; the one before it is the owner. With topics at 100
    // and 500, a table at 300 or at 100 belongs to the first, and one at 50 has no owner.
    auto after = std::upper_bound(
        byOffset.begin(), byOffset.end(), offset,
        [&](int64_t value, size_t t) { return value < topics[t].offset; });
    TablePlace& place = plan.tables[i];
    if (after != byOffset.begin()) {
      size_t owner = *(after - 1);
      place.shown = true;
      place.topic = owner;
      place.page = plan.topics[owner].page;
      plan.topics[owner].tables.push_back(i);
    } else if (!byOffset.empty()) {
      place.shown = true;
      place.page = plan.topics[byOffset.front()].page;
      plan.pages[place.page].leadingTables.push_back(i);
    }
    // With no topic there is no page, and the table is not shown.
  }

  for (size_t page = 0; page < plan.pages.size(); ++page) {
    assignAnchors(input, plan, page, &plan.topics, &plan.tables);
  }

  for (size_t i = 0; i < input.tables.size(); ++i) {
    plan.tableByNumber.emplace_back(input.tables[i].number, i);
  }
  // Equal numbers sort by index, so unique keeps the table that came first in the input: of (16,
  // 3) and (16, 7) the first stays.
  std::sort(plan.tableByNumber.begin(), plan.tableByNumber.end());
  plan.tableByNumber.erase(
      std::unique(plan.tableByNumber.begin(), plan.tableByNumber.end(),
                  [](const auto& a, const auto& b) { return a.first == b.first; }),
      plan.tableByNumber.end());
  return plan;
}

}  // namespace veldix
