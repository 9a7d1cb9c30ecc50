// The listing of line ends and table markers, in every form the processor
// runs, against a byte-by-byte model.
#include "scan/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldix {
namespace {

struct Found {
  std::vector<uint32_t> lineEnds;
  std::vector<uint32_t> markers;
};

Found listLiterally(const std::string& buffer, size_t from, size_t to, size_t length) {
  Found found;
  for (size_t i = from; i < to; ++i) {
    if (buffer[i] == '\r') found.lineEnds.push_back(static_cast<uint32_t>(i));
    if (buffer.compare(i, kTableMarker.size(), kTableMarker) == 0 &&
        i + kTableMarker.size() <= length) {
      found.markers.push_back(static_cast<uint32_t>(i));
    }
  }
  return found;
}

Found listWith(Lister lister, const std::string& buffer, size_t from, size_t to,
               size_t length) {
  std::vector<uint32_t> ends(to - from + kListSlack);
  std::vector<uint32_t> markers(to - from + 1);
  Listed listed = lister(buffer.data(), from, to, length, ends.data(), markers.data());
  ends.resize(listed.lineEnds);
  markers.resize(listed.markers);
  return Found{ends, markers};
}

void expectSameAsLiteral(const std::string& buffer, size_t from, size_t to, size_t length,
                         const std::string& what) {
  Found expected = listLiterally(buffer, from, to, length);
  int form = 0;
  for (Lister lister : listers()) {
    Found found = listWith(lister, buffer, from, to, length);
    EXPECT_EQ(found.lineEnds, expected.lineEnds) << what << " form " << form;
    EXPECT_EQ(found.markers, expected.markers) << what << " form " << form;
    ++form;
  }
}

// Blocks with no line end, one, several and every byte one; markers across
// the 64-byte blocks and cut off by the end of the bytes read.
TEST(LineEndsTest, FixedBuffers) {
  struct Case {
    const char* what;
    std::string buffer;
    size_t from;
    size_t length;  // of the bytes read; the listing stops at length - 3
  };
  std::string markerAcrossBlocks =
      std::string(60, 'x') + "(Table 0001)\r\n" + std::string(60, 'y');
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"no line end", std::string(200, 'a'), 0, 200},
      {"all line ends", std::string(200, '\r'), 0, 200},
      {"short lines",
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "ab\r\n";
         return s;
       }(),
       0, 160},
      {"blank lines",
       [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "\r\n";
         return s + std::string(30, 'z');
       }(),
       5, 130},
      {"marker across blocks", markerAcrossBlocks, 0, markerAcrossBlocks.size()},
      {"marker cut off", std::string(70, 'x') + "(Table", 0, 76},
      {"marker ends at the end", std::string(70, 'x') + "(Table ", 0, 77},
      {"parentheses, no marker", std::string(64, '(') + "(Tab (Table(T", 3, 77},
      {"from inside a block", std::string(33, '\r') + "(Table x" + std::string(90, '\r'),
       17, 131},
  };
  for (const Case& c : cases) {
    size_t to = c.length >= 3 ? c.length - 3 : c.length;
    to = std::max(to, c.from);
    expectSameAsLiteral(c.buffer, c.from, to, c.length, c.what);
    expectSameAsLiteral(c.buffer, c.from, c.length, c.length,
                        std::string(c.what) + " whole");
  }
}

TEST(LineEndsTest, RandomBuffers) {
  std::mt19937 random(64);
  static const char* const kPieces[] = {"\r", "\r\n",  "(",    "(Table ", "(Table 0012)",
                                        "-",  "text ", "\r\r", "(T",      "\n"};
  for (int round = 0; round < 3000; ++round) {
    std::string buffer;
    size_t pieces = random() % 120;
    int density = 1 + static_cast<int>(random() % 10);
    for (size_t i = 0; i < pieces; ++i) {
      if (static_cast<int>(random() % 10) < density) {
        buffer += kPieces[random() % 10];
      } else {
        buffer += std::string(random() % 70, static_cast<char>('a' + random() % 26));
      }
    }
    size_t length = buffer.size();
    size_t from = length == 0 ? 0 : random() % (length + 1);
    size_t to = from + (length == from ? 0 : random() % (length - from + 1));
    expectSameAsLiteral(buffer, from, to, length, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace veldix
