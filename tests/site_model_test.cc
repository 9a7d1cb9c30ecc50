/*
 * Exercises the site planner on small hand-built inputs and checks which page, part and anchor
 * each topic and table gets. A test fills topics and tables first, then calls addParts, which
 * works out the parts from the topics' offsets, and then planSite. Results are matched by
 * position: plan.topics[i] and plan.tables[i] answer for the same index of the input, and pages,
 * parts and categories name topics and tables by those indices too. No list text is read, so
 * offsets are plain numbers chosen to fall inside or on the edges of parts.
 */
#include "site/site_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veldix {
namespace {

// Title, category and line count keep their defaults; a test that depends on one sets it itself.
SiteTopic topic(uint8_t intNo, std::string selector, int64_t offset) {
  SiteTopic t;
  t.intNo = intNo;
  t.selector = std::move(selector);
  t.offset = offset;
  return t;
}

TEST(SelectorAnchor, LettersAndDigitsJoinedByHyphens) {
  // A run of other characters becomes one hyphen and leaves none at either end: in a<"b"> the two
  // characters before b give a single hyphen and the two after it vanish. Bytes outside ASCII
  // count as separators, so a selector made only of them gives an empty anchor.
  const std::pair<const char*, const char*> cases[] = {
      {"21/44/01", "21-44-01"},
      {"10 SI=4F52", "10-SI-4F52"},
      {"1A/B0 DX=5452", "1A-B0-DX-5452"},
      {"2F", "2F"},
      {"//x//", "x"},
      {"a<\"b\">", "a-b"},
      {"", ""},
      {"\xC4\xB3", ""},
  };
  for (const auto& [selector, anchor] : cases) {
    EXPECT_EQ(selectorAnchor(selector), anchor) << "selector: " << selector;
  }
  EXPECT_EQ(interruptPageName(0x2F), "int-2F.html");
  EXPECT_EQ(interruptPageName(0x00), "int-00.html");
}

TEST(PlanSite, OnePagePerInterruptInNumberOrderTopicsInListOrder) {
  SiteInput input;
  // The higher interrupt comes first and the two alternate, so pages in list order or topics
  // grouped wrongly would both show. Interrupt 10 owns indices 1 and 3, interrupt 21 owns 0 and 2.
  input.topics = {topic(0x21, "21/4C", 100), topic(0x10, "10/00", 200),
                  topic(0x21, "21/09", 300), topic(0x10, "10/0F", 400)};
  SitePlan plan = planSite(input);
  ASSERT_EQ(plan.pages.size(), 2u);
  EXPECT_EQ(plan.pages[0].file, "int-10.html");
  EXPECT_EQ(plan.pages[0].topics, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(plan.pages[1].file, "int-21.html");
  EXPECT_EQ(plan.pages[1].topics, (std::vector<size_t>{0, 2}));
  // The page is an index into plan.pages, not an interrupt number.
  EXPECT_EQ(plan.topics[0].page, 1u);
  EXPECT_EQ(plan.topics[1].page, 0u);
}

SiteTopic titled(uint8_t intNo, std::string selector, int64_t offset, std::string title) {
  SiteTopic t = topic(intNo, std::move(selector), offset);
  t.title = std::move(title);
  return t;
}

// The parts of a list whose topics are all there is after `front` bytes of
// front matter: each topic's part runs up to the next one's.
void addParts(SiteInput* input, int64_t end) {
  // Sorts indices rather than the topics, so a part's topic number still refers to the caller's
  // order.
  std::vector<size_t> order(input->topics.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return input->topics[a].offset < input->topics[b].offset;
  });
  SitePart front;
  // Without topics, the front matter takes the whole list up to `end`.
  front.end = order.empty() ? end : input->topics[order[0]].offset;
  // Replaces any parts already there. Afterwards parts[0] is the front matter and parts[k + 1] the
  // k-th topic by offset, so extra parts must be inserted after this call.
  input->parts = {front};
  for (size_t k = 0; k < order.size(); ++k) {
    SitePart part;
    part.kind = SitePart::Kind::kTopic;
    part.topic = order[k];
    part.start = input->topics[order[k]].offset;
    part.end = k + 1 < order.size() ? input->topics[order[k + 1]].offset : end;
    input->parts.push_back(part);
  }
}

SiteTable table(uint32_t number, int64_t offset, uint32_t lines) {
  SiteTable t;
  t.number = number;
  t.offset = offset;
  t.lineCount = lines;
  return t;
}

std::vector<std::string> anchorsOf(const SiteInput& input) {
  SitePlan plan = planSite(input);
  std::vector<std::string> anchors;
  for (const TopicPlace& place : plan.topics) anchors.push_back(place.anchor);
  return anchors;
}

TEST(PlanSite, RepeatedSelectorsAreToldApartByTheirTitles) {
  SiteInput input;
  input.topics = {titled(0x21, "21/44/01", 10, "INT 21 - A"),
                  titled(0x21, "21/44/01", 20, "INT 21 - B"),
                  titled(0x21, "21/44", 30, "INT 21 - C"),
                  // Equal titles too: an ordinal after the title's part.
                  titled(0x21, "21/44/01", 40, "INT 21 - A"), titled(0x21, "", 50, "x"),
                  // The same selector on another page is not a repeat.
                  titled(0x2F, "21/44/01", 60, "INT 2F - A")};
  // Offset 15 falls in the first topic's part, which runs from 10 to 20.
  input.tables = {table(16, 15, 3)};
  addParts(&input, 100);
  SitePlan plan = planSite(input);
  std::vector<std::string> anchors = anchorsOf(input);
  ASSERT_EQ(anchors.size(), 6u);
  EXPECT_EQ(anchors[0].substr(0, 9), "21-44-01-");
  // Nine characters of selector and hyphen, then eight that come from the title.
  EXPECT_EQ(anchors[0].size(), 17u);
  EXPECT_EQ(anchors[1].substr(0, 9), "21-44-01-");
  EXPECT_NE(anchors[0], anchors[1]);
  EXPECT_EQ(anchors[2], "21-44");
  EXPECT_EQ(anchors[3], anchors[0] + "-2");
  // An empty selector has no anchor text of its own, so a fixed word stands in.
  EXPECT_EQ(anchors[4], "topic");
  EXPECT_EQ(anchors[5], "21-44-01");
  // The selector's own anchor still lands, on the first of them.
  EXPECT_EQ(plan.topics[0].alias, "21-44-01");
  // Only one topic may carry the alias, or the id would repeat on the page.
  EXPECT_EQ(plan.topics[1].alias, "");
  EXPECT_EQ(plan.tables[0].anchor, "t0016");
  EXPECT_EQ(plan.tables[0].aliases, (std::vector<std::string>{"t00016"}));
}

TEST(PlanSite, AnchorsStayWhenTheListGainsATopicOfTheSameSelector) {
  auto build = [](bool withNew) {
    SiteInput input;
    // Placed first, the new topic shifts the others by one: after[1] to after[3] match before[0]
    // to before[2], and after[4] is the QUIT topic.
    if (withNew) input.topics.push_back(titled(0x21, "21/44/01", 5, "INT 21 - NEW"));
    input.topics.push_back(titled(0x21, "21/44/01", 10, "INT 21 - A"));
    input.topics.push_back(titled(0x21, "21/44/01", 20, "INT 21 - B"));
    input.topics.push_back(titled(0x21, "21/44/01", 30, "INT 21 - A"));
    input.topics.push_back(titled(0x21, "21/4C", 40, "INT 21 - QUIT"));
    if (withNew) input.topics.push_back(titled(0x21, "21/4C", 35, "INT 21 - QUIT EARLY"));
    addParts(&input, 100);
    return anchorsOf(input);
  };
  std::vector<std::string> before = build(false);
  std::vector<std::string> after = build(true);
  ASSERT_EQ(after.size(), before.size() + 2);
  // The repeated selector's topics keep theirs; the one that was alone
  // gets its title's, and its old anchor is the alias of the first.
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.begin() + 4),
            std::vector<std::string>(before.begin(), before.begin() + 3));
  EXPECT_EQ(before[3], "21-4C");
  EXPECT_EQ(after[4].substr(0, 6), "21-4C-");
}

TEST(PlanSite, TablesStandInThePartThatHoldsTheirFirstLine) {
  SiteInput input;
  // Records out of offset order must not change where a table goes.
  input.topics = {topic(0x10, "10/00", 100), topic(0x21, "21/30", 500),
                  topic(0x13, "13/00", 300)};
  // Sorted by offset, the parts are front matter 0 to 100, topic 0 to 300, topic 2 to 500 and
  // topic 1 to 1000. Ends are exclusive, so 299 belongs to topic 0 and 300 to topic 2.
  input.tables = {table(1, 40, 2),    // in the front matter
                  table(2, 100, 4),   // at the first line of a topic
                  table(3, 299, 2),   // the last byte before the next
                  table(4, 300, 2),   // the third record, by offset second
                  table(5, 900, 2),   // in the last
                  table(9, 9000, 2),  // past the list
                  table(1680, 120, 3)};
  addParts(&input, 1000);
  SitePlan plan = planSite(input);
  struct Expected {
    bool shown;
    std::optional<size_t> topic;
    std::string page;
    std::string anchor;
  };
  const Expected expected[] = {{true, std::nullopt, "index.html", "t0001"},
                               {true, 0, "int-10.html", "t0002"},
                               {true, 0, "int-10.html", "t0003"},
                               {true, 2, "int-13.html", "t0004"},
                               {true, 1, "int-21.html", "t0005"},
                               {false, std::nullopt, "", ""},
                               {true, 0, "int-10.html", "t1680"}};
  for (size_t i = 0; i < input.tables.size(); ++i) {
    SCOPED_TRACE("table " + std::to_string(input.tables[i].number));
    EXPECT_EQ(plan.tables[i].shown, expected[i].shown);
    EXPECT_EQ(plan.tables[i].topic, expected[i].topic);
    EXPECT_EQ(plan.tables[i].file, expected[i].page);
    EXPECT_EQ(plan.tables[i].anchor, expected[i].anchor);
  }
  // A part's tables come by offset.
  EXPECT_EQ(plan.parts[1].tables, (std::vector<size_t>{1, 6, 2}));
  EXPECT_EQ(plan.parts[0].tables, (std::vector<size_t>{0}));
  // The argument is a table's number and the result its index. Number 6 is absent although index 6
  // exists, so mixing up the two would fail the next check.
  EXPECT_EQ(plan.findTable(1680), std::optional<size_t>(6));
  EXPECT_EQ(plan.findTable(6), std::nullopt);
}

TEST(PlanSite, ASecondTableOfOneNumberKeepsTheFirstForLinks) {
  SiteInput input;
  input.topics = {topic(0x21, "21/30", 0)};
  input.tables = {table(7, 10, 2), table(7, 20, 2), table(12345, 30, 2)};
  // The digits as the list spells them; the anchor keeps all five.
  input.tables[2].digits = "12345";
  addParts(&input, 100);
  SitePlan plan = planSite(input);
  EXPECT_EQ(plan.tables[0].anchor, "t0007");
  // The second table still needs an id of its own, so it gets an ordinal, while lookups by number
  // stay with the first.
  EXPECT_EQ(plan.tables[1].anchor, "t0007-2");
  EXPECT_EQ(plan.tables[2].anchor, "t12345");
  EXPECT_EQ(plan.findTable(7), std::optional<size_t>(0));
}

TEST(PlanSite, CategoriesAndSectionsHavePagesOfTheirOwn) {
  SiteInput input;
  input.topics = {topic(0x21, "21/30", 10), topic(0x10, "10/00", 20),
                  topic(0x21, "21/31", 40)};
  input.topics[0].category = 'D';
  input.topics[1].category = '*';
  input.topics[2].category = 'D';
  addParts(&input, 60);
  SitePart section;
  section.kind = SitePart::Kind::kSection;
  section.start = 30;
  section.end = 40;
  // Before this the parts are front matter, topic 0, topic 1 (20 to 40) and topic 2. The section
  // goes in at index 3 and topic 1 is cut to end at 30, so the parts still meet without
  // overlapping; topic 2 moves to index 4.
  input.parts.insert(input.parts.begin() + 3, section);
  input.parts[2].end = 30;
  SitePlan plan = planSite(input);
  ASSERT_EQ(plan.categories.size(), 2u);
  // Categories come in byte order, '*' (2A) before 'D' (44), and a character unfit for a file name
  // is written as x and its hex code.
  EXPECT_EQ(plan.categories[0].file, "cat-x2A.html");
  EXPECT_EQ(plan.categories[1].file, "cat-D.html");
  EXPECT_EQ(plan.categories[1].topics, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(plan.parts[0].file, "index.html");
  EXPECT_EQ(plan.parts[3].file, "sections.html");
  EXPECT_EQ(plan.parts[3].anchor, "section-1");
  EXPECT_EQ(plan.topics[2].part, 4u);
}

}  // namespace
}  // namespace veldix
