/*
 * Turns the links of the list's text around, so that for a topic or table one can ask what refers
 * to it. One pass feeds the lines of each part to a LinkFinder; its links are kept by byte place
 * for later use and also gathered as target and referrer pairs. The pairs are then sorted, freed
 * of duplicates and packed into one array with start offsets, which the lookup slices. Until
 * collect has run, lookups come back empty.
 */
#include "site/back_links.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "site/link_finder.h"

namespace veldix {
namespace {

// One number range holds all kinds: with 100 topics and 20 tables, topic 7 is 7, table 3 is 103
// and part 2 is 122.
struct Found {
  uint32_t target;    // a topic, or the topics' count plus a table
  uint32_t referrer;  // the same, then parts after the tables
  uint32_t order;     // where the referrer first referred, for list order
};

}  // namespace

bool BackLinks::collect(const SiteInput& input, const SitePlan& plan, std::string* err) {
  topics_ = input.topics.size();
  const uint32_t tables = static_cast<uint32_t>(input.tables.size());
  const uint32_t topics = static_cast<uint32_t>(topics_);
  std::vector<Found> found;
  LinkFinder finder(input, plan);
  uint32_t order = 0;
  links_.clear();
  partLinks_.assign(1, 0);
  bool recording = true;
  std::unordered_set<uint32_t> seen;  // targets of the referrer below
  uint32_t seenFor = UINT32_MAX;
  for (size_t p = 0; p < input.parts.size(); ++p) {
    const SitePart& part = input.parts[p];
    const PartPlace& place = plan.parts[p];
    bool isTopic = part.kind == SitePart::Kind::kTopic;
    std::optional<size_t> topic;
    int64_t textFrom = part.start;  // lines before this are no running text
    if (isTopic) {
      topic = part.topic;
      textFrom = input.topics[part.topic].offset + 1;
    } else if (part.kind == SitePart::Kind::kSection || !input.title.empty()) {
      textFrom = part.start + 1;  // the separator line, or the title in the heading
    }
    const uint32_t own = isTopic ? static_cast<uint32_t>(part.topic)
                                 : topics + tables + static_cast<uint32_t>(p);
    uint32_t referrer = own;
    size_t nextTable = 0;
    uint32_t tableLinesLeft = 0;
    int64_t lineAt = -1;
    int64_t at = 0;  // where the text given out next stands in the list
    finder.startRun();
    // Plain text must come through here too, since the summed sizes are what give each link its
    // place in the line.
    auto emit = [&](std::string_view text, const TextLink* link) {
      int64_t begin = at;
      at += static_cast<int64_t>(text.size());
      if (link == nullptr) return;
      if (recording) {
        // A link that does not fit the compact form ends the recording too.
        bool fits = link->index < RecordedLink::kTable &&
                    text.size() <= std::numeric_limits<uint32_t>::max();
        if (links_.size() < kRecordedLinks && fits) {
          uint32_t index = static_cast<uint32_t>(link->index);
          links_.push_back(RecordedLink{begin, static_cast<uint32_t>(text.size()),
                                        link->kind == TextLink::Kind::kTable
                                            ? index | RecordedLink::kTable
                                            : index});
        } else {
          // Never turned on again within a pass, so the recorded parts are an unbroken run from
          // part 0. Links already stored for the part that broke off lie past the last entry of
          // partLinks_ and belong to no part. Back-links are still gathered.
          recording = false;
        }
      }
      uint32_t target = link->kind == TextLink::Kind::kTopic
                            ? static_cast<uint32_t>(link->index)
                            : topics + static_cast<uint32_t>(link->index);
      if (target == referrer) return;
      // Each pair once per run of one referrer, so that a text that names
      // one target many times costs one entry.
      if (referrer != seenFor) {
        seen.clear();
        seenFor = referrer;
      }
      if (seen.insert(target).second) found.push_back(Found{target, referrer, order});
    };
    bool ok = input.fetchLines(
        part.start, part.end,
        [&](int64_t lineStart, std::string_view piece, bool endsLine) {
          // A long line may come in several pieces with the same start; the steps here run once
          // per line.
          if (lineStart != lineAt) {
            lineAt = lineStart;
            at = lineStart;
            ++order;
            // Counted down before looking for a new table, so one that starts right after another
            // takes over. With 3 lines, the count is 3 on the first, 1 on the third, and the
            // fourth goes back to the part's own number.
            if (tableLinesLeft > 0 && --tableLinesLeft == 0) {
              referrer = own;
              finder.startRun();
            }
            while (nextTable < place.tables.size() &&
                   input.tables[place.tables[nextTable]].offset < lineStart)
              ++nextTable;
            if (nextTable < place.tables.size() &&
                input.tables[place.tables[nextTable]].offset == lineStart) {
              const SiteTable& table = input.tables[place.tables[nextTable]];
              referrer = topics + static_cast<uint32_t>(place.tables[nextTable]);
              tableLinesLeft = table.lineCount;
              finder.startRun();
              ++nextTable;
            }
          }
          // Skipped only after the counting above, so that heading lines still advance the order
          // and the tables.
          if (lineStart < textFrom) return;
          finder.feed(piece, endsLine, topic, emit);
        },
        err);
    if (!ok) return false;
    if (recording) partLinks_.push_back(static_cast<uint32_t>(links_.size()));
  }
  // A topic's text that resumes after a table starts a fresh set, so a pair can be there twice.
  // This order puts its earliest line first, the one unique keeps.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.target != b.target       ? a.target < b.target
           : a.referrer != b.referrer ? a.referrer < b.referrer
                                      : a.order < b.order;
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) {
                            return a.target == b.target && a.referrer == b.referrer;
                          }),
              found.end());
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.target != b.target ? a.target < b.target : a.order < b.order;
  });
  starts_.assign(topics_ + tables + 1, 0);
  referrers_.clear();
  referrers_.reserve(found.size());
  for (const Found& f : found) {
    // Counted one slot up, so the running sum below turns counts into starts: counts 2, 0, 1 give
    // 0, 2, 2, 3, and target 2 owns the entry at 2.
    ++starts_[f.target + 1];
    Referrer r;
    if (f.referrer < topics) {
      r = Referrer{Referrer::Kind::kTopic, f.referrer};
    } else if (f.referrer < topics + tables) {
      r = Referrer{Referrer::Kind::kTable, f.referrer - topics};
    } else {
      r = Referrer{Referrer::Kind::kPart, f.referrer - topics - tables};
    }
    referrers_.push_back(r);
  }
  for (size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
  links_.shrink_to_fit();
  return true;
}

std::span<const Referrer> BackLinks::of(size_t target) const {
  if (target + 1 >= starts_.size()) return {};
  return std::span<const Referrer>(referrers_)
      .subspan(starts_[target], starts_[target + 1] - starts_[target]);
}

}  // namespace veldix
