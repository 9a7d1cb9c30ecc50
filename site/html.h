// Writing list text into HTML and JavaScript. List text is code page 437:
// every byte becomes its glyph in UTF-8, control bytes included, and every
// character that HTML gives a meaning becomes an entity, so no list text can
// open a tag, a script or a link; links come only from LinkSpans.
#ifndef VELDIX_SITE_HTML_H_
#define VELDIX_SITE_HTML_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldix {

// Appends list bytes as escaped HTML text, tabs as blanks up to the next
// 8-column stop. *column is the column the text starts at, and is left at
// the column after it.
void appendHtmlListText(std::string* out, std::string_view bytes, size_t* column);

// Appends UTF-8 text of our own (names, selectors, page names) escaped for
// HTML text and for attribute values in double or single quotes.
void appendHtmlEscaped(std::string* out, std::string_view utf8);

// List bytes as UTF-8 text: glyphs, tabs expanded, blanks at the end cut.
// For titles where they are not HTML (the search data).
std::string listTextUtf8(std::string_view bytes);
// The same into *out, which it replaces, so that one string serves many.
void listTextUtf8(std::string_view bytes, std::string* out);

// A link over bytes [begin, end) of a line, to `page` (empty: the page it
// is on) and `anchor` there (empty: its top). Both are ours, not list text.
struct LinkSpan {
  size_t begin = 0;
  size_t end = 0;
  std::string_view page;
  std::string_view anchor;
};

// Appends one list line as escaped HTML with the links given, which are in
// order and do not overlap.
void appendLinkedLine(std::string* out, std::string_view line,
                      const std::vector<LinkSpan>& links);

// Appends UTF-8 text as a JavaScript string literal in double quotes, safe
// inside a <script> element and in any file a <script> loads: quotes,
// backslashes, control characters, <, >, &, U+2028 and U+2029 as escapes.
// A byte that is not part of valid UTF-8 becomes U+FFFD.
void appendJsString(std::string* out, std::string_view utf8);

}  // namespace veldix

#endif  // VELDIX_SITE_HTML_H_
