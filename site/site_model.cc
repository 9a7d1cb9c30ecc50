#include "site/site_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

namespace veldix {
namespace {

bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string tableAnchor(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "t%04u", number);
  return text;
}

// "21-44-01", then "21-44-01-2", "21-44-01-3" for the repeats, skipping any
// name that another topic or table of the page has. Tables keep their plain
// name, so that "#0016" finds t0016.
void assignAnchors(const SiteInput& input, const SitePlan& plan, size_t page,
                   const std::vector<size_t>& pageTables, std::vector<TopicPlace>* topics,
                   std::vector<TablePlace>* tables) {
  const std::vector<size_t>& pageTopics = plan.pages[page].topics;
  // Every plain name with its owner: tables first, then topics in list
  // order, so that a stable sort leaves the one that keeps it first.
  struct Name {
    std::string text;
    bool table;
    size_t index;
  };
  std::vector<Name> names;
  names.reserve(pageTables.size() + pageTopics.size());
  for (size_t i : pageTables)
    names.push_back({tableAnchor(input.tables[i].number), true, i});
  for (size_t t : pageTopics) {
    std::string base = selectorAnchor(input.topics[t].selector);
    names.push_back({base.empty() ? "topic" : std::move(base), false, t});
  }
  for (const Name& name : names) {
    (name.table ? (*tables)[name.index].anchor : (*topics)[name.index].anchor) =
        name.text;
  }
  std::vector<size_t> order(names.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return names[a].text < names[b].text; });
  std::vector<size_t> repeats;  // positions in `names`, so in the order above
  for (size_t k = 1; k < order.size(); ++k) {
    if (names[order[k]].text == names[order[k - 1]].text) repeats.push_back(order[k]);
  }
  if (repeats.empty()) return;
  std::sort(repeats.begin(), repeats.end());
  // A name is taken when it is one of the plain names (found in `order`)
  // or given to an earlier repeat.
  auto isPlainName = [&](const std::string& text) {
    auto at = std::lower_bound(
        order.begin(), order.end(), text,
        [&](size_t k, const std::string& value) { return names[k].text < value; });
    return at != order.end() && names[*at].text == text;
  };
  std::set<std::string> given;
  for (size_t k : repeats) {
    const Name& name = names[k];
    std::string anchor;
    for (int n = 2;; ++n) {
      anchor = name.text + "-" + std::to_string(n);
      if (!isPlainName(anchor) && given.insert(anchor).second) break;
    }
    (name.table ? (*tables)[name.index].anchor : (*topics)[name.index].anchor) = anchor;
  }
}

}  // namespace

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

  std::array<bool, 256> hasTopics{};
  for (const SiteTopic& topic : topics) hasTopics[topic.intNo] = true;
  std::array<size_t, 256> pageOf{};
  for (int intNo = 0; intNo < 256; ++intNo) {
    if (!hasTopics[intNo]) continue;
    pageOf[intNo] = plan.pages.size();
    SitePage p;
    p.intNo = static_cast<uint8_t>(intNo);
    p.file = interruptPageName(p.intNo);
    plan.pages.push_back(std::move(p));
  }
  for (size_t i = 0; i < topics.size(); ++i) {
    size_t page = pageOf[topics[i].intNo];
    plan.topics[i].page = page;
    plan.pages[page].topics.push_back(i);
  }

  // A table stands in the topic whose offset is the greatest not above its
  // own; records are in list order, but a sort keeps this true for any.
  std::vector<int64_t> offsets(topics.size());
  for (size_t i = 0; i < topics.size(); ++i) offsets[i] = topics[i].offset;
  std::vector<size_t> byOffset(topics.size());
  for (size_t i = 0; i < byOffset.size(); ++i) byOffset[i] = i;
  if (!std::is_sorted(offsets.begin(), offsets.end())) {
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  }
  std::vector<size_t> tableOrder(input.tables.size());
  for (size_t i = 0; i < tableOrder.size(); ++i) tableOrder[i] = i;
  std::stable_sort(tableOrder.begin(), tableOrder.end(), [&](size_t a, size_t b) {
    return input.tables[a].offset < input.tables[b].offset;
  });
  for (size_t i : tableOrder) {
    int64_t offset = input.tables[i].offset;
    auto after =
        std::upper_bound(byOffset.begin(), byOffset.end(), offset,
                         [&](int64_t value, size_t t) { return value < offsets[t]; });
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

  std::vector<std::vector<size_t>> tablesOfPage(plan.pages.size());
  for (size_t i = 0; i < plan.tables.size(); ++i) {
    if (plan.tables[i].shown) tablesOfPage[plan.tables[i].page].push_back(i);
  }
  for (size_t page = 0; page < plan.pages.size(); ++page) {
    assignAnchors(input, plan, page, tablesOfPage[page], &plan.topics, &plan.tables);
  }

  for (size_t i = 0; i < input.tables.size(); ++i) {
    plan.tableByNumber.emplace_back(input.tables[i].number, i);
  }
  std::sort(plan.tableByNumber.begin(), plan.tableByNumber.end());
  plan.tableByNumber.erase(
      std::unique(plan.tableByNumber.begin(), plan.tableByNumber.end(),
                  [](const auto& a, const auto& b) { return a.first == b.first; }),
      plan.tableByNumber.end());
  return plan;
}

}  // namespace veldix
