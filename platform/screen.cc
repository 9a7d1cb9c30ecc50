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

void screenCarriageReturn(Screen& screen) { screen.column = 0; }

void screenLineFeed(Screen& screen) {
  size_t end = screen.row.find_last_not_of(U' ');
  if (end != std::u32string::npos) {
    for (size_t i = 0; i <= end; ++i) appendUtf8(&screen.out, screen.row[i]);
  }
  screen.out += '\n';
  screen.row.clear();
}

void screenFinish(Screen& screen) {
  if (!screen.row.empty()) screenLineFeed(screen);
}

}  // namespace veldix
