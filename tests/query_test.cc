// Selectors in the list's notations, table numbers, and which topics fit a
// question, in which order.
#include "reader/query.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/show_support.h"

namespace veldix {
namespace {

// The cases the site's script runs too (tests/search_cases_test.py): both
// parsers read the notation alike.
TEST(QueryTest, SharedSelectorCases) {
  // The absolute source path lets the test run from whatever working directory; a file that does
  // not open ends the test here.
  std::ifstream in(std::string(VELDIX_SOURCE_DIR) + "/tests/search/selector_cases.tsv");
  ASSERT_TRUE(in) << "tests/search/selector_cases.tsv";
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    // Blank rows and # rows carry no case. The others are a query, a tab and the expected text,
    // split at the first tab.
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string query = line.substr(0, tab);
    std::string expected = line.substr(tab + 1);
    Selector selector;
    std::string problem;
    // The query goes in as one word, spaces included, so the parser has to split it itself. A
    // refusal counts as plain "error" in the comparison; its wording appears only in the failure
    // output.
    std::string got = parseSelector({query}, &selector, &problem)
                          ? describeSelector(selector)
                          : "error";
    EXPECT_EQ(got, expected) << query << ": " << problem;
    ++cases;
  }
  // With no rows the loop would check nothing and still pass, so at least one case must have run.
  EXPECT_GT(cases, 0);
}

// Parses the words and writes the selector back in its one standard spelling. A refusal comes back
// as "error: " and the reason, so that one string comparison serves accepted and refused input
// alike.
std::string canonical(const std::vector<std::string>& words) {
  Selector selector;
  std::string problem;
  if (!parseSelector(words, &selector, &problem)) return "error: " + problem;
  return selectorText(selector);
}

// Every form the list and its readers write for one function.
TEST(QueryTest, EveryNotationOfOneFunction) {
  // Each inner list is the words of one question, and a word may itself hold spaces. AX=4401 gives
  // AH 44 and AL 01, the same two values that 21/44/01 and the undivided 214401 give.
  const std::vector<std::vector<std::string>> forms = {
      {"21/44/01"},
      {"21h/44h/01h"},
      {"21H/44H/01H"},
      {"0x21/0x44/0x01"},
      {"21/44h/1"},
      {"214401"},
      {"214401h"},
      {"0x214401"},
      {"INT 21/AX=4401h"},
      {"INT 21/AX=4401"},
      {"int 21h/ax=4401h"},
      {"INT", "21/AX=4401h"},
      {"INT", "21h", "AX=4401h"},
      {"21", "AX=4401"},
      {"AX=4401", "21"},
      {"21/AX=4401h"},
      {"21", "AH=44", "AL=01"},
      {"21/44", "AL=01"},
      {"21/44/AL=01h"},
      {"2144", "AL=1"},
      {"21 44/01"},  // two words: "21", then "44/01" is a second selector
      {"21", "AX=0x4401"},
      {"21/44/01", "AH=44"},  // the same value twice is no conflict
  };
  for (const auto& words : forms) {
    std::string label = ::testing::PrintToString(words);
    // The one row that must be refused, kept here to show that a space does not stand in for a
    // slash.
    if (words.size() == 1 && words[0] == "21 44/01") {
      EXPECT_EQ(canonical(words), "error: give one selector, not 21 and 44/01") << label;
      continue;
    }
    EXPECT_EQ(canonical(words), "21/44/01") << label;
  }
}

TEST(QueryTest, OtherSelectorsAndTheirForms) {
  struct Case {
    std::vector<std::string> words;
    std::string canonical;
  };
  // Undivided digits are read in pairs, so "0021" is interrupt 00 with AH 21, while "5" alone is
  // padded to 05. BH=12 and BL=34 join into BX=1234, but AX is written as its halves. AH and AL
  // use slashes only behind an interrupt, and AL only behind AH: "10 AL=02" keeps the register
  // name.
  const Case cases[] = {
      {{"21"}, "21"},
      {{"0x21"}, "21"},
      {{"21h"}, "21"},
      {{"5"}, "05"},
      {{"2144"}, "21/44"},
      {{"0021"}, "00/21"},
      {{"002100"}, "00/21/00"},
      {{"10/4F/02", "BX=1234"}, "10/4F/02 BX=1234"},
      {{"10", "BH=12", "BL=34"}, "10 BX=1234"},
      {{"10", "BH=12"}, "10 BH=12"},
      {{"10", "AL=02"}, "10 AL=02"},
      {{"10", "SI=4F52", "DI=1"}, "10 SI=4F52 DI=0001"},
      {{"2F/11/00", "CX=1", "DX=FFFF"}, "2F/11/00 CX=0001 DX=FFFF"},
      {{"AX=4401"}, "AH=44 AL=01"},
      {{"SI=4f52"}, "SI=4F52"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical(c.words), c.canonical) << ::testing::PrintToString(c.words);
  }
}

TEST(QueryTest, RefusedSelectorsSayWhy) {
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  // Undivided digits come as one, two, four or six; three, five or seven are refused as an
  // interrupt number. Two values conflict only where they differ: BX=1234 sets BL to 34, so BL=35
  // is refused, and 214401 with AX=4402 agrees on AH but not on AL. The escape byte in the last
  // row comes back as an arrow glyph, so that the message cannot steer a terminal.
  const Case cases[] = {
      {{"121"}, "an interrupt number is 00-FF: 121"},
      {{"021"}, "an interrupt number is 00-FF: 021"},
      {{"21440"}, "an interrupt number is 00-FF: 21440"},
      {{"2144011"}, "an interrupt number is 00-FF: 2144011"},
      {{"2G"}, "not a hexadecimal interrupt number: 2G"},
      {{"0x"}, "not a hexadecimal interrupt number: 0x"},
      {{"21/"}, "not a hexadecimal AH value: 21/"},
      {{"/44"}, "not a hexadecimal interrupt number: /44"},
      {{"21/44/02/01"}, "a selector is INT[/AH[/AL]]: 21/44/02/01"},
      {{"2144/01"}, "a selector is INT[/AH[/AL]]: 2144/01"},
      {{"21/123"}, "AH is 00-FF: 21/123"},
      {{"21", "22"}, "give one selector, not 21 and 22"},
      {{"21", "AH"}, "give one selector, not 21 and AH"},
      {{"21", "AH="}, "not a hexadecimal value: AH="},
      {{"21", "AH=123"}, "AH is 00-FF: AH=123"},
      {{"21", "SI=12345"}, "SI is 0000-FFFF: SI=12345"},
      {{"21", "AX=12345"}, "AX is 0000-FFFF: AX=12345"},
      {{"21", "BX=zz"}, "not a hexadecimal value: BX=zz"},
      {{"21", "EX=1"},
       "not a register (AH AL BH BL CH CL DH DL AX BX CX DX SI DI): EX=1"},
      {{"21/44", "AH=45"}, "two values for AH"},
      {{"21", "BX=1234", "BL=35"}, "two values for BL"},
      {{"214401", "AX=4402"}, "two values for AL"},
      {{"INT"}, "INT needs an interrupt number"},
      {{"INT", "INT", "21"}, "INT goes once, before the interrupt number"},
      {{""}, "give an interrupt number (00-FF) or REG=VALUE"},
      {{"21", "\x1B[2J=1"},
       "not a register (AH AL BH BL CH CL DH DL AX BX CX DX SI DI): "
       "\xE2\x86\x90[2J=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical(c.words), "error: " + c.problem)
        << ::testing::PrintToString(c.words);
  }
}

TEST(QueryTest, TableNumbers) {
  struct Case {
    std::string text;
    int64_t number;  // 0: refused
    std::string problem;
  };
  // Leading zeros and one # do not change the number. Nine digits are still read, past 65535 too,
  // while ten are refused by length.
  const Case cases[] = {
      {"16", 16, ""},
      {"0016", 16, ""},
      {"#0016", 16, ""},
      {"01680", 1680, ""},
      {"65535", 65535, ""},
      {"999999999", 999999999, ""},
      {"0", 0, "tables are numbered from 1"},
      {"#", 0, "not a decimal table number: #"},
      {"-1", 0, "not a decimal table number: -1"},
      {"16h", 0, "not a decimal table number: 16h"},
      {"1234567890", 0, "not a decimal table number: 1234567890"},
  };
  for (const Case& c : cases) {
    int64_t number = 0;
    std::string problem;
    bool ok = parseTableNumber(c.text, &number, &problem);
    // 0 can mark a refusal in the table because 0 is itself no valid table number.
    EXPECT_EQ(ok, c.number != 0) << c.text;
    if (ok) {
      EXPECT_EQ(number, c.number) << c.text;
    }
    if (!ok) {
      EXPECT_EQ(problem, c.problem) << c.text;
    }
  }
}

TEST(QueryTest, ReferencesAsTheListWritesThem) {
  Reference reference;
  std::string problem;
  ASSERT_TRUE(parseReference("#0123", &reference, &problem)) << problem;
  EXPECT_TRUE(reference.isTable);
  EXPECT_EQ(reference.table, 123);
  // The same Reference is used again after a table number, so parsing has to clear isTable and not
  // just set it.
  ASSERT_TRUE(parseReference("INT 2F/AX=1234h", &reference, &problem)) << problem;
  EXPECT_FALSE(reference.isTable);
  EXPECT_EQ(selectorText(reference.selector), "2F/12/34");
  ASSERT_TRUE(parseReference("AX=4B00h", &reference, &problem)) << problem;
  // Registers without an interrupt are a valid reference, which anyInterrupt records; the text
  // then starts at AH.
  EXPECT_TRUE(reference.selector.anyInterrupt);
  EXPECT_EQ(describeSelector(reference.selector), "AH=4B AL=00");
  EXPECT_FALSE(parseReference("#x", &reference, &problem));
}

TEST(QueryTest, RegistersCountAsTheSeparatorNamesThem) {
  struct Case {
    uint16_t mask;
    int count;
  };
  // AH and AL count one each, but BH and BL together count once, as BX. So AH, AL, BH and BL make
  // 3, not 4, and a lone half such as BH still counts 1.
  const Case cases[] = {
      {0, 0},
      {kMaskAH, 1},
      {kMaskAH | kMaskAL, 2},
      {kMaskBH, 1},
      {kMaskBH | kMaskBL, 1},  // BX
      {kMaskAH | kMaskAL | kMaskBH | kMaskBL, 3},
      {kMaskCH | kMaskDL, 2},
      {kMaskSI, 1},
      {kMaskSI | kMaskDI, 2},
      {0x00FF | kMaskSI | kMaskDI, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(namedRegisters(c.mask), c.count) << c.mask;
}

// Lookups as users write them: the exact topic first.
TEST(QueryTest, RankingPutsTheExactTopicFirst) {
  struct Case {
    std::vector<std::string> topics;  // in list order
    std::vector<std::string> query;
    std::vector<std::string> shown;  // best first
  };
  // A topic that leaves out part of the question, or names more than it, stays in the result
  // behind the exact one. For 16/18/9E the order is the exact topic, the one that adds BX, the
  // wider 16/18, then the one that differs by naming DX.
  const Case cases[] = {
      {{"21/59 BX=0000", "21/44/01", "21", "21/44"},
       {"21", "AL=01"},
       {"21/44/01", "21", "21/44", "21/59 BX=0000"}},
      {{"10 SI=4F52", "10/4F/00", "10/4F"},
       {"10/4F/00"},
       {"10/4F/00", "10/4F", "10 SI=4F52"}},
      {{"16/18", "16 DX=1234", "16/18/9E", "16/18/9E BX=0001"},
       {"16/18/9e"},
       {"16/18/9E", "16/18/9E BX=0001", "16/18", "16 DX=1234"}},
      // A half of a pair is not the pair.
      {{"10 BH=12", "10 BX=1234"}, {"10 BX=1234"}, {"10 BX=1234", "10 BH=12"}},
      {{"10 BX=1234", "10 BH=12"}, {"10 BH=12"}, {"10 BH=12", "10 BX=1234"}},
      // Equal ranks keep the list's order.
      {{"21/30", "21/31", "21"}, {"21"}, {"21", "21/30", "21/31"}},
  };
  for (const Case& c : cases) {
    std::vector<TopicEntry> topics;
    // The position in this vector is the list order, which decides between topics of equal rank.
    for (const std::string& t : c.topics) topics.push_back(topicFor(t));
    Selector query;
    std::string problem;
    ASSERT_TRUE(parseSelector(c.query, &query, &problem)) << problem;
    std::vector<std::string> shown;
    // rankTopics returns indexes into topics, best first, so each is turned back into selector
    // text to compare with the table. The whole sequence is compared, so a dropped or an extra
    // topic fails as well as a wrong order.
    for (size_t i : rankTopics(topics, query, false)) {
      shown.push_back(selectorText(selectorOf(topics[i])));
    }
    EXPECT_EQ(shown, c.shown) << ::testing::PrintToString(c.query);
  }
}

}  // namespace
}  // namespace veldix
