/*
 * Parses a number in one pass and gives 0 at the first thing out of place, so a refused text looks
 * the same as a written zero.
 */
#include "scan/number.h"

namespace veldix {
namespace {

int digitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  return value < base ? value : -1;
}

}  // namespace

int32_t wholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = digitValue(text[i], base);
    if (digit < 0) return 0;
    value = value * base + digit;
    // Checked after each digit, so the value stays far below 64 bits however long the text.
    if (value > limit) return 0;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negating unsigned avoids signed overflow: 0x80000000 stays itself and becomes the lowest
  // int32_t.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

}  // namespace veldix
