/*
 * Keeps the current row editable by column and moves it to the log as UTF-8 on a line feed. Puts
 * overwrite what stands at the cursor, so after a carriage return new text replaces the old only
 * as far as it reaches.
 */
#include "text/screen.h"

#include <cstring>

#include "text/cp437.h"

namespace veldix {
namespace {

// The row from now on a character a column.
void widen(Screen& screen) {
  // Relies on the row holding only ASCII: a negative char would become a huge code point here.
  screen.wide.assign(screen.row.begin(), screen.row.end());
  screen.row.clear();
  screen.isWide = true;
}

}  // namespace

void screenPut(Screen& screen, char32_t character) {
  if (!screen.isWide && character < 0x80) {
    char byte = static_cast<char>(character);
    screenPutAscii(screen, &byte, 1);
    return;
  }
  if (!screen.isWide) widen(screen);
  if (screen.wide.size() <= screen.column) {
    screen.wide.resize(screen.column + 1, U' ');
  }
  screen.wide[screen.column] = character;
  ++screen.column;
}

void screenPutAscii(Screen& screen, const char* text, size_t length) {
  size_t end = screen.column + length;
  if (screen.isWide) {
    if (screen.wide.size() < end) screen.wide.resize(end, U' ');
    char32_t* at = screen.wide.data() + screen.column;
    for (size_t i = 0; i < length; ++i) at[i] = static_cast<unsigned char>(text[i]);
  } else {
    // The cursor may stand past the row's end after a line feed: at column 5, three bytes grow an
    // empty row to 8, with blanks in columns 0 to 4.
    if (screen.row.size() < end) screen.row.resize(end, ' ');
    std::memcpy(screen.row.data() + screen.column, text, length);
  }
  screen.column = end;
}

void screenCarriageReturn(Screen& screen) { screen.column = 0; }

void screenLineFeed(Screen& screen) {
  if (!screen.isWide) {
    size_t end = screen.row.find_last_not_of(' ');
    end = end == std::string::npos ? 0 : end + 1;
    screen.out.append(screen.row, 0, end);
    screen.out += '\n';
    screen.row.clear();
    return;
  }
  const char32_t* row = screen.wide.data();
  size_t end = screen.wide.size();
  while (end > 0 && row[end - 1] == U' ') --end;
  for (size_t i = 0; i < end; ++i) appendUtf8(&screen.out, row[i]);
  screen.out += '\n';
  screen.wide.clear();
  screen.isWide = false;
}

void screenFinish(Screen& screen) {
  // A row of blanks alone is not empty, so it still yields a bare newline.
  if (!screen.row.empty() || !screen.wide.empty()) screenLineFeed(screen);
}

}  // namespace veldix
