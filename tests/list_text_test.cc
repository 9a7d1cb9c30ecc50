// The list's lines at offsets, framed as the compiler frames them, and the
// checks that tie records to the list without reading it whole.
#include "reader/list_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/fake_platform.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

// A file in memory that remembers the lowest offset read.
class WatchedFile : public ReadFile {
 public:
  WatchedFile(std::string data, int64_t* lowest)
      : data_(std::move(data)), lowest_(lowest) {}
  int64_t readAt(int64_t offset, char* buffer, size_t n) override {
    *lowest_ = std::min(*lowest_, offset);
    if (offset >= static_cast<int64_t>(data_.size())) return 0;
    size_t got = std::min(n, data_.size() - static_cast<size_t>(offset));
    std::copy_n(data_.data() + offset, got, buffer);
    return static_cast<int64_t>(got);
  }

 private:
  std::string data_;
  int64_t* lowest_;
};

ListText textOf(const std::string& data, int64_t* lowest = nullptr) {
  static int64_t ignored;
  ListText text;
  attachList(&text, std::make_unique<WatchedFile>(data, lowest ? lowest : &ignored),
             static_cast<int64_t>(data.size()));
  return text;
}

TEST(ListTextTest, LinesAreFramedAsTheCompilerFramesThem) {
  struct Case {
    std::string data;
    std::vector<std::string> lines;
    std::vector<int64_t> next;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, {3, 6}},
      {"a\rXb\r\r", {"a", "b"}, {3, 6}},  // the byte after a CR, whatever it is
      {"a\r\rb", {"a", "b"}, {3, 5}},     // a last line without an end: one past it
      {"\r\n\r\nx\r", {"", "", "x"}, {2, 4, 7}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    ListText text = textOf(c.data);
    std::vector<std::string> lines;
    std::vector<int64_t> next;
    ListLine line;
    for (int64_t pos = 0; readLine(text, pos, 100, &line); pos = line.next) {
      lines.push_back(line.text);
      next.push_back(line.next);
    }
    EXPECT_EQ(lines, c.lines) << c.data;
    EXPECT_EQ(next, c.next) << c.data;
    EXPECT_FALSE(text.failed);
  }
}

TEST(ListTextTest, SeparatorBeforeATopicsText) {
  const std::string longest = "--------" + std::string(kLongestLine - 8, 'D');
  struct Case {
    const char* name;
    std::string before;  // the list up to the topic's offset
    std::string after;
    bool found;
    std::string separator;
  };
  const Case cases[] = {
      {"after CR LF", "x\r\n--------D-21--\r\n", "text\r\n", true, "--------D-21--"},
      {"first line of the list", "--------D-21--\r\n", "text\r\n", true,
       "--------D-21--"},
      {"after CR and a skipped CR", "x\r\r--------D-21--\r\n", "t\r\n", true,
       "--------D-21--"},
      {"after a skipped hyphen", "x\r---------D-21--\r\n", "t\r\n", true,
       "--------D-21--"},
      {"after three CRs", "x\r\r\r\n--------D-21\r\n", "t\r\n", true, "--------D-21"},
      {"the longest line", "x\r\n" + longest + "\r\n", "t\r\n", true, longest},
      {"a separator that opens no topic", "x\r\n--------!---\r\n", "t\r\n", false, ""},
      {"a text line", "x\r\ntext line\r\n", "t\r\n", false, ""},
      {"seven hyphens", "x\r\n-------D-21\r\n", "t\r\n", false, ""},
      {"inside a line", "x\r\n--------D-21--", "\r\n", false, ""},
      {"the CR is a skipped byte", "--------D-21\r\rZ", "t\r\n", false, ""},
      {"after a CR and the skipped CR", "--------D-21\r\r", "t\r\n", true,
       "--------D-21"},
      {"an empty line", "--------D-21\r\n\r\n", "t\r\n", false, ""},
      {"the start of the list", "", "text\r\n", false, ""},
      {"the last line, with its end", "x\r\n--------D-21--\r\n", "", true,
       "--------D-21--"},
  };
  for (const Case& c : cases) {
    ListText text = textOf(c.before + c.after);
    std::string separator;
    EXPECT_EQ(separatorBefore(text, static_cast<int64_t>(c.before.size()), &separator),
              c.found)
        << c.name;
    if (c.found) {
      EXPECT_EQ(separator, c.separator) << c.name;
    }
  }
}

// A separator on the last line without a line end: its text starts one
// byte past the end, and the compiler did not see the line's last byte.
TEST(ListTextTest, SeparatorOnTheLastLineWithoutAnEnd) {
  struct Case {
    std::string list;
    bool found;
    std::string separator;
  };
  const Case cases[] = {
      {"x\r\n--------D-21--", true, "--------D-21--"},
      {"x\r\n--------D-21--\r", true, "--------D-21--"},
      {"x\r\n--------!", true, "--------!"},  // seen as "--------"
      {"x\r\n--------!x", false, ""},
      {"x\r\n-------", false, ""},
  };
  for (const Case& c : cases) {
    ListText text = textOf(c.list);
    std::string separator;
    EXPECT_EQ(separatorBefore(text, text.size + 1, &separator), c.found) << c.list;
    if (c.found) {
      EXPECT_EQ(separator, c.separator) << c.list;
    }
  }
}

// However long the text before a topic, no more than the longest line
// with its end is read to find its separator.
TEST(ListTextTest, SeparatorIsFoundWithoutReadingFarBack) {
  std::string list = std::string(100000, 'x') + "\r\n--------D-21--\r\ntext\r\n";
  int64_t offset = static_cast<int64_t>(list.find("text"));
  int64_t lowest = offset;
  ListText text = textOf(list, &lowest);
  std::string separator;
  EXPECT_TRUE(separatorBefore(text, offset, &separator));
  EXPECT_EQ(offset - lowest, static_cast<int64_t>(kLongestFramedLine));
  // A line of 100,000 hyphens cannot be one the compiler read; its last
  // 89 bytes are taken as the line.
  std::string hyphens = std::string(100000, '-') + "\r\ntext\r\n";
  lowest = static_cast<int64_t>(hyphens.size());
  ListText wide = textOf(hyphens, &lowest);
  EXPECT_TRUE(separatorBefore(wide, 100002, &separator));
  EXPECT_EQ(separator.size(), kLongestLine);
  EXPECT_EQ(100002 - lowest, static_cast<int64_t>(kLongestFramedLine));
}

TEST(ListTextTest, LineStarts) {
  const std::string list = "ab\r\ncd\r\r\rx\r\n";
  // Line starts: 0, 4, 8 (after "cd\r\r" the third CR ends an empty line).
  std::vector<int64_t> starts;
  ListText text = textOf(list);
  for (int64_t at = 0; at < static_cast<int64_t>(list.size()); ++at) {
    if (startsLine(text, at)) starts.push_back(at);
  }
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 4, 8, 10}));
}

TEST(ListTextTest, WhereATopicsLinesMayEnd) {
  struct Case {
    std::string list;
    int64_t at;
    bool noLinesCounted;
    bool ends;
  };
  const Case cases[] = {
      {"a\r\n--------D-21\r\nb\r\n", 3, false, true},      // at a separator
      {"a\r\n--------!---\r\nb\r\n", 3, false, true},      // one that opens no topic too
      {"a\r\nb\r\nc\r\n", 3, false, false},                // at a text line
      {"a\r\nlast\r\n", 3, false, true},                   // at the last line
      {"a\r\nlast", 3, false, true},                       // the last, without an end
      {"a\r\n", 3, false, false},                          // past the end, lines counted
      {"a\r\n", 3, true, true},                            // past the end: 0xFFFF
      {"a\r\n", 4, true, true},                            // one byte past
      {"a\r\nb\r\n", 3, true, false},                      // 0xFFFF with a line after
      {"a\r\n" + std::string(200, 'x'), 3, false, false},  // too long to be a line
  };
  for (const Case& c : cases) {
    ListText text = textOf(c.list);
    EXPECT_EQ(topicMayEndAt(text, c.at, c.noLinesCounted), c.ends)
        << c.list << " at " << c.at;
  }
}

TEST(ListTextTest, CopiedLinesStopWhereTheyMust) {
  const std::string list = "one\r\ntwo\r\n--------D-21\r\nfour\r\n";
  struct Case {
    uint32_t count;
    bool stopAtSeparator;
    std::string text;
    bool atSeparator;
    bool atEnd;
  };
  const Case cases[] = {
      {2, true, "one|two|", false, false},
      {5, true, "one|two|", true, false},
      {5, false, "one|two|--------D-21|four|", false, true},
      {0, true, "", false, false},
  };
  for (const Case& c : cases) {
    ListText text = textOf(list);
    std::string shown;
    CopiedLines copied;
    ASSERT_TRUE(copyLines(
        text, 0, c.count, c.stopAtSeparator,
        [&](std::string_view piece, bool endsLine) {
          shown += piece;
          if (endsLine) shown += '|';
        },
        &copied));
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(copied.atSeparator, c.atSeparator);
    EXPECT_EQ(copied.atEnd, c.atEnd);
  }
}

// A line longer than the buffer comes in pieces, whole.
TEST(ListTextTest, LongLinesComeInPieces) {
  std::string line(3 * kListChunk + 17, 'q');
  ListText text = textOf(line + "\r\nnext\r\n");
  std::string shown;
  int pieces = 0;
  int ends = 0;
  CopiedLines copied;
  ASSERT_TRUE(copyLines(
      text, 0, 2, false,
      [&](std::string_view piece, bool endsLine) {
        shown += piece;
        ++pieces;
        ends += endsLine ? 1 : 0;
      },
      &copied));
  EXPECT_EQ(shown, line + "next");
  EXPECT_GE(pieces, 4);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(copied.next, static_cast<int64_t>(line.size() + 8));
}

TEST(ListTextTest, Titles) {
  const std::string list = "--------D-21\r\nINT 21 - TITLE\r\nmore\r\n--------D-22\r\n" +
                           std::string(300, 't') + "\r\n";
  ListText text = textOf(list);
  TopicEntry topic;
  topic.offset = 14;
  topic.lineCount = 2;
  std::string title;
  ASSERT_TRUE(topicTitle(text, topic, &title));
  EXPECT_EQ(title, "INT 21 - TITLE");
  topic.lineCount = 0;
  ASSERT_TRUE(topicTitle(text, topic, &title));
  EXPECT_EQ(title, "");
  topic.lineCount = kNoLinesCounted;
  ASSERT_TRUE(topicTitle(text, topic, &title));
  EXPECT_EQ(title, "");
  topic.offset = static_cast<int32_t>(list.find("ttt"));
  topic.lineCount = 1;
  ASSERT_TRUE(topicTitle(text, topic, &title));
  EXPECT_EQ(title, std::string(kTitleBytes, 't'));
}

TEST(ListTextTest, FailuresAreKept) {
  FakePlatform platform;
  platform.addFile("L", std::string(200, 'x'));
  platform.files["L"].failReadAt = 50;
  int64_t size = 0;
  ListText text;
  std::unique_ptr<ReadFile> file = platform.openForReading("L", &size);
  attachList(&text, std::move(file), size);
  ListLine line;
  EXPECT_FALSE(readLine(text, 0, 10, &line));
  EXPECT_TRUE(text.failed);
  EXPECT_EQ(text.failure, "Input/output error");
  platform.files["L"].failReadAt = -1;
  platform.files["L"].endsAt = 120;
  ListText shrank;
  file = platform.openForReading("L", &size);
  attachList(&shrank, std::move(file), size);
  EXPECT_TRUE(bytesAt(shrank, 0, 200).empty());
  EXPECT_EQ(shrank.failure, "it ended early");
}

}  // namespace
}  // namespace veldix
