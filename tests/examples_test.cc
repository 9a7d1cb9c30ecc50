// The sample list compiles to the topics and tables a plain reading of it
// finds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/test_support.h"

namespace veldix {
namespace {

struct SampleLine {
  int32_t offset;
  std::string text;
};

std::vector<SampleLine> sampleLines(const std::string& data) {
  std::vector<SampleLine> lines;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find("\r\n", at);
    if (end == std::string::npos) end = data.size();
    lines.push_back({static_cast<int32_t>(at), data.substr(at, end - at)});
    at = end + 2;
  }
  return lines;
}

bool isSeparator(const std::string& line) { return line.rfind("--------", 0) == 0; }

// The number a reader of the list sees: five digits when five stand
// before the ")", else four.
int tableNumber(const std::string& text, size_t marker) {
  size_t digits = text.size() > marker + 12 && text[marker + 12] == ')' ? 5 : 4;
  return std::stoi(text.substr(marker + 7, digits));
}

class ExamplesTest : public testing::TestWithParam<const char*> {};

TEST_P(ExamplesTest, SampleListGivesItsTopicsAndTables) {
  std::ifstream in(std::string(VELDIX_SOURCE_DIR) + "/examples/" + GetParam(),
                   std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  std::vector<SampleLine> lines = sampleLines(data);

  struct Expected {
    int32_t offset;
    uint16_t lineCount;
    std::string selector;
  };
  std::vector<Expected> topics;
  std::vector<std::pair<int, int32_t>> tables;  // number, offset
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (isSeparator(text)) {
      if (text[8] == '!') continue;
      size_t next = i + 1;
      while (next < lines.size() && !isSeparator(lines[next].text)) ++next;
      // The last topic counts up to the line before the file's last line.
      uint16_t count =
          static_cast<uint16_t>(next - i - 1 - (next == lines.size() ? 1 : 0));
      int32_t offset =
          i + 1 < lines.size() ? lines[i + 1].offset : static_cast<int32_t>(data.size());
      topics.push_back({offset, count, text.substr(10)});
    } else if (size_t at = text.find("(Table "); at != std::string::npos) {
      int number = tableNumber(text, at);
      tables.push_back({number, at == 0 ? lines[i].offset : lines[i - 1].offset});
    }
  }
  std::stable_sort(tables.begin(), tables.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_GE(topics.size(), 8u);

  Compiled out = compileList(data);
  ASSERT_EQ(out.status, 0) << out.output;
  ASSERT_EQ(out.topics.size(), topics.size());
  for (size_t i = 0; i < topics.size(); ++i) {
    const TopicEntry& topic = out.topics[i];
    const Expected& expected = topics[i];
    EXPECT_EQ(topic.offset, expected.offset) << expected.selector;
    EXPECT_EQ(topic.lineCount, expected.lineCount) << expected.selector;
    EXPECT_EQ(topic.intNo, std::stoi(expected.selector.substr(0, 2), nullptr, 16));
    // Plain selectors, hexadecimal pairs and then hyphens only: INT, AH, AL.
    size_t pairs = expected.selector.find('-');
    bool plain = pairs <= 6 &&
                 expected.selector.find_first_not_of("0123456789ABCDEF") == pairs &&
                 expected.selector.find_first_not_of('-', pairs) == std::string::npos;
    if (plain) {
      uint16_t mask = pairs == 2   ? kNoRegisters
                      : pairs == 4 ? kMaskAH
                                   : kMaskAH | kMaskAL;
      EXPECT_EQ(topic.regMask, mask) << expected.selector;
      if (pairs >= 4) {
        EXPECT_EQ(topic.regs[kAH],
                  std::stoi(expected.selector.substr(2, 2), nullptr, 16));
      }
    }
  }

  // One record a number from 1 up, fillers for the numbers the sample lacks.
  EXPECT_EQ(out.tableCount, tables.size());
  ASSERT_EQ(out.tables.size(), static_cast<size_t>(tables.back().first));
  size_t next = 0;
  for (int number = 1; number <= tables.back().first; ++number) {
    const TableEntry& record = out.tables[number - 1];
    if (next < tables.size() && tables[next].first == number) {
      EXPECT_EQ(record.offset, tables[next].second) << "table " << number;
      ++next;
    } else {
      EXPECT_EQ(record.lineCount, 2) << "filler " << number;
      EXPECT_EQ(record.offset, 0) << "filler " << number;
      // The warning names the tables on either side of the gap.
      int before = next == 0 ? 0 : tables[next - 1].first;
      EXPECT_NE(out.output.find("missing tables between " + std::to_string(before) +
                                " and " + std::to_string(tables[next].first) + ".."),
                std::string::npos)
          << "filler " << number;
    }
  }
}

// The first sample numbers its tables with four digits, the second with
// five, each with a gap.
INSTANTIATE_TEST_SUITE_P(Samples, ExamplesTest,
                         testing::Values("INTERRUP.LST", "five-digit/INTERRUP.LST"));

}  // namespace
}  // namespace veldix
