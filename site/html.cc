#include "site/html.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/cp437.h"
#include "text/display.h"
#include "text/utf8.h"

namespace veldix {
namespace {

// The entity for each of the five characters HTML reads; null for others.
const char* htmlEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// What each byte of list text becomes in HTML, worked out once: a site
// writes every byte of the list. The glyphs and tab stops are the ones
// list text has everywhere (platform/display.h); HTML only adds escapes.
struct ByteForms {
  std::array<char, 8> text[256];
  uint8_t length[256];
  bool plain[256];  // the byte is its own form
  ByteForms() {
    for (int b = 0; b < 256; ++b) {
      std::string form;
      if (const char* entity = htmlEntity(static_cast<char>(b))) {
        form = entity;
      } else {
        appendUtf8(&form, listCharacter(static_cast<uint8_t>(b)));
      }
      length[b] = static_cast<uint8_t>(form.size());
      std::memcpy(text[b].data(), form.data(), form.size());
      plain[b] = form.size() == 1 && form[0] == static_cast<char>(b) && b != '\t';
    }
  }
};

// Made before main: its only inputs are constant tables, and the text
// paths then read it without a check for its first use.
const ByteForms kByteForms;

const ByteForms& byteForms() { return kByteForms; }

void appendEscapedChar(std::string* out, char c) {
  if (const char* entity = htmlEntity(c)) {
    *out += entity;
  } else {
    out->push_back(c);
  }
}

// Where the bytes from `i` stop being printable ASCII other than the five
// that HTML reads, looking at 16 bytes at a time. The last few bytes of a
// text of 16 or more are looked at in the 16 that end it, so nothing past
// the text is read; a shorter text goes byte by byte.
size_t plainRunEnd(const char* data, size_t i, size_t n, const bool* plain) {
  typedef signed char Bytes __attribute__((vector_size(16)));
  typedef uint64_t Words __attribute__((vector_size(16)));
  typedef unsigned __int128 Mask;
  auto specials = [](const char* at) {
    Bytes b;
    std::memcpy(&b, at, sizeof b);
    // Signed, bytes from 0x80 up are below 0x20 too.
    Bytes special = (b < 0x20) | (b == 0x7F) | (b == '&') | (b == '<') | (b == '>') |
                    (b == '"') | (b == '\'');
    Words words = reinterpret_cast<Words>(special);
    return Mask{words[0]} | (Mask{words[1]} << 64);
  };
  auto firstSet = [](Mask mask) {
    auto low = static_cast<uint64_t>(mask);
    return low != 0 ? static_cast<size_t>(__builtin_ctzll(low)) / 8
                    : 8 + static_cast<size_t>(
                              __builtin_ctzll(static_cast<uint64_t>(mask >> 64))) /
                              8;
  };
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 16 <= n) {
      Mask mask = specials(data + i);
      if (mask != 0) return i + firstSet(mask);
      i += 16;
    }
    if (i < n && n >= 16) {
      size_t skip = 16 - (n - i);  // bytes of the window before i
      Mask mask = specials(data + n - 16) >> (8 * skip);
      return mask != 0 ? i + firstSet(mask) : n;
    }
  }
  while (i < n && plain[static_cast<uint8_t>(data[i])]) ++i;
  return i;
}

void appendUnicodeEscape(std::string* out, char32_t cp) {
  static const char kDigits[] = "0123456789ABCDEF";
  *out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out->push_back(kDigits[(cp >> shift) & 0xF]);
}

}  // namespace

void appendHtmlListText(std::string* out, std::string_view bytes, size_t* column) {
  const ByteForms& forms = byteForms();
  size_t col = *column;
  const char* data = bytes.data();
  const size_t n = bytes.size();
  size_t from = 0;  // the start of the plain run not yet copied
  // A byte that is not its own form, after the plain run before it.
  auto change = [&](size_t at) {
    out->append(data + from, at - from);
    col += at - from;
    from = at + 1;
    auto b = static_cast<uint8_t>(data[at]);
    if (b == '\t') {
      size_t next = nextTabStop(col);
      out->append(next - col, ' ');
      col = next;
      return;
    }
    out->append(forms.text[b].data(), forms.length[b]);
    ++col;
  };
  size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time: one mask of the bytes to change, each taken in
  // turn, and the plain runs between them copied whole.
  auto specials = [](const char* at) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Signed, bytes from 0x80 up are below 0x20 too.
    __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)),
                     _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('&')),
                                  _mm_cmpeq_epi8(b, _mm_set1_epi8('<'))),
                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('>')),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(b, _mm_set1_epi8('\''))))));
    return static_cast<uint32_t>(_mm_movemask_epi8(special));
  };
  auto changeAll = [&](size_t base, uint32_t mask) {
    while (mask != 0) {
      change(base + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  };
  for (; i + 16 <= n; i += 16) changeAll(i, specials(data + i));
  // The last few bytes of a text of 16 or more, in the 16 that end it.
  if (i < n && n >= 16) {
    changeAll(i, specials(data + n - 16) >> (16 - (n - i)));
    i = n;
  }
#endif
  for (; i < n; ++i) {
    if (!forms.plain[static_cast<uint8_t>(data[i])]) change(i);
  }
  out->append(data + from, n - from);
  col += n - from;
  *column = col;
}

void appendHtmlEscaped(std::string* out, std::string_view utf8) {
  const bool* plain = byteForms().plain;
  for (size_t i = 0; i < utf8.size();) {
    // Runs of printable ASCII go whole; a byte that ends one is looked at
    // alone, and only the five that HTML reads change.
    size_t run = plainRunEnd(utf8.data(), i, utf8.size(), plain);
    out->append(utf8.data() + i, run - i);
    i = run;
    if (i < utf8.size()) appendEscapedChar(out, utf8[i++]);
  }
}

std::string listTextUtf8(std::string_view bytes) {
  std::string out;
  listTextUtf8(bytes, &out);
  return out;
}

void listTextUtf8(std::string_view bytes, std::string* out) {
  out->clear();
  out->reserve(bytes.size() + 16);
  // Runs of bytes that stand for themselves are copied; the rest go
  // through the one rule for list text, a byte at a time.
  const bool* plain = byteForms().plain;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t run = plainRunEnd(bytes.data(), i, bytes.size(), plain);
    out->append(bytes.data() + i, run - i);
    column += run - i;
    i = run;
    if (i < bytes.size()) column = appendListText(out, bytes.substr(i++, 1), column);
  }
  while (!out->empty() && out->back() == ' ') out->pop_back();
}

void appendLinkedLine(std::string* out, std::string_view line,
                      const std::vector<LinkSpan>& links) {
  size_t column = 0;
  size_t at = 0;
  for (const LinkSpan& link : links) {
    appendHtmlListText(out, line.substr(at, link.begin - at), &column);
    *out += "<a href=\"";
    appendHtmlEscaped(out, link.page);
    if (!link.anchor.empty()) {
      out->push_back('#');
      appendHtmlEscaped(out, link.anchor);
    }
    *out += "\">";
    appendHtmlListText(out, line.substr(link.begin, link.end - link.begin), &column);
    *out += "</a>";
    at = link.end;
  }
  appendHtmlListText(out, line.substr(at), &column);
}

void appendJsString(std::string* out, std::string_view utf8) {
  out->push_back('"');
  const bool* plain = byteForms().plain;
  for (size_t i = 0; i < utf8.size();) {
    // Runs of printable ASCII without a backslash go whole; the byte that
    // ends one is looked at below.
    size_t run = plainRunEnd(utf8.data(), i, utf8.size(), plain);
    const void* backslash = std::memchr(utf8.data() + i, '\\', run - i);
    if (backslash != nullptr)
      run = static_cast<size_t>(static_cast<const char*>(backslash) - utf8.data());
    out->append(utf8.data() + i, run - i);
    i = run;
    if (i == utf8.size()) break;
    char c = utf8[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' &&
        c != '&') {
      out->push_back(c);
      ++i;
      continue;
    }
    size_t length = 1;
    char32_t cp = 0xFFFD;
    decodeUtf8(utf8, i, &cp, &length);
    switch (cp) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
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
