// Code page 437, the character set of the list and of the screen it was
// written for. Everything the program shows goes out as UTF-8.
#ifndef VELDIX_TEXT_CP437_H_
#define VELDIX_TEXT_CP437_H_

#include <cstdint>
#include <string>

namespace veldix {

// The character a code page 437 byte shows as, control bytes included as
// their glyphs (0x1B as U+2190). 0x00 shows as a blank.
char32_t cp437Glyph(uint8_t byte);

void appendUtf8(std::string* out, char32_t codePoint);

}  // namespace veldix

#endif  // VELDIX_TEXT_CP437_H_
