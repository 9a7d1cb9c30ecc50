// Framing against the literal window, from the first line and from any
// line start, through bytes cut anywhere; and the sure line start that lets
// slices be framed without the slice before them.
#include "scan/framing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/literal_scan.h"

namespace veldix {
namespace {

std::string randomBytes(std::mt19937& random) {
  static const char* const kPieces[] = {
      "--------D-21", "--------!---", "(Table 0001)", "x(Table 0002)", "text", "",
      "-------",      "(Table",       "\r\r\r\r\r",   "\x1a"};
  static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n",   "\r",
                                      "\n",   "",     "\r\r\n", "\r\r"};
  std::string bytes;
  int lines = static_cast<int>(random() % 60);
  for (int i = 0; i < lines; ++i) {
    if (random() % 6 == 0) {
      bytes += std::string(78 + random() % 14, 'w');  // around the longest line
    } else {
      bytes += kPieces[random() % 10];
    }
    bytes += kEnds[random() % 8];
  }
  return bytes;
}

ListBytes whole(const std::string& data) {
  return ListBytes{data.data(), 0, static_cast<int64_t>(data.size()),
                   static_cast<int64_t>(data.size())};
}

// The events the literal lines call for, from line `first` on: an empty
// line only where a table may be open (not after a separator or another
// empty line, with no marker since).
std::vector<LineEvent> literalEvents(const LiteralScan& literal, size_t first,
                                     uint64_t pollBytes) {
  std::vector<LineEvent> events;
  bool tableMayBeOpen = true;
  for (size_t i = first; i < literal.framed.size(); ++i) {
    const LiteralLine& line = literal.framed[i];
    int64_t prev = i == 0 ? kNoLine : literal.framed[i - 1].pos;
    uint32_t n = static_cast<uint32_t>(i - first);
    auto stretch = [&](int64_t pos) {
      return pos < 0 ? -1 : pos / static_cast<int64_t>(pollBytes);
    };
    if (stretch(line.pos) != stretch(prev)) {
      events.push_back(LineEvent{LineKind::kPoll, 0, 0, n, line.pos, prev});
    }
    auto length = static_cast<uint8_t>(line.text.size());
    if (line.text.empty()) {
      if (tableMayBeOpen)
        events.push_back(LineEvent{LineKind::kEmpty, 0, 0, n, line.pos, prev});
      tableMayBeOpen = false;
    } else if (line.text.compare(0, 8, "--------") == 0 && line.text.size() >= 8) {
      events.push_back(LineEvent{LineKind::kSeparator, length, 0, n, line.pos, prev});
      tableMayBeOpen = false;
    } else if (size_t at = line.text.find("(Table "); at != std::string::npos) {
      events.push_back(LineEvent{LineKind::kMarker, length, static_cast<uint8_t>(at), n,
                                 line.pos, prev});
      tableMayBeOpen = true;
    }
  }
  return events;
}

void expectSameEvents(const std::vector<LineEvent>& got,
                      const std::vector<LineEvent>& want, const std::string& context) {
  ASSERT_EQ(got.size(), want.size()) << context;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(static_cast<int>(got[i].kind), static_cast<int>(want[i].kind))
        << context << " #" << i;
    EXPECT_EQ(got[i].line, want[i].line) << context << " #" << i;
    EXPECT_EQ(got[i].pos, want[i].pos) << context << " #" << i;
    EXPECT_EQ(got[i].prevPos, want[i].prevPos) << context << " #" << i;
    EXPECT_EQ(got[i].length, want[i].length) << context << " #" << i;
    EXPECT_EQ(got[i].marker, want[i].marker) << context << " #" << i;
  }
}

TEST(FramingTest, MatchesTheLiteralWindowFromAnyLineStart) {
  std::mt19937 random(1990);
  for (int round = 0; round < 2000; ++round) {
    const std::string data = randomBytes(random);
    const LiteralScan literal = scanLiterally(data);
    const uint64_t pollBytes = uint64_t{1} << (random() % 8);
    const size_t first = literal.framed.empty() ? 0 : random() % literal.framed.size();
    FramingRange range;
    range.from = literal.framed.empty() ? 0 : literal.framed[first].pos;
    range.prevPos = first == 0 ? kNoLine : literal.framed[first - 1].pos;
    range.until = static_cast<int64_t>(data.size()) + 2;
    range.pollBytes = pollBytes;
    FramedLines framed;
    frameLines(whole(data), range, &framed);
    const std::string context = "round " + std::to_string(round);
    EXPECT_EQ(framed.lines, literal.framed.size() - first) << context;
    if (!literal.framed.empty()) {
      EXPECT_EQ(framed.lastPos, literal.framed.back().pos) << context;
    }
    EXPECT_EQ(framed.end,
              literal.tooLongLine != 0 ? FramingEnd::kTooLong : FramingEnd::kEndOfList)
        << context;
    expectSameEvents(framed.events, literalEvents(literal, first, pollBytes), context);
  }
}

// Long lists of plain lines, where most blocks are framed by their masks
// alone, with now and then a line that matters or a line end that makes
// framing walk line by line: from any line start, up to any `until`, with
// polls of any stretch.
std::string plainList(std::mt19937& random) {
  static const char* const kRare[] = {"--------D-2144----",
                                      "(Table 0001)",
                                      "x(Table 0002)",
                                      "",
                                      "",
                                      "(T",
                                      "(Tab",
                                      "-x",
                                      "---------",
                                      "\r",
                                      "\n",
                                      "\x1a"};
  static const char* const kEnds[] = {"\r\n", "\r\r\n", "\r", "\n", "\r\r", ""};
  std::string bytes;
  int lines = 100 + static_cast<int>(random() % 1500);
  int rare = 2 + static_cast<int>(random() % 40);
  for (int i = 0; i < lines; ++i) {
    if (static_cast<int>(random() % 100) < rare) {
      bytes += kRare[random() % 12];
    } else {
      size_t length = random() % (random() % 50 == 0 ? 92 : 80);
      for (size_t k = 0; k < length; ++k) bytes += static_cast<char>('a' + random() % 26);
    }
    bytes += random() % 200 == 0 ? kEnds[1 + random() % 5] : kEnds[0];
  }
  return bytes;
}

TEST(FramingTest, BlocksMatchTheLiteralWindowOnLongLists) {
  std::mt19937 random(64);
  for (int round = 0; round < 400; ++round) {
    const std::string data = plainList(random);
    const LiteralScan literal = scanLiterally(data);
    if (literal.framed.empty()) continue;
    const uint64_t pollBytes = uint64_t{1} << (4 + random() % 10);
    const size_t first = random() % 4 == 0 ? 0 : random() % literal.framed.size();
    size_t last = literal.framed.size();  // the lines framed end before this one
    FramingRange range;
    range.from = literal.framed[first].pos;
    range.prevPos = first == 0 ? kNoLine : literal.framed[first - 1].pos;
    range.until = static_cast<int64_t>(data.size()) + 2;
    if (random() % 3 == 0) {
      last = first + random() % (literal.framed.size() - first);
      range.until = literal.framed[last].pos - static_cast<int64_t>(random() % 2);
    }
    range.pollBytes = pollBytes;
    FramedLines framed;
    frameLines(whole(data), range, &framed);
    const std::string context = "round " + std::to_string(round);
    const bool cut = last < literal.framed.size();
    EXPECT_EQ(framed.lines, last - first) << context;
    if (last > first) {
      EXPECT_EQ(framed.lastPos, literal.framed[last - 1].pos) << context;
    }
    EXPECT_EQ(framed.end, cut                        ? FramingEnd::kUntil
                          : literal.tooLongLine != 0 ? FramingEnd::kTooLong
                                                     : FramingEnd::kEndOfList)
        << context;
    std::vector<LineEvent> want = literalEvents(literal, first, pollBytes);
    std::erase_if(want, [&](const LineEvent& e) { return e.line >= last - first; });
    expectSameEvents(framed.events, want, context);
  }
}

// Bytes that end before the list does: framing stops at the first line
// whose window is not all there, and says so; a line limit stops it too.
TEST(FramingTest, StopsWhereTheBytesEndOrTheLinesAreCounted) {
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    const std::string data = randomBytes(random);
    const LiteralScan literal = scanLiterally(data);
    if (literal.tooLongLine != 0 || literal.framed.empty()) continue;
    ListBytes cut = whole(data);
    cut.length = static_cast<int64_t>(random() % (data.size() + 1));
    FramingRange range;
    range.until = static_cast<int64_t>(data.size()) + 2;
    FramedLines framed;
    frameLines(cut, range, &framed);
    size_t fit = 0;  // lines whose windows lie in the bytes
    while (fit < literal.framed.size() &&
           std::min<int64_t>(literal.framed[fit].pos + 90, cut.fileSize) <= cut.length) {
      ++fit;
    }
    const std::string context = "round " + std::to_string(round);
    EXPECT_EQ(framed.lines, fit) << context;
    EXPECT_EQ(framed.end, fit == literal.framed.size() ? FramingEnd::kEndOfList
                                                       : FramingEnd::kNeedsBytes)
        << context;

    uint32_t limit = static_cast<uint32_t>(random() % (literal.framed.size() + 1));
    range.lineLimit = limit;
    frameLines(whole(data), range, &framed);
    EXPECT_EQ(framed.lines, limit) << context;
    EXPECT_EQ(framed.lastPos, limit == 0 ? kNoLine : literal.framed[limit - 1].pos)
        << context;
  }
}

// The sure line start after any offset is a line start of the list, and
// the first one at or past the first carriage return that follows no
// carriage return.
TEST(FramingTest, SureLineStartIsOnEveryFraming) {
  struct Case {
    std::string data;
    int64_t at;
    int64_t sure;
  };
  const Case cases[] = {
      {"ab\r\ncd\r\n", 0, 4},  {"ab\r\ncd\r\n", 3, 8},
      {"\r\r\r\rx\r\n", 1, 7},  // a run of returns: its phase is unknown
      {"\r\r\r\rx\r\n", 0, 2},  // the list's first byte ends the first line
      {"abc", 0, kNoLine},     {"a\r\r\n", 2, kNoLine},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        firstSureLineStart(whole(c.data), c.at, static_cast<int64_t>(c.data.size())),
        c.sure)
        << c.data << " at " << c.at;
  }
  std::mt19937 random(4);
  for (int round = 0; round < 2000; ++round) {
    const std::string data = randomBytes(random);
    const LiteralScan literal = scanLiterally(data);
    if (data.empty()) continue;
    int64_t at = static_cast<int64_t>(random() % data.size());
    int64_t sure = firstSureLineStart(whole(data), at, static_cast<int64_t>(data.size()));
    if (sure == kNoLine || sure >= static_cast<int64_t>(data.size())) continue;
    int64_t lastFramed = literal.framed.empty() ? -1 : literal.framed.back().pos;
    if (literal.tooLongLine != 0 && sure > lastFramed)
      continue;  // framing ends before it
    bool onIt = false;
    for (const LiteralLine& line : literal.framed) onIt = onIt || line.pos == sure;
    EXPECT_TRUE(onIt) << "round " << round << " at " << at << " sure " << sure;
  }
}

}  // namespace
}  // namespace veldix
