#include "site/topic_resolver.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "index/registers.h"
#include "reader/list_text.h"
#include "reader/listing.h"
#include "reader/query.h"
#include "text/display.h"

namespace veldix {
namespace {

using Keyed = std::vector<std::pair<uint32_t, uint32_t>>;

uint32_t functionKey(uint8_t intNo, uint8_t ah) { return uint32_t{intNo} << 8 | ah; }

// The topics filed under `key`, in list order.
template <typename Fn>
void forEachUnder(const Keyed& keyed, uint32_t key, Fn fn) {
  auto at =
      std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(key, uint32_t{0}));
  for (; at != keyed.end() && at->first == key; ++at) fn(at->second);
}

}  // namespace

TopicResolver::TopicResolver(const std::vector<TopicEntry>* topics, TitleOf titleOf)
    : topics_(topics), titleOf_(std::move(titleOf)) {
  // Topics that name the same registers with the same values rank alike
  // but for their place: one group each, its members in list order.
  std::unordered_map<std::string, uint32_t> groupOf;
  std::string signature;
  for (size_t i = 0; i < topics->size(); ++i) {
    const TopicEntry& t = (*topics)[i];
    RegisterValues named = registersOf(t);
    signature.assign(1, static_cast<char>(t.intNo));
    signature.append(reinterpret_cast<const char*>(&named.mask), sizeof named.mask);
    signature.append(reinterpret_cast<const char*>(named.regs.data()), named.regs.size());
    signature.append(reinterpret_cast<const char*>(&named.si), sizeof named.si);
    signature.append(reinterpret_cast<const char*>(&named.di), sizeof named.di);
    auto [at, added] = groupOf.emplace(signature, static_cast<uint32_t>(groups_.size()));
    if (added) groups_.push_back(Group{});
    groups_[at->second].members.push_back(static_cast<uint32_t>(i));
    if (!added) continue;
    uint32_t group = at->second;
    byInterrupt_.emplace_back(t.intNo, group);
    if (named.mask & kMaskAH) {
      byFunction_.emplace_back(functionKey(t.intNo, named.regs[kAH]), group);
    } else {
      withoutAh_.emplace_back(t.intNo, group);
      if (named.mask & kMaskAL)
        withoutAhByAl_.emplace_back(functionKey(t.intNo, named.regs[kAL]), group);
    }
  }
  for (Keyed* keyed : {&byInterrupt_, &byFunction_, &withoutAh_, &withoutAhByAl_})
    std::sort(keyed->begin(), keyed->end());
}

std::optional<size_t> TopicResolver::resolve(const TextReference& ref,
                                             size_t from) const {
  const std::vector<TopicEntry>& topics = *topics_;
  if (from >= topics.size()) return std::nullopt;
  Selector query = ref.selector;
  RegisterValues& asked = query.registers;
  if (query.anyInterrupt) {
    query.anyInterrupt = false;
    query.intNo = topics[from].intNo;
    RegisterValues here = registersOf(topics[from]);
    if ((asked.mask & kMaskAL) && !(asked.mask & kMaskAH) && (here.mask & kMaskAH)) {
      asked.mask |= kMaskAH;
      asked.regs[kAH] = here.regs[kAH];
    }
  }
  // A reference without a name, filled in, is one key of 128 bits; a name
  // is rare enough to be ranked each time.
  if (!ref.name.empty()) return rankFirst(query, ref.name);
  uint64_t regs = 0;
  for (int r = 0; r < kByteRegisters; ++r) regs |= uint64_t{asked.regs[r]} << (8 * r);
  CacheEntry probe;
  probe.high = uint64_t{1} << 63 | uint64_t{query.intNo} << 48 |
               uint64_t{asked.mask} << 32 | uint64_t{asked.si} << 16 | asked.di;
  probe.low = regs;
  if (cache_.empty()) cache_.resize(kCacheEntries);
  size_t slot = static_cast<size_t>((probe.high * 0x9E3779B97F4A7C15ull) ^
                                    (probe.low * 0xC2B2AE3D27D4EB4Full)) &
                (kCacheEntries - 1);
  for (size_t tries = 0; tries < kCacheEntries;
       ++tries, slot = (slot + 1) & (kCacheEntries - 1)) {
    CacheEntry& entry = cache_[slot];
    if (entry.high == 0) {
      // Bounded: past half full, the table starts again empty.
      if (++cached_ > kCacheEntries / 2) {
        std::fill(cache_.begin(), cache_.end(), CacheEntry{});
        cached_ = 1;
      }
      std::optional<size_t> found = rankFirst(query, ref.name);
      CacheEntry& fresh = cache_[slot];
      fresh = probe;
      fresh.topic = found ? static_cast<uint32_t>(*found) : kNoTopic;
      return found;
    }
    if (entry.high == probe.high && entry.low == probe.low) {
      if (entry.topic == kNoTopic) return std::nullopt;
      return entry.topic;
    }
  }
  return rankFirst(query, ref.name);
}

std::optional<size_t> TopicResolver::rankFirst(const Selector& query,
                                               const std::string& rawName) const {
  const std::vector<TopicEntry>& topics = *topics_;
  const RegisterValues& asked = query.registers;
  std::string name;
  if (!rawName.empty()) appendListText(&name, rawName);

  std::optional<TopicRank> best;
  std::optional<TopicRank> bestNamed;
  TopicRank rank;
  auto consider = [&](uint32_t g) {
    const Group& group = groups_[g];
    uint32_t first = group.members.front();
    if (!rankTopic(topics[first], first, query, false, &rank)) return;
    if (!best || ranksBefore(rank, *best)) best = rank;
    // A title that holds the name narrows among the topics that could be
    // linked at all: those that name a register asked, if any was.
    bool linkable = asked.mask == 0 || rank.askedNamed > 0;
    if (name.empty() || !linkable) return;
    for (uint32_t i : group.members) {
      TopicRank member = rank;
      member.index = i;
      if (bestNamed && !ranksBefore(member, *bestNamed)) break;
      if (titleHolds(titleOf_(i), name)) {
        bestNamed = member;
        break;
      }
    }
  };
  if (asked.mask & kMaskAH) {
    forEachUnder(byFunction_, functionKey(query.intNo, asked.regs[kAH]), consider);
    // A topic without AH ranks before one with it only by naming more of
    // the other registers asked; one that names none of them could only
    // be a link nowhere. And once a topic names all of them, none can.
    bool settled = best && best->askedNamed == namedRegisters(asked.mask) && name.empty();
    if (!settled && (asked.mask & ~(kMaskAH | kMaskAL))) {
      forEachUnder(withoutAh_, query.intNo, consider);
    } else if (!settled && (asked.mask & kMaskAL)) {
      forEachUnder(withoutAhByAl_, functionKey(query.intNo, asked.regs[kAL]), consider);
    }
  } else {
    forEachUnder(byInterrupt_, query.intNo, consider);
  }
  std::optional<TopicRank> chosen = bestNamed ? bestNamed : best;
  if (!chosen) return std::nullopt;
  if (asked.mask != 0 && chosen->askedNamed == 0) return std::nullopt;
  return chosen->index;
}

}  // namespace veldix
