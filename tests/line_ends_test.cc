// The masks of 64-byte blocks, in every form the processor runs, against a
// byte-by-byte model.
#include "scan/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldix {
namespace {

BlockMasks maskLiterally(const std::string& bytes, size_t at) {
  BlockMasks masks{0, 0, 0};
  for (size_t i = 0; i < 64; ++i) {
    char c = bytes[at + i];
    masks.returns |= uint64_t{c == '\r'} << i;
    masks.hyphens |= uint64_t{c == '-'} << i;
    masks.markers |= uint64_t{c == '(' && bytes[at + i + 1] == 'T'} << i;
  }
  return masks;
}

// Masks from every offset of `bytes` that leaves a whole block and the
// byte after it, as one call over all the blocks that fit.
void expectSameAsLiteral(const std::string& bytes, const std::string& what) {
  for (size_t from = 0; from + 65 <= bytes.size(); from += 1 + from % 7) {
    const size_t count = (bytes.size() - from - 1) / 64;
    int form = 0;
    for (Masker masker : maskers()) {
      std::vector<BlockMasks> got(count);
      masker(bytes.data() + from, count, got.data());
      for (size_t k = 0; k < count; ++k) {
        BlockMasks want = maskLiterally(bytes, from + 64 * k);
        EXPECT_EQ(got[k].returns, want.returns)
            << what << " form " << form << " from " << from << " block " << k;
        EXPECT_EQ(got[k].hyphens, want.hyphens)
            << what << " form " << form << " from " << from << " block " << k;
        EXPECT_EQ(got[k].markers, want.markers)
            << what << " form " << form << " from " << from << " block " << k;
      }
      ++form;
    }
  }
}

// Blocks with none of the bytes, every byte one of them, and a "(T" pair
// split by the blocks' boundary: its "(" is the last byte of a block and
// the "T" the byte after it.
TEST(LineEndsTest, FixedBuffers) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"none", std::string(200, 'a')},
      {"all returns", std::string(200, '\r')},
      {"all hyphens", std::string(200, '-')},
      {"all parentheses", std::string(200, '(')},
      {"pairs",
       [] {
         std::string s;
         for (int i = 0; i < 60; ++i) s += "(T";
         return s;
       }()},
      {"marker across blocks",
       std::string(63, 'x') + "(Table 0001)\r\n" + std::string(80, 'y')},
      {"bytes from 0x80", std::string(100, '\x8d') + std::string(100, '\xad')},
  };
  for (const Case& c : cases) expectSameAsLiteral(c.bytes, c.what);
}

TEST(LineEndsTest, RandomBuffers) {
  std::mt19937 random(64);
  static const char* const kPieces[] = {"\r", "\r\n",  "(",    "(Table ", "(Table 0012)",
                                        "-",  "text ", "\r\r", "(T",      "\n"};
  for (int round = 0; round < 1000; ++round) {
    std::string bytes;
    size_t pieces = random() % 120;
    int density = 1 + static_cast<int>(random() % 10);
    for (size_t i = 0; i < pieces; ++i) {
      if (static_cast<int>(random() % 10) < density) {
        bytes += kPieces[random() % 10];
      } else {
        bytes += std::string(random() % 70, static_cast<char>('a' + random() % 26));
      }
    }
    expectSameAsLiteral(bytes, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace veldix
