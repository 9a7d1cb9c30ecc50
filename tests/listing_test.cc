// --topics, --tables and --search, as lines and as JSON.
#include "reader/listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/show_support.h"

namespace veldix {
namespace {

// Runs the reader on in-memory files and compares what --topics, --tables and --search print with
// fixed text, as lines and as JSON. sampleList gives a list with its records, addListAndIndex puts
// both on a FakePlatform, and showOn returns the status, output and error text of one run.
// kTopicLines is the listing of that sample in list order, and two tests share it, so a change to
// the sample has to be made here too. The titles line up two spaces after the widest selector, the
// 16 characters of 10/4F/02 BX=1234.
const char kTopicLines[] =
    "00                INT 00 - DIVIDE ERROR\n"
    "21                INT 21 - DOS - any function\n"
    "21/30             INT 21 - GET VERSION\n"
    "21/44/00          INT 21 - IOCTL - GET DEVICE INFORMATION\n"
    "21/44/02          INT 21 - IOCTL - READ FROM CONTROL CHANNEL\n"
    "21/44             INT 21 - IOCTL\n"
    "10/4F/02 BX=1234  INT 10 - VESA - SET MODE\n"
    "10 SI=4F52        INT 10 - SI CHECK\n"
    "2F DI=0001        INT 2F - DI CHECK\n";

TEST(ListingTest, TopicsShowSelectorAndTitle) {
  ListMaker m = sampleList();
  FakePlatform platform;
  addListAndIndex(platform, m);
  ShowResult topics = showOn(platform, {"--topics"});
  EXPECT_EQ(topics.status, 0) << topics.err;
  EXPECT_EQ(topics.out, kTopicLines);
  EXPECT_EQ(topics.err, "");
  ShowResult tables = showOn(platform, {"--tables"});
  EXPECT_EQ(tables.status, 0);
  // The listing gives the index's records, so filler record 2 has a row of its own with offset 0.
  // m.tables has no entry for it, which is why table 3 takes its offset from m.tables[1].
  EXPECT_EQ(tables.out, "TABLE 1  offset " + std::to_string(m.tables[0].offset) +
                            "  lines 3\n"
                            "TABLE 2  offset 0  lines 2  filler\n"
                            "TABLE 3  offset " +
                            std::to_string(m.tables[1].offset) + "  lines 2\n");
  ShowResult both = showOn(platform, {"--topics", "--tables"});
  EXPECT_EQ(both.out, topics.out + tables.out);
}

// Without the list the records still show, without titles, and the
// tables never need it.
TEST(ListingTest, WithoutTheList) {
  ListMaker m = sampleList();
  FakePlatform platform;
  platform.addFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
  ShowResult topics = showOn(platform, {"--topics"});
  EXPECT_EQ(topics.status, 0);
  // Nine characters reach into the third row: "00\n" and "21\n" take six, "21/" three. They show
  // that a row without its title ends right after the selector, with no padding.
  EXPECT_EQ(topics.out.substr(0, 9), "00\n21\n21/");
  EXPECT_NE(topics.err.find("veldix-show: warning: topics shown without their titles\n"),
            std::string::npos)
      << topics.err;
  ShowResult tables = showOn(platform, {"--tables"});
  EXPECT_EQ(tables.status, 0);
  EXPECT_EQ(tables.err, "");
}

// --topics --brief: each topic's selector alone, in list order, read from
// the index that a lookup reads; the list is not needed, nor opened.
TEST(ListingTest, BriefTopicsAreTheSelectorsAlone) {
  ListMaker m = sampleList();
  std::string selectors;
  for (const char* line = kTopicLines; *line != '\0';) {
    const char* end = strchr(line, '\n');
    std::string row(line, end);
    // The first double space ends the selector, because a selector holds single spaces at most:
    // "10 SI=4F52        INT 10 - SI CHECK" is cut to "10 SI=4F52".
    selectors += row.substr(0, row.find("  ")) + "\n";
    line = end + 1;
  }
  FakePlatform withList;
  addListAndIndex(withList, m);
  FakePlatform indexOnly;
  indexOnly.addFile("INTERRUP.IDX", indexBytes(m.topics, m.tables));
  FakePlatform elsewhere;  // the index beside the list that -l names
  // No list is added here, so -l serves only to say which folder the index is looked for in. The
  // run must still succeed without a warning.
  elsewhere.addDirectory("lists");
  elsewhere.addFile("lists/interrupt.idx", indexBytes(m.topics, m.tables));
  struct Case {
    FakePlatform* platform;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {&withList, {"--topics", "--brief"}},
      {&withList, {"--brief", "--topics", "-i", "INTERRUP.IDX"}},
      {&indexOnly, {"--topics", "--brief"}},
      {&elsewhere, {"--topics", "--brief", "-l", "lists/INTERRUP.LST"}},
  };
  for (const Case& c : cases) {
    ShowResult r = showOn(*c.platform, c.args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.out, selectors) << label;
    EXPECT_EQ(r.err, "") << label;
  }
  FakePlatform none;
  ShowResult missing = showOn(none, {"--topics", "--brief"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("index"), std::string::npos) << missing.err;
}

TEST(ListingTest, JsonRecords) {
  ListMaker m = sampleList();
  FakePlatform platform;
  addListAndIndex(platform, m);
  ShowResult json = showOn(platform, {"--topics", "--tables", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::string at4 = std::to_string(m.topics[4].offset);
  // Records are numbered from 1, so m.topics[4] is record 5. JSON gives numbers in decimal:
  // interrupt 21h is 33 and AH=44h is 68. The ",\n" after the brace is part of the text looked
  // for, as another record follows.
  EXPECT_NE(json.out.find(
                "{\"type\": \"topic\", \"record\": 5, \"selector\": \"21/44/02\", "
                "\"title\": \"INT 21 - IOCTL - READ FROM CONTROL CHANNEL\", \"int\": "
                "33, \"regMask\": 3, \"regs\": {\"AH\": 68, \"AL\": 2}, \"offset\": " +
                at4 + ", \"lines\": 6},\n"),
            std::string::npos)
      << json.out;
  EXPECT_NE(
      json.out.find("{\"type\": \"table\", \"table\": 2, \"offset\": 0, \"lines\": 2, "
                    "\"filler\": true}"),
      std::string::npos);
  // A reverse search from position 0 can match only at the start, so this tests how the output
  // begins.
  EXPECT_EQ(json.out.rfind("[\n", 0), 0u);
  EXPECT_TRUE(json.out.ends_with("}\n]\n"));
  FakePlatform empty;
  // Four zero bytes are read as an index without records. The array is then "[]" on one line, not
  // the opening line that records have.
  empty.addFile("INTERRUP.IDX", std::string(4, '\0'));
  empty.addFile("INTERRUP.LST", "Interrupt List\r\n");
  EXPECT_EQ(showOn(empty, {"--topics", "--tables", "--json"}).out, "[]\n");
}

TEST(ListingTest, JsonTitlesAreEscaped) {
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c)");
  m.topic("--------D-21--", 0x21);
  // The tab stands at column 13: 11 characters up to the space after the backslash, then one each
  // for the bytes 1B and 01. It fills to column 16 with three spaces, so columns count shown
  // characters, not the UTF-8 bytes or the JSON escapes.
  m.line("say \"hi\" \\ \x1B\x01\tend");
  m.closeTopic("--------!---");
  FakePlatform platform;
  addListAndIndex(platform, m);
  ShowResult json = showOn(platform, {"--topics", "--json"});
  EXPECT_NE(
      json.out.find("\"title\": \"say \\\"hi\\\" \\\\ \xE2\x86\x90\xE2\x98\xBA   end\""),
      std::string::npos)
      << json.out;
}

TEST(ListingTest, SearchFindsTitlesInAnyCase) {
  struct Case {
    std::string text;
    std::string out;  // in list order, the selector column as wide as needed
  };
  // The column fits the rows found, not the whole list: "check" finds selectors of 10 characters
  // at most, so titles start at column 12, while the full listing has them at 18.
  const Case cases[] = {
      {"ioctl",
       "21/44/00  INT 21 - IOCTL - GET DEVICE INFORMATION\n"
       "21/44/02  INT 21 - IOCTL - READ FROM CONTROL CHANNEL\n"
       "21/44     INT 21 - IOCTL\n"},
      {"IOCTL - G", "21/44/00  INT 21 - IOCTL - GET DEVICE INFORMATION\n"},
      {"int 10",
       "10/4F/02 BX=1234  INT 10 - VESA - SET MODE\n"
       "10 SI=4F52        INT 10 - SI CHECK\n"},
      {"check", "10 SI=4F52  INT 10 - SI CHECK\n2F DI=0001  INT 2F - DI CHECK\n"},
      {"nothing like it", ""},
  };
  FakePlatform platform;
  addListAndIndex(platform, sampleList());
  for (const Case& c : cases) {
    ShowResult r = showOn(platform, {"--search", c.text});
    // An empty expected output marks a search that finds nothing, which is a failure with status 1
    // and a message that repeats the text as typed.
    if (c.out.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "veldix-show: no topic title holds " + c.text + "\n");
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.text << r.err;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  ShowResult json = showOn(platform, {"--search=check", "--json"});
  EXPECT_EQ(json.status, 0);
  // The record number is the topic's place in the whole index, not among the matches: the first
  // match is record 8.
  EXPECT_EQ(
      json.out.rfind(
          "[\n{\"type\": \"topic\", \"record\": 8, \"selector\": \"10 SI=4F52\"", 0),
      0u)
      << json.out;
}

TEST(ListingTest, SearchFindsCodePage437Letters) {
  ListMaker m;
  m.line("Interrupt List");
  m.line("(c)");
  m.topic("--------D-21--", 0x21);
  m.line("INT 21 - R\x82SUM\x82 \x84");  // "RéSUMé ä" in code page 437
  m.closeTopic("--------!---");
  FakePlatform platform;
  addListAndIndex(platform, m);
  // The search text comes in UTF-8 and the title in code page 437, so a match needs both in one
  // form. The ASCII letters differ in case here, the accented ones do not.
  ShowResult r = showOn(platform, {"--search=r\xC3\xA9sum\xC3\xA9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "21  INT 21 - R\xC3\xA9SUM\xC3\xA9 \xC3\xA4\n");
  // Titles are matched as they are shown, with tabs expanded: the tab after A fills columns 1 to
  // 7, which makes seven spaces.
  EXPECT_TRUE(titleHolds("A\tB", "a       b"));
}

}  // namespace
}  // namespace veldix
