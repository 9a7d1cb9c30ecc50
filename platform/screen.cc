#include "platform/screen.h"

#include "platform/cp437.h"

namespace veldix {

void screenPut(Screen& screen, char32_t character) {
  if (screen.row.size() <= screen.column) {
    screen.row.resize(screen.column + 1, U' ');
  }
  screen.row[screen.column] = character;
  ++screen.column;
}

void screenPutAscii(Screen& screen, const char* text, size_t length) {
  size_t end = screen.column + length;
  if (screen.row.size() < end) screen.row.resize(end, U' ');
  char32_t* at = screen.row.data() + screen.column;
  for (size_t i = 0; i < length; ++i) at[i] = static_cast<unsigned char>(text[i]);
  screen.column = end;
}

void screenCarriageReturn(Screen& screen) { screen.column = 0; }

void screenLineFeed(Screen& screen) {
  size_t end = screen.row.find_last_not_of(U' ');
  if (end != std::u32string::npos) {
    for (size_t i = 0; i <= end; ++i) {
      char32_t c = screen.row[i];
      if (c < 0x80) {
        screen.out += static_cast<char>(c);
      } else {
        appendUtf8(&screen.out, c);
      }
    }
  }
  screen.out += '\n';
  screen.row.clear();
}

void screenFinish(Screen& screen) {
  if (!screen.row.empty()) screenLineFeed(screen);
}

}  // namespace veldix
