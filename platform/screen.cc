/*
 * Keeps the current row as code points that later characters overwrite in place, and narrows or
 * encodes it into the output only when a line feed or the end of the run finishes it. A carriage
 * return moves just the cursor, so the text already in the row stays until something is put over
 * it.
 */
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
  const char32_t* row = screen.row.data();
  size_t end = screen.row.size();
  while (end > 0 && row[end - 1] == U' ') --end;
  // Rows are nearly always ASCII: those are narrowed in one pass.
  char32_t bits = 0;
  // The OR of all characters stays below 0x80 only if each one does: one box-drawing character
  // such as U+2500 sends the whole row to appendUtf8.
  for (size_t i = 0; i < end; ++i) bits |= row[i];
  if (bits < 0x80) {
    size_t at = screen.out.size();
    screen.out.resize(at + end + 1);
    char* out = screen.out.data() + at;
    for (size_t i = 0; i < end; ++i) out[i] = static_cast<char>(row[i]);
    out[end] = '\n';
  } else {
    for (size_t i = 0; i < end; ++i) appendUtf8(&screen.out, row[i]);
    screen.out += '\n';
  }
  screen.row.clear();
}

void screenFinish(Screen& screen) {
  if (!screen.row.empty()) screenLineFeed(screen);
}

}  // namespace veldix
