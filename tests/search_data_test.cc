// The search data's pieces: the form of document lists (read back by a
// decoder written from the format's comment, as search.js reads it), the
// words of a line and the file each word is in.
#include "site/search_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldix {
namespace {

// Reads a document list as site/search_data.h describes it.
std::vector<uint32_t> readDocNumbers(const std::string& text) {
  const std::string last = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  const std::string more = "ghijklmnopqrstuvwxyz0123456789-_";
  std::vector<uint64_t> numbers;
  std::vector<bool> marked;
  uint64_t value = 0;
  int marker = 0;
  for (char c : text) {
    if (c == '.') {
      marker = 2;
      continue;
    }
    size_t d = last.find(c);
    if (d != std::string::npos) {
      numbers.push_back(value * 32 + d);
      marked.push_back(marker > 0);
      if (marker > 0) --marker;
      value = 0;
    } else {
      value = value * 32 + more.find(c);
    }
  }
  std::vector<uint64_t> gaps;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!marked[i]) {
      gaps.push_back(numbers[i]);
      continue;
    }
    uint64_t k = numbers[i];
    uint64_t times = numbers[++i];
    for (uint64_t j = 0; j < k * times; ++j) gaps.push_back(gaps[gaps.size() - k]);
  }
  std::vector<uint32_t> out;
  int64_t before = -1;
  for (uint64_t gap : gaps) {
    before += static_cast<int64_t>(gap);
    out.push_back(static_cast<uint32_t>(before));
  }
  return out;
}

TEST(SearchData, DocumentListsReadBackWhole) {
  std::mt19937 random(7);
  std::vector<std::vector<uint32_t>> lists = {
      {}, {0}, {5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {31, 32, 1023, 1024, 4000000000u}};
  for (int n = 0; n < 200; ++n) {
    // Runs of one pattern of gaps, as a list repeated gives, between
    // stretches of any gaps.
    std::vector<uint32_t> list;
    uint32_t at = random() % 3;
    std::vector<uint32_t> pattern(1 + random() % 20);
    for (uint32_t& gap : pattern) gap = 1 + random() % 300;
    for (int part = 0; part < 6; ++part) {
      bool repeat = random() % 2 == 0;
      int count = static_cast<int>(random() % 60);
      for (int k = 0; k < count; ++k) {
        list.push_back(at);
        at += repeat ? pattern[static_cast<size_t>(k) % pattern.size()]
                     : 1 + random() % 5000;
      }
    }
    lists.push_back(list);
  }
  size_t written = 0;
  size_t plain = 0;
  for (const std::vector<uint32_t>& list : lists) {
    std::string text;
    appendDocNumbers(&text, list);
    EXPECT_EQ(readDocNumbers(text), list) << text;
    written += text.size();
    for (size_t i = 0; i < list.size(); ++i) {
      std::string one;
      appendDocNumbers(&one, {list[i] - (i > 0 ? list[i - 1] + 1 : 0)});
      plain += one.size();
    }
  }
  EXPECT_LT(written, plain);  // the repeats are written shorter
}

TEST(SearchData, WordsAndTheirFiles) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"INT 21 - DOS 2+ - IOCTL", {"int", "21", "dos", "2", "ioctl"}},
      {"AX=4401h\t(see #0016)", {"ax", "4401h", "see", "0016"}},
      {"caf\x82 na\xA4ve", {"caf", "na", "ve"}},  // code page 437 letters part words
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    forEachSearchWord(c.text, [&](std::string_view w) { words.emplace_back(w); });
    EXPECT_EQ(words, c.words) << c.text;
  }
  EXPECT_EQ(searchWordFile("terminate"), "search-words-te.js");
  EXPECT_EQ(searchWordFile("te"), "search-words-te.js");
  EXPECT_EQ(searchWordFile("a"), "search-words-a_.js");
  EXPECT_EQ(searchWordFile("4401h"), "search-words-44.js");
}

}  // namespace
}  // namespace veldix
