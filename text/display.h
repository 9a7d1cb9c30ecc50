// How both programs show text that comes from outside: lines of the list
// and names (file names, words of the command line). Whatever the bytes,
// what comes out is UTF-8 that cannot drive a terminal.
//
// - List text is code page 437: every byte shows as its glyph, control
//   bytes included (0x1B as "←", 0x00 as a blank), and a tab moves to the
//   next 8-column stop.
// - A name shows its valid UTF-8 characters as they are, except the C1
//   controls U+0080-U+009F, which show as U+FFFD; a byte below 0x20 or 0x7F
//   shows as its code page 437 glyph, and a byte that is not part of valid
//   UTF-8 as its code page 437 character.
#ifndef VELDIX_TEXT_DISPLAY_H_
#define VELDIX_TEXT_DISPLAY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldix {

constexpr size_t kTabStop = 8;

inline size_t nextTabStop(size_t column) { return (column / kTabStop + 1) * kTabStop; }

// The character one byte of list text shows as (not for the tab).
char32_t listCharacter(uint8_t byte);

// Appends list text as UTF-8, tabs expanded as if the text started at
// `column`; returns the column after it. Each character is one column.
size_t appendListText(std::string* out, std::string_view text, size_t column = 0);

// The character of a name that starts at text[*i], moving *i past it.
char32_t nameCharacter(std::string_view text, size_t* i);

void appendName(std::string* out, std::string_view name);
std::string shownName(std::string_view name);

}  // namespace veldix

#endif  // VELDIX_TEXT_DISPLAY_H_
