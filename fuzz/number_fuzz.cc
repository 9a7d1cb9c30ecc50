// The whole-number conversion and the hexadecimal pair against plain
// forms of their rules, written for reading rather than speed.
//
// Input: the first two bytes are the lastHexValue the pairs start from
// (little-endian); the rest is the text, read as a number and then cut into
// pairs until nothing is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scan/number.h"
#include "scan/topic.h"

namespace {

int referenceDigit(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks, a sign, then decimal digits or "$" and hexadecimal ones; every
// character must be used, and the magnitude must fit (signed 32 bits in
// decimal, all 32 bits in hexadecimal); else 0.
int32_t referenceWholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  bool hexadecimal = i < text.size() && text[i] == '$';
  if (hexadecimal) ++i;
  if (i == text.size()) return 0;
  // Leading zeros do not count toward the length; a longer number is out
  // of range whatever it holds.
  while (i + 1 < text.size() && text[i] == '0') ++i;
  if (text.size() - i > (hexadecimal ? 8u : 10u)) return 0;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = referenceDigit(text[i], hexadecimal);
    if (digit < 0) return 0;
    magnitude = magnitude * (hexadecimal ? 16 : 10) + digit;
  }
  int64_t limit = hexadecimal ? 0xFFFFFFFFll : negative ? 0x80000000ll : 0x7FFFFFFFll;
  if (magnitude > limit) return 0;
  int64_t value = negative ? -magnitude : magnitude;
  // Hexadecimal values use all 32 bits: $FFFFFFFF is -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

struct Pair {
  bool ok;
  uint16_t value;
  std::string rest;
};

// The first two characters, consumed even on failure; a hyphen fails; A-F
// lowered by 7; a missing character counts as "0".
Pair referenceHexPair(const std::string& line, uint16_t last) {
  std::string pair = line.substr(0, 2);
  Pair out{true, last, line.substr(pair.size())};
  if (pair.find('-') != std::string::npos) {
    out.ok = false;
    return out;
  }
  while (pair.size() < 2) pair += '0';
  int c[2];
  for (int k = 0; k < 2; ++k) {
    c[k] = static_cast<unsigned char>(pair[k]);
    if (c[k] >= 'A' && c[k] <= 'F') c[k] -= 7;
  }
  out.value = static_cast<uint16_t>((c[0] - 48) * 16 + (c[1] - 48));
  return out;
}

[[noreturn]] void mismatch(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s differs on \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint16_t last = static_cast<uint16_t>(data[0] | data[1] << 8);
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  if (veldix::wholeNumber(text) != referenceWholeNumber(text))
    mismatch("wholeNumber", text);

  uint16_t value = last;
  size_t at = 0;
  // Two more pairs than the text holds, to take pairs from an empty line.
  for (size_t taken = 0; taken < text.size() / 2 + 2; ++taken) {
    std::string rest = text.substr(at);
    Pair expected = referenceHexPair(rest, value);
    bool ok = veldix::takeHexPair(text, &at, &value);
    if (ok != expected.ok || value != expected.value ||
        text.substr(at) != expected.rest) {
      mismatch("takeHexPair", text);
    }
  }
  return 0;
}
