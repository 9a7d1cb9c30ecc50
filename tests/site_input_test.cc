#include "site/site_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/query.h"
#include "reader/references.h"
#include "site/site.h"
#include "site/site_dir.h"
#include "tests/fake_platform.h"
#include "tests/show_support.h"

namespace veldix {
namespace {

struct Catalogue {
  std::vector<TopicEntry> topics;
  std::vector<std::string> titles;
  Catalogue() {
    const std::pair<const char*, const char*> kTopics[] = {
        {"21", "INT 21 - DOS FUNCTION CALLS"},                  // 0
        {"21/4B", "INT 21 - DOS 2+ - EXEC"},                    // 1
        {"21/4B/00", "INT 21 - DOS 2+ - LOAD AND EXECUTE"},     // 2
        {"21/4B/01", "INT 21 - DOS 2+ - LOAD PROGRAM"},         // 3
        {"21/4B/05", "INT 21 - DOS 5+ - SET EXECUTION STATE"},  // 4
        {"2F/12/34", "INT 2F - SOMETHING"},                     // 5
        {"10 SI=4F52", "INT 10 - A TSR - INSTALLATION CHECK"},  // 6
        {"2F/AB", "INT 2F - FIRST PROGRAM"},                    // 7
        {"2F/AB", "INT 2F - SECOND PROGRAM"},                   // 8
        {"2F/AB/00 BX=1234", "INT 2F - SECOND PROGRAM - BX"},   // 9
        {"2F AL=05", "INT 2F - ANY AH, AL=05"},                 // 10
    };
    for (const auto& [selector, title] : kTopics) {
      topics.push_back(topicFor(selector));
      titles.push_back(title);
    }
  }
};

// The reference as a "SeeAlso:" line in topic `from` gives it.
TextReference referenceIn(const std::string& text) {
  ReferenceState state;
  std::vector<ReferenceSpan> spans;
  findReferences("SeeAlso: " + text, &state, &spans);
  EXPECT_EQ(spans.size(), 1u) << text;
  return spans.empty() ? TextReference() : spans[0].ref;
}

constexpr int kText = -1;  // stays plain text

TEST(TopicResolver, LinksTheTopicLookupsRankFirst) {
  Catalogue all;
  TopicResolver resolver(&all.topics,
                         [&](size_t i) { return std::string_view(all.titles[i]); });
  struct Case {
    const char* reference;
    size_t from;
    int expected;
  };
  const Case cases[] = {
      {"AH=4Bh", 0, 1},
      {"AX=4B00h", 1, 2},
      {"INT 21/AX=4B05h", 5, 4},
      // A value no topic names: the topic of its AH.
      {"AX=4B03h", 0, 1},
      // AL alone takes the AH of the topic it stands in.
      {"AL=01h", 2, 3},
      {"AL=05h", 3, 4},
      // Where that topic names no AH, every topic of the interrupt.
      {"AL=01h", 0, 3},
      {"INT 2F/AX=1234h", 0, 5},
      // An interrupt alone: its topic that names the fewest registers.
      {"INT 2F", 0, 7},
      {"INT 21", 5, 0},
      // A quoted name narrows by title, in any case; when no title holds
      // it, the registers decide.
      {"INT 2F/AH=ABh\"SECOND\"", 0, 8},
      {"INT 2F/AH=ABh\"second program\"", 0, 8},
      {"INT 2F/AH=ABh\"NOWHERE\"", 0, 7},
      {"INT 2F/AX=AB00h/BX=1234h", 0, 9},
      // A topic without AH, found by its AL.
      {"INT 2F/AX=CC05h", 0, 10},
      {"INT 2F/AX=CC06h", 0, kText},
      // A name held only by a topic that names none of the registers
      // asked leaves the choice to the registers.
      {"INT 2F/AX=AB06h\"ANY AH\"", 0, 7},
      // Nothing names the registers asked: no link, rather than one to a
      // topic about something else.
      {"AH=06h", 6, kText},
      {"INT 2F/AX=5500h", 0, kText},
      {"INT 22", 0, kText},
      {"INT 10/AH=4Bh", 0, kText},
  };
  for (const Case& c : cases) {
    std::optional<size_t> got = resolver.resolve(referenceIn(c.reference), c.from);
    int shown = got ? static_cast<int>(*got) : kText;
    EXPECT_EQ(shown, c.expected) << c.reference << " in topic " << c.from;
  }
  EXPECT_FALSE(resolver.resolve(referenceIn("AH=4Bh"), all.topics.size()));
}

TEST(TopicResolver, AgreesWithTheLookupOfTheSameWords) {
  // What veldix-show INT 21/AX=4B00h shows first is where the link goes.
  Catalogue all;
  TopicResolver resolver(&all.topics,
                         [&](size_t i) { return std::string_view(all.titles[i]); });
  const char* const kReferences[] = {
      "INT 2F/AX=CC05h", "INT 2F/AX=AB05h", "INT 2F/AX=AB05h/BX=1234h", "INT 21/AH=4Bh",
      "INT 21/AX=4B00h", "INT 21/AX=4B01h", "INT 21/AX=4BFFh",          "INT 2F/AX=1234h",
      "INT 2F/AH=ABh",   "INT 2F/AX=AB00h", "INT 2F/AX=AB00h/BX=1234h", "INT 10/SI=4F52h",
      "INT 2F",          "INT 21",
  };
  for (const char* text : kReferences) {
    Selector query;
    std::string problem;
    ASSERT_TRUE(parseSelector({text}, &query, &problem)) << problem;
    std::vector<size_t> ranked = rankTopics(all.topics, query, false);
    ASSERT_FALSE(ranked.empty()) << text;
    EXPECT_EQ(resolver.resolve(referenceIn(text), 0), ranked.front()) << text;
  }
}

}  // namespace
}  // namespace veldix

namespace veldix {
namespace {

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Paths under `dir/` on the fake.
std::vector<std::string> filesUnder(const FakePlatform& platform,
                                    const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& [path, file] : platform.files) {
    if (path.rfind(dir + "/", 0) == 0) out.push_back(path);
  }
  return out;
}

TEST(HtmlRun, WritesTheSiteOfTheListAndItsIndex) {
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  ShowResult r = showOn(platform, {"-l", "INTERRUP.LST", "--html", "site"});
  EXPECT_EQ(r.status, kShowOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const std::string& page = platform.files["site/int-21.html"].data;
  EXPECT_TRUE(holds(page, "id=\"21-44-02\"")) << page;
  EXPECT_TRUE(holds(page, "INT 21 - IOCTL - READ FROM CONTROL CHANNEL"));
  EXPECT_TRUE(holds(platform.files["site/index.html"].data, "21/44/00"));
  EXPECT_TRUE(platform.pathExists("site/" + std::string(kSiteMarker)));
  // Written again over its own earlier site.
  r = showOn(platform, {"--html=site"});
  EXPECT_EQ(r.status, kShowOk) << r.err;
}

TEST(HtmlRun, RefusesAFolderThatHoldsOtherFiles) {
  struct Case {
    const char* dir;
    const char* shown;
  };
  const Case cases[] = {{"site", "site"}, {"s\x1B[2Jx", "s\xE2\x86\x90[2Jx"}};
  for (const Case& c : cases) {
    FakePlatform platform;
    addListAndIndex(platform, sampleList());
    std::string dir = c.dir;
    platform.addFile(dir + "/notes.txt", "mine");
    ShowResult r = showOn(platform, {"--html", dir});
    EXPECT_EQ(r.status, kShowFailed) << dir;
    EXPECT_TRUE(holds(r.err, std::string("veldix-show: ") + c.shown)) << r.err;
    EXPECT_TRUE(safeForTerminal(r.err)) << r.err;
    EXPECT_EQ(filesUnder(platform, dir), std::vector<std::string>{dir + "/notes.txt"});
    EXPECT_EQ(platform.files[dir + "/notes.txt"].data, "mine");
  }
}

TEST(HtmlRun, AnIndexThatDoesNotFitWritesNothing) {
  ListMaker m = sampleList();
  m.topics[2].offset += 3;  // inside its separator's line
  FakePlatform platform;
  addListAndIndex(platform, m);
  ShowResult r = showOn(platform, {"--html", "site"});
  EXPECT_EQ(r.status, kShowFailed);
  EXPECT_TRUE(holds(r.err, "run veldix to rebuild it")) << r.err;
  EXPECT_FALSE(platform.pathExists("site"));
  EXPECT_TRUE(platform.temporaryFiles().empty());

  FakePlatform noIndex;
  noIndex.addFile("INTERRUP.LST", m.text);
  r = showOn(noIndex, {"--html", "site"});
  EXPECT_EQ(r.status, kShowFailed);
  EXPECT_TRUE(holds(r.err, "cannot find index")) << r.err;
  EXPECT_FALSE(noIndex.pathExists("site"));
}

// A topic out of place is named before any table out of place, and the
// message is the listings' own, whichever record comes first in the list.
TEST(HtmlRun, ATopicOutOfPlaceIsNamedBeforeATable) {
  struct Case {
    std::vector<size_t> movedTables;  // indexes into the sample's tables
    size_t movedTopic;
  };
  const Case cases[] = {{{}, 2}, {{0}, 2}, {{0, 1}, 1}, {{1}, 0}};
  for (const Case& c : cases) {
    ListMaker m = sampleList();
    ASSERT_EQ(m.tables.size(), 2u);
    for (size_t k : c.movedTables) m.tables[k].offset += 3;
    m.topics[c.movedTopic].offset += 3;
    FakePlatform platform;
    addListAndIndex(platform, m);
    ShowResult site = showOn(platform, {"--html", "site"});
    ShowResult listing = showOn(platform, {"--topics"});
    EXPECT_EQ(site.status, kShowFailed);
    EXPECT_EQ(site.err, listing.err);
    EXPECT_TRUE(holds(site.err, "topic " + std::to_string(c.movedTopic + 1) + " ("))
        << site.err;
    EXPECT_TRUE(holds(site.err,
                      ", not at the start of a line after a separator line; "
                      "run veldix to rebuild it\n"))
        << site.err;
    EXPECT_FALSE(platform.pathExists("site"));
    EXPECT_TRUE(platform.temporaryFiles().empty());
  }
}

// A table must start a line; of several that do not, the first record is
// named, whichever topic's text each stands in.
TEST(HtmlRun, ATableInsideALineWritesNothing) {
  struct Case {
    std::vector<size_t> moved;  // indexes into the sample's tables
    size_t named;
  };
  const Case cases[] = {{{0}, 0}, {{1}, 1}, {{1, 0}, 0}};
  for (const Case& c : cases) {
    ListMaker m = sampleList();
    ASSERT_EQ(m.tables.size(), 2u);
    for (size_t k : c.moved) m.tables[k].offset += 3;
    FakePlatform platform;
    addListAndIndex(platform, m);
    ShowResult r = showOn(platform, {"--html", "site"});
    EXPECT_EQ(r.status, kShowFailed);
    const TableEntry& named = m.tables[c.named];
    EXPECT_TRUE(
        holds(r.err, "table " + std::to_string(named.number) + " starts at offset " +
                         std::to_string(named.offset) +
                         ", not at the start of a line; run veldix to rebuild it\n"))
        << r.err;
    EXPECT_FALSE(platform.pathExists("site"));
    EXPECT_TRUE(platform.temporaryFiles().empty());
  }
}

TEST(HtmlRun, AStaleIndexIsWrittenWithAWarning) {
  // The list changed after the index was written.
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  platform.files["INTERRUP.IDX"].modifiedNanos = 1000;
  platform.files["INTERRUP.LST"].modifiedNanos = 2000;
  ShowResult r = showOn(platform, {"--html", "site"});
  EXPECT_EQ(r.status, kShowOk) << r.err;
  EXPECT_TRUE(holds(r.err, "was changed after index")) << r.err;

  // A topic that counts more lines than it has: the site stops at the next
  // separator rather than repeat the next topic's text, and says so.
  ListMaker m = sampleList();
  m.topics[2].lineCount += 2;
  FakePlatform longer;
  addListAndIndex(longer, m);
  r = showOn(longer, {"--html", "site"});
  EXPECT_EQ(r.status, kShowOk) << r.err;
  EXPECT_TRUE(holds(r.err,
                    "veldix-show: warning: index INTERRUP.IDX does not fit list "
                    "INTERRUP.LST: topic 3"))
      << r.err;
  EXPECT_TRUE(holds(r.err,
                    "not end where the next separator starts; run veldix to "
                    "rebuild it\n"))
      << r.err;
  const std::string& page = longer.files["site/int-21.html"].data;
  size_t first = page.find("INT 21 - IOCTL - GET DEVICE INFORMATION");
  ASSERT_NE(first, std::string::npos);
  // Once in its heading and once as its text, not again in topic 3's.
  size_t count = 0;
  for (size_t at = first; at != std::string::npos;
       at = page.find("INT 21 - IOCTL - GET DEVICE INFORMATION", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << page;
}

}  // namespace
}  // namespace veldix
