/*
 * Turns text into pieces of a web page, from two kinds of input that must not be mixed. List text
 * is raw single bytes: a tab becomes spaces up to the next multiple of eight, and any other byte
 * is replaced by its UTF-8 or entity form. Text that is already UTF-8 is only escaped, for HTML or
 * as a JavaScript string literal. A line with links uses both and carries one column count through
 * its pieces, so that tab stops stay in place around a link.
 */
#include "show/html.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace veldix {
namespace {

// What each byte of list text becomes in HTML, worked out once: a site
// writes every byte of the list.
struct ByteForms {
  // Eight bytes are enough: the longest entity here takes six and a UTF-8 character at most four.
  std::array<char, 8> text[256];
  uint8_t length[256];
  ByteForms() {
    for (int b = 0; b < 256; ++b) {
      std::string form;
      switch (b) {
        case '&': form = "&amp;"; break;
        case '<': form = "&lt;"; break;
        case '>': form = "&gt;"; break;
        case '"': form = "&quot;"; break;
        case '\'': form = "&#39;"; break;
        default: appendUtf8(&form, cp437Glyph(static_cast<uint8_t>(b)));
      }
      length[b] = static_cast<uint8_t>(form.size());
      std::memcpy(text[b].data(), form.data(), form.size());
    }
  }
};

const ByteForms& byteForms() {
  static const ByteForms forms;
  return forms;
}

// Going byte by byte works for UTF-8 too, since the bytes of a multi-byte character are 0x80 or
// above and match none of these cases.
void appendEscapedChar(std::string* out, char c) {
  switch (c) {
    case '&': *out += "&amp;"; break;
    case '<': *out += "&lt;"; break;
    case '>': *out += "&gt;"; break;
    case '"': *out += "&quot;"; break;
    case '\'': *out += "&#39;"; break;
    default: out->push_back(c);
  }
}

// Decodes one UTF-8 character at text[i]; 0xFFFD and one byte for anything
// that is not a valid, shortest form.
char32_t decodeUtf8(std::string_view text, size_t i, size_t* length) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t first = byte(i);
  *length = 1;
  if (first < 0x80) return first;
  size_t n;
  char32_t cp;
  if (first >= 0xC2 && first <= 0xDF) {
    n = 2;
    cp = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    n = 3;
    cp = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    n = 4;
    cp = first & 0x07;
  } else {
    return 0xFFFD;
  }
  // A character cut off by the end of the text leaves *length at 1, so the caller goes on at the
  // very next byte.
  if (i + n > text.size()) return 0xFFFD;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length. Overlong forms fail here: E0 80 80 passes the loop but gives 0, below the
  // 0x800 that three bytes must reach.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0xFFFD;
  }
  *length = n;
  return cp;
}

void appendUnicodeEscape(std::string* out, char32_t cp) {
  static const char kDigits[] = "0123456789ABCDEF";
  *out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kDigits[(cp >> shift) & 0xF]);
}

}  // namespace

void appendHtmlListText(std::string* out, std::string_view bytes, size_t* column) {
  const ByteForms& forms = byteForms();
  size_t col = *column;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == '\t') {
      // Column 3 goes to 8 and column 8 to 16, so a tab adds one to eight spaces.
      size_t next = (col / 8 + 1) * 8;
      out->append(next - col, ' ');
      col = next;
      continue;
    }
    out->append(forms.text[b].data(), forms.length[b]);
    ++col;
  }
  *column = col;
}

void appendHtmlEscaped(std::string* out, std::string_view utf8) {
  for (char c : utf8) appendEscapedChar(out, c);
}

std::string listTextUtf8(std::string_view bytes) {
  std::string out;
  size_t column = 0;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == '\t') {
      size_t next = (column / 8 + 1) * 8;
      out.append(next - column, ' ');
      column = next;
      continue;
    }
    appendUtf8(&out, cp437Glyph(b));
    ++column;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void appendLinkedLine(std::string* out, std::string_view line,
                      const std::vector<LinkSpan>& links) {
  size_t column = 0;
  size_t at = 0;
  for (const LinkSpan& link : links) {
    // Links must be in order and not overlap: link.begin - at is unsigned and would wrap if a link
    // began before the last one ended.
    appendHtmlListText(out, line.substr(at, link.begin - at), &column);
    *out += "<a href=\"";
    appendHtmlEscaped(out, link.href);
    *out += "\">";
    appendHtmlListText(out, line.substr(link.begin, link.end - link.begin), &column);
    *out += "</a>";
    at = link.end;
  }
  appendHtmlListText(out, line.substr(at), &column);
}

void appendJsString(std::string* out, std::string_view utf8) {
  out->push_back('"');
  for (size_t i = 0; i < utf8.size();) {
    size_t length;
    char32_t cp = decodeUtf8(utf8, i, &length);
    switch (cp) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      // Escaped so that a closing script tag in the text cannot end the element around it; older
      // JavaScript also takes 2028 and 2029 as line ends.
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        appendUnicodeEscape(out, cp);
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          appendUnicodeEscape(out, cp);
        } else if (cp == 0xFFFD && length == 1) {
          // Length 1 marks a byte that did not decode; a real U+FFFD takes three bytes and is
          // copied below.
          appendUtf8(out, cp);
        } else {
          out->append(utf8.substr(i, length));
        }
    }
    i += length;
  }
  out->push_back('"');
}

}  // namespace veldix
