#include "site/site_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace veldix {
namespace {

bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "t0016" (width 4), "t00016" (width 5).
std::string tableSpelling(uint32_t number, size_t width) {
  std::string digits = std::to_string(number);
  std::string out = "t";
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
  return out;
}

std::string numbered(const char* format, uint32_t number) {
  char text[24];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// "t01335" in the digits the list writes, else four at least.
std::string tableAnchor(const SiteTable& table) {
  bool digitsOnly = !table.digits.empty() && table.digits.size() <= 9 &&
                    std::all_of(table.digits.begin(), table.digits.end(),
                                [](char c) { return c >= '0' && c <= '9'; });
  return digitsOnly ? "t" + table.digits : tableSpelling(table.number, 4);
}

// A short name of a title, from its bytes alone: FNV-1a, trailing blanks
// left out.
std::string titleHash(std::string_view title) {
  while (!title.empty() && (title.back() == ' ' || title.back() == '\t'))
    title.remove_suffix(1);
  uint32_t hash = 2166136261u;
  for (char c : title) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int k = 7; k >= 0; --k, hash >>= 4)
    out[static_cast<size_t>(k)] = kDigits[hash & 0xF];
  return out;
}

// Names in one flat table, each with a value: the bytes kept in large
// blocks and the slots probed in a row, so that a page of thousands of
// anchors costs no allocation a name.
template <typename Value>
class NameTable {
 public:
  // The value of `name`, made (zero) the first time; good until the next
  // call.
  Value& operator[](std::string_view name) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t at = find(name);
    if (slots_[at].name.data() == nullptr) {
      slots_[at].name = keep(name);
      ++count_;
    }
    return slots_[at].value;
  }

  const Value* get(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[find(name)];
    return slot.name.data() == nullptr ? nullptr : &slot.value;
  }

 private:
  struct Slot {
    std::string_view name;  // null data: free
    Value value{};
  };
  static constexpr size_t kBlock = 64 * 1024;

  static size_t hashOf(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash ^ (hash >> 29));
  }

  size_t find(std::string_view name) const {
    size_t mask = slots_.size() - 1;
    for (size_t at = hashOf(name) & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.name.data() == nullptr || slot.name == name) return at;
    }
  }

  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    for (Slot& slot : old) {
      if (slot.name.data() != nullptr) slots_[find(slot.name)] = std::move(slot);
    }
  }

  std::string_view keep(std::string_view name) {
    if (blocks_.empty() || used_ + name.size() + 1 > blockSize_) {
      // Blocks double up to kBlock: a page of few anchors takes little.
      blockSize_ = std::max(std::min(kBlock, std::max<size_t>(1024, blockSize_ * 2)),
                            name.size() + 1);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, name.data(), name.size());
    used_ += name.size() + 1;  // never empty: a kept name has a non-null start
    return std::string_view(at, name.size());
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0;
  size_t used_ = 0;
};

// The anchors of one page: tables first (they keep the list's digits),
// then topics in list order. A name already taken gets "-2", "-3", ...
class PageAnchors {
 public:
  std::string take(const std::string& wanted) {
    // The ordinal to try next for this name (0: the name itself), so that
    // many equal names cost one try each.
    int n = names_[wanted].nextOrdinal;
    if (n == 0) {
      names_[wanted].nextOrdinal = 2;
      Name& name = names_[wanted];
      if (!name.taken) {
        name.taken = true;
        return wanted;
      }
      n = 2;
    }
    std::string name;
    for (;; ++n) {
      name = wanted;
      name += '-';
      name += std::to_string(n);
      Name& entry = names_[name];
      if (!entry.taken) {
        entry.taken = true;
        names_[wanted].nextOrdinal = n + 1;
        return name;
      }
    }
  }
  bool has(const std::string& name) const {
    const Name* entry = names_.get(name);
    return entry && entry->taken;
  }
  void reserve(const std::string& name) { names_[name].taken = true; }

 private:
  struct Name {
    bool taken = false;
    int nextOrdinal = 0;
  };
  NameTable<Name> names_;
};

void assignTopicAnchors(const SiteInput& input, const std::vector<size_t>& pageTopics,
                        PageAnchors* anchors, std::vector<TopicPlace>* places) {
  // Each selector's anchor once, with how many topics of the page have it
  // and whether its first has been given the plain name as an alias.
  struct Base {
    uint32_t id = 0;  // 1 + its index in `bases`
  };
  struct BaseInfo {
    std::string name;
    int uses = 0;
    bool aliased = false;
  };
  NameTable<Base> ids;
  std::vector<BaseInfo> bases;
  std::vector<uint32_t> baseOf(pageTopics.size());
  for (size_t k = 0; k < pageTopics.size(); ++k) {
    std::string base = selectorAnchor(input.topics[pageTopics[k]].selector);
    if (base.empty()) base = "topic";
    Base& id = ids[base];
    if (id.id == 0) {
      bases.push_back(BaseInfo{std::move(base), 0, false});
      id.id = static_cast<uint32_t>(bases.size());
    }
    baseOf[k] = id.id - 1;
    ++bases[baseOf[k]].uses;
  }
  // Plain names first, so that a repeated selector's hashed name cannot
  // take one.
  for (size_t k = 0; k < pageTopics.size(); ++k) {
    if (bases[baseOf[k]].uses == 1)
      (*places)[pageTopics[k]].anchor = anchors->take(bases[baseOf[k]].name);
  }
  std::string name;
  for (size_t k = 0; k < pageTopics.size(); ++k) {
    BaseInfo& info = bases[baseOf[k]];
    if (info.uses == 1) continue;
    TopicPlace& place = (*places)[pageTopics[k]];
    name = info.name;
    name += '-';
    name += titleHash(input.topics[pageTopics[k]].title);
    place.anchor = anchors->take(name);
    if (!info.aliased) {
      info.aliased = true;
      if (!anchors->has(info.name)) {
        place.alias = info.name;
        anchors->reserve(info.name);
      }
    }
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

std::string categoryAnchor(char category) {
  auto byte = static_cast<uint8_t>(category);
  if (category == 0) return "cat-none";
  if (isAlphanumeric(category)) return std::string("cat-") + category;
  return numbered("cat-x%02X", byte);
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
  plan.parts.resize(input.parts.size());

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
  std::map<uint8_t, std::vector<size_t>> byCategory;
  for (size_t i = 0; i < topics.size(); ++i)
    byCategory[static_cast<uint8_t>(topics[i].category)].push_back(i);
  for (auto& [category, list] : byCategory) {
    CategoryPage page;
    page.category = static_cast<char>(category);
    page.file = categoryAnchor(page.category) + ".html";
    page.topics = std::move(list);
    plan.categories.push_back(std::move(page));
  }

  size_t sections = 0;
  for (size_t p = 0; p < input.parts.size(); ++p) {
    const SitePart& part = input.parts[p];
    switch (part.kind) {
      case SitePart::Kind::kFront:
        plan.parts[p].file = "index.html";
        break;
      case SitePart::Kind::kTopic:
        plan.parts[p].file = plan.pages[plan.topics[part.topic].page].file;
        plan.topics[part.topic].part = p;
        break;
      case SitePart::Kind::kSection:
        plan.parts[p].file = kSectionsPage;
        plan.parts[p].anchor = "section-" + std::to_string(++sections);
        break;
    }
  }

  // A table stands in the part whose lines hold its first line.
  std::vector<size_t> partOrder;
  for (size_t p = 0; p < input.parts.size(); ++p) {
    if (input.parts[p].end > input.parts[p].start) partOrder.push_back(p);
  }
  std::stable_sort(partOrder.begin(), partOrder.end(), [&](size_t a, size_t b) {
    return input.parts[a].start < input.parts[b].start;
  });
  std::vector<size_t> tableOrder(input.tables.size());
  for (size_t i = 0; i < tableOrder.size(); ++i) tableOrder[i] = i;
  std::stable_sort(tableOrder.begin(), tableOrder.end(), [&](size_t a, size_t b) {
    return input.tables[a].offset < input.tables[b].offset;
  });
  for (size_t i : tableOrder) {
    int64_t offset = input.tables[i].offset;
    auto after = std::upper_bound(
        partOrder.begin(), partOrder.end(), offset,
        [&](int64_t value, size_t p) { return value < input.parts[p].start; });
    if (after == partOrder.begin()) continue;
    size_t p = *(after - 1);
    if (offset >= input.parts[p].end) continue;
    TablePlace& place = plan.tables[i];
    place.shown = true;
    place.part = p;
    place.file = plan.parts[p].file;
    if (input.parts[p].kind == SitePart::Kind::kTopic) place.topic = input.parts[p].topic;
    plan.parts[p].tables.push_back(i);
  }

  // Anchors, page by page: tables first, in number order.
  std::unordered_map<std::string_view, PageAnchors> anchors;
  std::vector<size_t> byNumber(input.tables.size());
  for (size_t i = 0; i < byNumber.size(); ++i) byNumber[i] = i;
  std::stable_sort(byNumber.begin(), byNumber.end(), [&](size_t a, size_t b) {
    return input.tables[a].number < input.tables[b].number;
  });
  for (size_t i : byNumber) {
    TablePlace& place = plan.tables[i];
    if (!place.shown) continue;
    PageAnchors& page = anchors[place.file];
    place.anchor = page.take(tableAnchor(input.tables[i]));
    for (size_t width : {4, 5}) {
      std::string other = tableSpelling(input.tables[i].number, width);
      if (other != place.anchor && !page.has(other)) {
        page.reserve(other);
        place.aliases.push_back(other);
      }
    }
  }
  // A page's names are let go once its topics have theirs: no page holds
  // anchors of another.
  for (const SitePage& page : plan.pages) {
    assignTopicAnchors(input, page.topics, &anchors[page.file], &plan.topics);
    anchors.erase(page.file);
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
