// ASCII case folding, the one rule for names and text matched "in any
// case": only A-Z and a-z fold; every other byte, code page 437 letters
// and UTF-8 included, matches only itself.
#ifndef VELDIX_TEXT_ASCII_CASE_H_
#define VELDIX_TEXT_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace veldix {

inline char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void foldAsciiInPlace(std::string* text) {
  for (char& c : *text) c = foldAscii(c);
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace veldix

#endif  // VELDIX_TEXT_ASCII_CASE_H_
