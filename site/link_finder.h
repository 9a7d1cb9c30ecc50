// The links of the list's text, line by line: the references found in a
// line (reader/references.h) and where each goes, a topic or a table, or
// nowhere (then it stays text). The site's pages and its back-links both
// take their links from here, so that the links are the same both ways.
//
// A line comes a piece at a time and is never held whole: a line longer
// than kWindow bytes is cut where an item may start (after a blank, or a
// comma on a SeeAlso line), and each part is handled as it comes.
#ifndef VELDIX_SITE_LINK_FINDER_H_
#define VELDIX_SITE_LINK_FINDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/references.h"
#include "site/site_model.h"

namespace veldix {

struct TextLink {
  enum class Kind : uint8_t { kTopic, kTable };
  Kind kind = Kind::kTopic;
  size_t index = 0;  // into SiteInput::topics or SiteInput::tables
};

class LinkFinder {
 public:
  static constexpr size_t kWindow = 64 * 1024;

  LinkFinder(const SiteInput& input, const SitePlan& plan) : input_(input), plan_(plan) {}

  // A run of lines that references do not carry across: a part, a table.
  void startRun() { state_ = ReferenceState(); }

  // Takes a piece of a line of topic `topic` (whose interrupt a reference
  // without one means; none outside topics) and calls
  // emit(std::string_view text, const TextLink* link) for what can be
  // given out so far, in order: plain text with a null link, or the text
  // of a reference with where it goes.
  template <typename Emit>
  void feed(std::string_view piece, bool endsLine, std::optional<size_t> topic,
            Emit&& emit) {
    if (pending_.empty() && endsLine) {
      handle(piece, topic, emit);
      state_.continued = false;
      return;
    }
    pending_.append(piece);
    if (endsLine) {
      handle(pending_, topic, emit);
      pending_.clear();
      state_.continued = false;
      return;
    }
    if (pending_.size() < kWindow) return;
    size_t cut = cutPoint();
    handle(std::string_view(pending_).substr(0, cut), topic, emit);
    pending_.erase(0, cut);
    state_.continued = true;
  }

 private:
  template <typename Emit>
  void handle(std::string_view text, std::optional<size_t> topic, Emit& emit) {
    findReferencesInPiece(text, &state_, &spans_);
    size_t at = 0;
    for (const ReferenceSpan& span : spans_) {
      TextLink link;
      if (!resolve(span.ref, topic, &link)) continue;
      if (span.begin > at) emit(text.substr(at, span.begin - at), nullptr);
      emit(text.substr(span.begin, span.end - span.begin), &link);
      at = span.end;
    }
    if (at < text.size()) emit(text.substr(at), nullptr);
  }

  bool resolve(const TextReference& ref, std::optional<size_t> topic,
               TextLink* link) const;
  size_t cutPoint() const;

  const SiteInput& input_;
  const SitePlan& plan_;
  ReferenceState state_;
  std::string pending_;
  std::vector<ReferenceSpan> spans_;
};

}  // namespace veldix

#endif  // VELDIX_SITE_LINK_FINDER_H_
