// A check shared by the reader's tests and its fuzzer: output that cannot
// drive a terminal.
#ifndef VELDIX_TESTS_TERMINAL_TEXT_H_
#define VELDIX_TESTS_TERMINAL_TEXT_H_

#include <cstddef>
#include <string_view>

namespace veldix {

// True when `text` is valid UTF-8 and holds no control character but '\n'
// (C1 controls included).
inline bool safeForTerminal(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return false;
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (cp < 0xA0) return false;
    i += n;
  }
  return true;
}

}  // namespace veldix

#endif  // VELDIX_TESTS_TERMINAL_TEXT_H_
