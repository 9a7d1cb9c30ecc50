// The screen as a log: what a redirected run writes is the transcript of the
// screen, each row as it stands when the cursor leaves it.
#ifndef VELDIX_TEXT_SCREEN_H_
#define VELDIX_TEXT_SCREEN_H_

#include <cstddef>
#include <string>

namespace veldix {

// Rows are nearly always ASCII: such a row is held as its bytes, and only a
// row that gets a character from U+0080 on is held a character a column.
struct Screen {
  std::string row;      // the current row while it is ASCII, a byte a column
  std::u32string wide;  // the current row once it is not
  bool isWide = false;  // which of the two holds it
  size_t column = 0;    // 0-based cursor column
  std::string out;      // finished rows, UTF-8, not yet handed on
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

#endif  // VELDIX_TEXT_SCREEN_H_
