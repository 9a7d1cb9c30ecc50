// --grep on the fake platform: against a plain model that reads the list
// line by line, on lists with every framing the compiler knows (runs of
// carriage returns, a last line without a line end, "!" parts, tables that
// overlap), and its words, messages and failures.
#include "reader/grep.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "reader/query.h"
#include "tests/show_support.h"
#include "text/ascii_case.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// The model: each answer as "LABEL@LINE", in list order.
std::vector<std::string> modelGrep(const ListMaker& m,
                                   const std::vector<std::string>& words) {
  struct Line {
    int64_t start;
    std::string text;
  };
  std::vector<Line> lines;
  const std::string& t = m.text;
  for (size_t pos = 0; pos < t.size();) {
    size_t cr = t.find('\r', pos);
    if (cr == std::string::npos) {
      lines.push_back({static_cast<int64_t>(pos), t.substr(pos)});
      break;
    }
    lines.push_back({static_cast<int64_t>(pos), t.substr(pos, cr - pos)});
    pos = cr + 2;
  }
  auto holds = [&](const std::string& line, const std::string& word) {
    std::string folded = line;
    foldAsciiInPlace(&folded);
    return folded.find(word) != std::string::npos;
  };
  struct Part {
    std::string label;
    int64_t start = 0;
    bool table = false;
    size_t first = 0, count = 0;  // lines, for a table
    std::vector<bool> found;
    int64_t line = 0;
  };
  std::vector<Part> parts;
  Part section;
  section.label = "(head)";
  section.found.assign(words.size(), false);
  size_t nextTopic = 0;
  auto take = [&](Part* part, size_t n) {
    bool any = false;
    for (size_t w = 0; w < words.size(); ++w) {
      if (holds(lines[n].text, words[w])) {
        part->found[w] = true;
        any = true;
      }
    }
    if (any && part->line == 0) part->line = static_cast<int64_t>(n) + 1;
  };
  auto done = [&](const Part& part) {
    for (bool f : part.found)
      if (!f) return;
    parts.push_back(part);
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string seen = lines[n].text;
    bool last = n + 1 == lines.size() && t.back() != '\r' &&
                lines[n].start + seen.size() == t.size();
    if (last && !seen.empty()) seen.pop_back();
    if (isSeparatorLine(seen)) {
      done(section);
      section = Part();
      section.found.assign(words.size(), false);
      section.start = lines[n].start;
      int64_t next =
          n + 1 < lines.size() ? lines[n + 1].start : static_cast<int64_t>(t.size()) + 1;
      if (opensTopic(seen) && nextTopic < m.topics.size() &&
          m.topics[nextTopic].offset == next) {
        section.label = selectorText(selectorOf(m.topics[nextTopic++]));
        section.start = next;
      } else {
        section.label = "!";
        take(&section, n);
      }
      continue;
    }
    take(&section, n);
  }
  done(section);
  std::map<int64_t, size_t> lineAt;
  for (size_t n = 0; n < lines.size(); ++n) lineAt[lines[n].start] = n;
  for (const TableEntry& table : m.tables) {
    if (lineAt.count(table.offset)) {
      size_t n = lineAt[table.offset];
      Part part;
      part.table = true;
      part.start = table.offset;
      part.found.assign(words.size(), false);
      char label[16];
      std::snprintf(label, sizeof label, "#%04d", table.number);
      part.label = label;
      for (size_t k = n; k < n + table.lineCount && k < lines.size(); ++k) take(&part, k);
      done(part);
    }
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.start != b.start ? a.start < b.start : !a.table && b.table;
  });
  std::vector<std::string> out;
  for (const Part& p : parts) out.push_back(p.label + "@" + std::to_string(p.line));
  return out;
}

// The answers of a run, as the model gives them.
std::vector<std::string> answersOf(const std::string& out) {
  std::vector<std::string> answers;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    std::string row = out.substr(pos, end - pos);
    pos = end + 1;
    // The first "  line N: " of the row gives the matching line's number.
    constexpr std::string_view kLine = "  line ";
    std::string number;
    for (size_t at = row.find(kLine); at != std::string::npos && number.empty();
         at = row.find(kLine, at + 1)) {
      size_t digits = at + kLine.size();
      size_t stop = row.find_first_not_of("0123456789", digits);
      if (stop != std::string::npos && stop > digits && row.compare(stop, 2, ": ") == 0)
        number = row.substr(digits, stop - digits);
    }
    EXPECT_FALSE(number.empty()) << row;
    std::string label = row.substr(0, row.find(' '));
    answers.push_back(label + "@" + number);
  }
  return answers;
}

// A read that fails at byte `at`, and a list that ends there: each stops
// --grep WORD with its reason, status 1 and nothing shown.
void expectReadFaultsReported(const ListMaker& list, int64_t at, const char* word) {
  for (bool shrank : {false, true}) {
    SCOPED_TRACE(std::to_string(at) + (shrank ? " ends" : " fails"));
    FakePlatform failing;
    addListAndIndex(failing, list);
    (shrank ? failing.files["INTERRUP.LST"].endsAt
            : failing.files["INTERRUP.LST"].failReadAt) = at;
    ShowResult failed = showOn(failing, {"--grep", word});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(
        failed.err.find(shrank ? "cannot read list INTERRUP.LST: it ended early"
                               : "cannot read list INTERRUP.LST: Input/output error"),
        std::string::npos)
        << failed.err;
  }
}

const char* const kWords[] = {"alpha", "Beta", "gamma", "DELTA", "tsr", "Tsr", "x"};

// A list of random topics, notes and tables, lines ended every way.
ListMaker randomList(unsigned seed, int parts = 40) {
  std::mt19937 random(seed);
  auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r\r", "\rX", "\r\n"};
  ListMaker m;
  m.line("Interrupt List alpha");
  m.line("(c)");
  int table = 1;
  for (int k = 0; k < parts; ++k) {
    if (pick(6) == 0) {
      m.closeTopic("--------!---Note " + std::string(kWords[pick(7)]) + "---");
    } else {
      char separator[40];
      std::snprintf(separator, sizeof separator, "--------D-%02X%02X------", 0x10 + k,
                    pick(256));
      m.topic(separator, static_cast<uint8_t>(0x10 + k));
      m.topics.back().regMask = kNoRegisters;
    }
    int lines = pick(6);
    for (int n = 0; n < lines; ++n) {
      if (pick(5) == 0) m.table(table++, static_cast<uint16_t>(1 + pick(3)));
      std::string text = "line";
      for (int w = pick(4); w > 0; --w) text += std::string(" ") + kWords[pick(7)];
      m.line(text, ends[pick(6)]);
    }
  }
  if (pick(2) == 0) m.line("last gamma", "");
  m.end();
  return m;
}

TEST(GrepTest, AgreesWithALineByLineModel) {
  const std::vector<std::vector<std::string>> queries = {
      {"alpha"}, {"tsr"}, {"beta", "gamma"}, {"delta", "x"}, {"note"}, {"line"}};
  for (unsigned seed = 1; seed <= 30; ++seed) {
    ListMaker m = randomList(seed);
    FakePlatform platform;
    addListAndIndex(platform, m);
    for (const std::vector<std::string>& words : queries) {
      std::string text;
      for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + text);
      ShowResult r = showOn(platform, {"--grep", text});
      std::vector<std::string> expected = modelGrep(m, words);
      EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << r.err;
      EXPECT_EQ(answersOf(r.out), expected);
    }
  }
}

// A list of several chunks: lines, tables and parts across their edges.
TEST(GrepTest, AgreesWithTheModelAcrossChunks) {
  ListMaker m = randomList(99, 40000);
  ASSERT_GT(m.text.size(), 2u << 20);
  FakePlatform platform;
  addListAndIndex(platform, m);
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"delta", "x"}, {"note"}, {"line"}}) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    SCOPED_TRACE(text);
    ShowResult r = showOn(platform, {"--grep", text});
    EXPECT_EQ(answersOf(r.out), modelGrep(m, words));
  }
}

// A list of several chunks, read on several threads: a read that fails or
// a list that ends early in any chunk, and a topic out of place far into
// the list, each stop the pass with the message of the first fault, and
// nothing is shown.
TEST(GrepTest, FaultsAcrossChunks) {
  ListMaker m = randomList(7, 60000);
  ASSERT_GT(m.text.size(), 3u << 20);
  const int64_t size = static_cast<int64_t>(m.text.size());
  for (int64_t at : {int64_t{1000}, size / 3, size / 2 + 12345, size - 10}) {
    expectReadFaultsReported(m, at, "line");
  }
  ListMaker moved = m;
  size_t late = moved.topics.size() - moved.topics.size() / 5;
  moved.topics[late].offset += 1;
  FakePlatform wrong;
  addListAndIndex(wrong, moved);
  ShowResult mismatch = showOn(wrong, {"--grep", "line"});
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_EQ(mismatch.out, "");
  EXPECT_NE(mismatch.err.find("does not belong to list INTERRUP.LST: topic " +
                              std::to_string(late + 1) + " ("),
            std::string::npos)
      << mismatch.err;
}

TEST(GrepTest, WordsAsTheTerminalShowsThem) {
  struct Case {
    std::string text;
    bool possible;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Terminate", true, {"terminate"}},
      {"a  b\ta a", true, {"a", "b"}},
      // Code page 437 letters by the glyph they show as: "É" is 0x90.
      {"\xC3\x89t\xC3\xA9", true, {"\x90t\x82"}},
      // A tab shows as blanks and a carriage return ends a line: no glyph
      // stands for them.
      {"\xE2\x97\x8B", false, {"\x09"}},
      {"\xE2\x99\xAA", false, {"\x0D"}},
      {"\xE2\x82\xAC", false, {"?"}},  // no byte shows as the euro sign
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(grepWords(c.text, &words), c.possible) << c.text;
    if (c.possible) {
      EXPECT_EQ(words, c.words) << c.text;
    }
  }
}

TEST(GrepTest, AnswersMessagesAndFailures) {
  ListMaker m = sampleList();
  FakePlatform platform;
  addListAndIndex(platform, m);
  ShowResult none = showOn(platform, {"--grep", "zqzq"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "veldix-show: no text of the list holds zqzq\n");
  ShowResult json = showOn(platform, {"--grep", "\xE2\x82\xAC", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "[]\n");
  ShowResult blank = showOn(platform, {"--grep", " "});
  EXPECT_EQ(blank.status, kShowUsage);

  // An index whose topic starts nowhere a separator ends: the list and
  // the index do not belong together.
  ListMaker moved = sampleList();
  moved.topics[2].offset += 1;
  FakePlatform wrong;
  addListAndIndex(wrong, moved);
  ShowResult mismatch = showOn(wrong, {"--grep", "ioctl"});
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_NE(mismatch.err.find("does not belong to list INTERRUP.LST: topic 3 ("),
            std::string::npos)
      << mismatch.err;
  EXPECT_EQ(mismatch.out, "");

  // A read that fails midway: the reason, nothing shown.
  expectReadFaultsReported(m, static_cast<int64_t>(m.text.size() / 2), "dos");
}

}  // namespace
}  // namespace veldix
