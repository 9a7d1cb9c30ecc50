/*
 * Derives the length from the lead byte, folds in six bits per continuation byte, then
 * range-checks the value before writing either output.
 */
#include "text/utf8.h"

#include <cstdint>

namespace veldix {

bool decodeUtf8(std::string_view text, size_t i, char32_t* cp, size_t* length) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t first = byte(i);
  if (first < 0x80) {
    *cp = first;
    *length = 1;
    return true;
  }
  size_t n = first >= 0xF0 && first <= 0xF4   ? 4
             : first >= 0xE0 && first <= 0xEF ? 3
             : first >= 0xC2 && first <= 0xDF ? 2
                                              : 0;
  // Checked before the loop so that byte(i + k) stays inside text.
  if (n == 0 || i + n > text.size()) return false;
  // For n = 3 the mask is 0x0F, so 0xE2 contributes 2.
  char32_t value = first & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by n: E0 80 80 decodes to 0, below 0x800, and is rejected.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *cp = value;
  *length = n;
  return true;
}

}  // namespace veldix
