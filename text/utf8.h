// Reading UTF-8: the one rule for what a valid character is.
#ifndef VELDIX_TEXT_UTF8_H_
#define VELDIX_TEXT_UTF8_H_

#include <cstddef>
#include <string_view>

namespace veldix {

// Decodes the character that starts at text[i] (i < text.size()) into *cp
// and *length. False, leaving both alone, where the bytes from i are not
// the shortest form of a scalar value (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a value past U+10FFFF). A byte below
// 0x80 is its own character.
bool decodeUtf8(std::string_view text, size_t i, char32_t* cp, size_t* length);

}  // namespace veldix

#endif  // VELDIX_TEXT_UTF8_H_
