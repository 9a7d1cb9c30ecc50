#include "text/display.h"

#include "text/cp437.h"
#include "text/utf8.h"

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
  char32_t cp;
  size_t length;
  if (static_cast<uint8_t>(text[*i]) < 0x80 || !decodeUtf8(text, *i, &cp, &length)) {
    return cp437Glyph(static_cast<uint8_t>(text[(*i)++]));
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
