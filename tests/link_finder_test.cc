// The links of a line, whole or in pieces: a line longer than the finder's
// window is handled as it comes, and every reference in it is still a link.
#include "site/link_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldix {
namespace {

struct Fixture {
  SiteInput input;
  SitePlan plan;
  Fixture() {
    SiteTopic topic;
    topic.selector = "21/44";
    topic.intNo = 0x21;
    topic.offset = 100;
    input.topics.push_back(topic);
    SiteTable table;
    table.number = 1;
    table.offset = 150;
    input.tables.push_back(table);
    SitePart front;
    front.end = 90;
    SitePart part;
    part.kind = SitePart::Kind::kTopic;
    part.start = 90;
    part.end = 200;
    input.parts = {front, part};
    input.resolve = [](const TextReference& ref, size_t) -> std::optional<size_t> {
      if (ref.selector.registers.mask == kMaskAH &&
          ref.selector.registers.regs[kAH] == 0x44)
        return 0;
      return std::nullopt;
    };
    plan = planSite(input);
  }
};

struct Fed {
  size_t links = 0;
  size_t bytes = 0;            // given out, links and text
  size_t bytesBeforeLast = 0;  // given out before the line's last piece
  std::string text;            // all of it, to compare with the line
};

Fed feedInPieces(const Fixture& f, const std::string& line, size_t piece) {
  LinkFinder finder(f.input, f.plan);
  finder.startRun();
  Fed fed;
  auto emit = [&](std::string_view text, const TextLink* link) {
    if (link) ++fed.links;
    fed.bytes += text.size();
    fed.text.append(text);
  };
  for (size_t at = 0; at < line.size(); at += piece) {
    bool last = at + piece >= line.size();
    if (last) fed.bytesBeforeLast = fed.bytes;
    finder.feed(std::string_view(line).substr(at, piece), last, size_t{0}, emit);
  }
  return fed;
}

TEST(LinkFinder, ALongLineIsHandledAsItComesAndEveryReferenceIsALink) {
  Fixture f;
  const struct {
    std::string start;
    std::string item;
  } cases[] = {
      {"SeeAlso: ", "AH=44h,"},
      {"", "#0001 "},
      {"Note: see ", "AH=44h, "},
      {"", "INT 21/AH=44h "},
  };
  const size_t items = 3 * LinkFinder::kWindow / 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + c.item);
    std::string line = c.start;
    for (size_t k = 0; k < items; ++k) line += c.item;
    for (size_t piece : {size_t{4096}, size_t{65536}, size_t{100000}}) {
      Fed fed = feedInPieces(f, line, piece);
      EXPECT_EQ(fed.text, line);
      EXPECT_EQ(fed.links, items) << "pieces of " << piece;
      // What is held back is at most the window and a piece.
      EXPECT_GE(fed.bytesBeforeLast + LinkFinder::kWindow + piece, line.size());
    }
  }
}

TEST(LinkFinder, ReferencesWithoutAnInterruptNeedATopic) {
  Fixture f;
  LinkFinder finder(f.input, f.plan);
  size_t links = 0;
  auto count = [&](std::string_view, const TextLink* link) { links += link != nullptr; };
  finder.startRun();
  finder.feed("SeeAlso: AH=44h,INT 21/AH=44h,#0001", true, std::nullopt, count);
  EXPECT_EQ(links, 2u) << "only the ones that name their interrupt, and the table";
  links = 0;
  finder.startRun();
  finder.feed("SeeAlso: AH=44h,INT 21/AH=44h,#0001", true, size_t{0}, count);
  EXPECT_EQ(links, 3u);
}

}  // namespace
}  // namespace veldix
