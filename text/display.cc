#include "text/display.h"

#include "text/cp437.h"

namespace veldix {

char32_t listCharacter(uint8_t byte) { return cp437Glyph(byte); }

size_t appendListText(std::string* out, std::string_view text, size_t column) {
  for (char c : text) {
    if (c == '\t') {
      // Blanks rather than a raw tab: the same on screen, in a pager and
      // in a file.
      size_t stop = nextTabStop(column);
      out->append(stop - column, ' ');
      column = stop;
      continue;
    }
    appendUtf8(out, listCharacter(static_cast<uint8_t>(c)));
    ++column;
  }
  return column;
}

char32_t nameCharacter(std::string_view text, size_t* i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t first = byte(*i);
  int length = first >= 0xF0 && first <= 0xF4   ? 4
               : first >= 0xE0 && first <= 0xEF ? 3
               : first >= 0xC2 && first <= 0xDF ? 2
                                                : 1;
  if (first < 0x80 || length == 1 || *i + length > text.size()) {
    ++*i;
    return cp437Glyph(first);
  }
  char32_t cp = first & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    uint8_t next = byte(*i + k);
    if ((next & 0xC0) != 0x80) {
      ++*i;
      return cp437Glyph(first);
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  bool invalid = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  if (overlong || invalid) {
    ++*i;
    return cp437Glyph(first);
  }
  *i += length;
  // C1 controls are terminal commands on some terminals.
  return (cp >= 0x80 && cp < 0xA0) ? 0xFFFD : cp;
}

void appendName(std::string* out, std::string_view name) {
  for (size_t i = 0; i < name.size();) appendUtf8(out, nameCharacter(name, &i));
}

std::string shownName(std::string_view name) {
  std::string out;
  appendName(&out, name);
  return out;
}

}  // namespace veldix
