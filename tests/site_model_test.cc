#include "site/site_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veldix {
namespace {

SiteTopic topic(uint8_t intNo, std::string selector, int64_t offset) {
  SiteTopic t;
  t.intNo = intNo;
  t.selector = std::move(selector);
  t.offset = offset;
  return t;
}

TEST(SelectorAnchor, LettersAndDigitsJoinedByHyphens) {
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
  input.topics = {topic(0x21, "21/4C", 100), topic(0x10, "10/00", 200),
                  topic(0x21, "21/09", 300), topic(0x10, "10/0F", 400)};
  SitePlan plan = planSite(input);
  ASSERT_EQ(plan.pages.size(), 2u);
  EXPECT_EQ(plan.pages[0].file, "int-10.html");
  EXPECT_EQ(plan.pages[0].topics, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(plan.pages[1].file, "int-21.html");
  EXPECT_EQ(plan.pages[1].topics, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(plan.topics[0].page, 1u);
  EXPECT_EQ(plan.topics[1].page, 0u);
}

TEST(PlanSite, RepeatedSelectorsGetOrdinalsAndEveryAnchorIsUnique) {
  SiteInput input;
  input.topics = {topic(0x21, "21/44/01", 10), topic(0x21, "21/44/01", 20),
                  topic(0x21, "21/44", 30), topic(0x21, "21/44", 40),
                  // Its own anchor is the ordinal form of the one before.
                  topic(0x21, "21/44/2", 50), topic(0x21, "21/44/01", 60),
                  topic(0x21, "", 70), topic(0x21, "", 80),
                  // The same selector on another page is not a repeat.
                  topic(0x2F, "21/44/01", 90)};
  input.tables = {{16, 15, 3}};
  SitePlan plan = planSite(input);
  std::vector<std::string> anchors;
  for (const TopicPlace& place : plan.topics) anchors.push_back(place.anchor);
  EXPECT_EQ(anchors, (std::vector<std::string>{"21-44-01", "21-44-01-2", "21-44",
                                               "21-44-3", "21-44-2", "21-44-01-3",
                                               "topic", "topic-2", "21-44-01"}));
  EXPECT_EQ(plan.tables[0].anchor, "t0016");
}

TEST(PlanSite, TablesStandInTheTopicWhoseOffsetIsTheGreatestNotAbove) {
  SiteInput input;
  // Records out of offset order must not change where a table goes.
  input.topics = {topic(0x10, "10/00", 100), topic(0x21, "21/30", 500),
                  topic(0x13, "13/00", 300)};
  input.tables = {{1, 40, 2},    // before every topic
                  {2, 100, 4},   // at the first line of a topic
                  {3, 299, 2},   // the last byte before the next
                  {4, 300, 2},   // the third record, by offset second
                  {5, 9000, 2},  // after the last
                  {1680, 120, 3}};
  SitePlan plan = planSite(input);
  struct Expected {
    std::optional<size_t> topic;
    std::string page;
    std::string anchor;
  };
  const Expected expected[] = {{std::nullopt, "int-10.html", "t0001"},
                               {0, "int-10.html", "t0002"},
                               {0, "int-10.html", "t0003"},
                               {2, "int-13.html", "t0004"},
                               {1, "int-21.html", "t0005"},
                               {0, "int-10.html", "t1680"}};
  for (size_t i = 0; i < input.tables.size(); ++i) {
    SCOPED_TRACE("table " + std::to_string(input.tables[i].number));
    EXPECT_TRUE(plan.tables[i].shown);
    EXPECT_EQ(plan.tables[i].topic, expected[i].topic);
    EXPECT_EQ(plan.pages[plan.tables[i].page].file, expected[i].page);
    EXPECT_EQ(plan.tables[i].anchor, expected[i].anchor);
  }
  // A topic's tables come by offset.
  EXPECT_EQ(plan.topics[0].tables, (std::vector<size_t>{1, 5, 2}));
  EXPECT_EQ(plan.pages[0].leadingTables, (std::vector<size_t>{0}));
  EXPECT_EQ(plan.findTable(1680), std::optional<size_t>(5));
  EXPECT_EQ(plan.findTable(6), std::nullopt);
}

TEST(PlanSite, TablesWithoutAnyTopicAreNotShown) {
  SiteInput input;
  input.tables = {{1, 0, 3}};
  SitePlan plan = planSite(input);
  EXPECT_TRUE(plan.pages.empty());
  EXPECT_FALSE(plan.tables[0].shown);
}

TEST(PlanSite, ASecondTableOfOneNumberKeepsTheFirstForLinks) {
  SiteInput input;
  input.topics = {topic(0x21, "21/30", 0)};
  input.tables = {{7, 10, 2}, {7, 20, 2}, {12345, 30, 2}};
  SitePlan plan = planSite(input);
  EXPECT_EQ(plan.tables[0].anchor, "t0007");
  EXPECT_EQ(plan.tables[1].anchor, "t0007-2");
  EXPECT_EQ(plan.tables[2].anchor, "t12345");
  EXPECT_EQ(plan.findTable(7), std::optional<size_t>(0));
}

}  // namespace
}  // namespace veldix
