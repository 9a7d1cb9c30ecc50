// The screen as a log: what a redirected run writes is the transcript of the
// screen, each row as it stands when the cursor leaves it.
#ifndef VELDIX_PLATFORM_SCREEN_H_
#define VELDIX_PLATFORM_SCREEN_H_

#include <cstddef>
#include <string>

namespace veldix {

struct Screen {
  std::u32string row;  // the current row, one character a column
  size_t column = 0;   // 0-based cursor column
  std::string out;     // finished rows, UTF-8, not yet handed on
};

// Puts a character at the cursor, padding the row with blanks; no wrap.
void screenPut(Screen& screen, char32_t character);
// Puts printable ASCII text at the cursor, as screenPut does each character.
void screenPutAscii(Screen& screen, const char* text, size_t length);
void screenCarriageReturn(Screen& screen);
// Writes the row without its trailing blanks and a newline; the new row is
// empty and the cursor keeps its column.
void screenLineFeed(Screen& screen);
// A row still holding characters at the end of the run is written too.
void screenFinish(Screen& screen);

}  // namespace veldix

#endif  // VELDIX_PLATFORM_SCREEN_H_
