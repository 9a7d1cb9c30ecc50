#include "site/html.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "text/display.h"

namespace veldix {
namespace {

std::string listText(std::string_view bytes, size_t column = 0) {
  std::string out;
  appendHtmlListText(&out, bytes, &column);
  return out;
}

struct TextCase {
  std::string bytes;
  std::string html;
};

TEST(HtmlListText, EscapesEveryByteThatHtmlReads) {
  const TextCase cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;"},
      {"AT&T &amp;", "AT&amp;T &amp;amp;"},
      {"'$'-terminated", "&#39;$&#39;-terminated"},
      {"<!-- -->", "&lt;!-- --&gt;"},
      // Control bytes show as their glyphs, never as themselves.
      {std::string("\x00", 1), " "},
      {"\x01\x02\x1B\x7F", "\u263A\u263B\u2190\u2302"},
      {"\r\n\f\b", "\u266A\u25D9\u2640\u25D8"},
      // The upper half is code page 437, not Latin-1.
      {"\x80\x82\xB3\xC4\xDB", "\u00C7\u00E9\u2502\u2500\u2588"},
      {"\xE1\xF8\xFE\xFF", "\u00DF\u00B0\u25A0\u00A0"},
      // Tabs go to the next stop of 8 columns.
      {"a\tb", "a       b"},
      {"\t", "        "},
      {"1234567\tx", "1234567 x"},
      {"12345678\tx", "12345678        x"},
      {"a\t\tb", "a               b"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(listText(c.bytes), c.html) << "bytes: " << c.bytes;
  }
}

TEST(HtmlListText, TabsCountFromTheColumnGiven) {
  size_t column = 5;
  std::string out;
  appendHtmlListText(&out, "\tx", &column);
  EXPECT_EQ(out, "   x");
  EXPECT_EQ(column, 9u);
  // An entity is one column: it stands for one byte.
  column = 0;
  out.clear();
  appendHtmlListText(&out, "<&>\t|", &column);
  EXPECT_EQ(out, "&lt;&amp;&gt;     |");
  EXPECT_EQ(column, 9u);
}

// Whether `html` holds a raw control byte, a character that could start
// markup, or an ampersand that starts no entity we write.
std::string firstUnsafe(const std::string& html) {
  static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  for (size_t i = 0; i < html.size(); ++i) {
    auto b = static_cast<unsigned char>(html[i]);
    if (b < 0x20 && b != '\n') return "control byte at " + std::to_string(i);
    if (b == 0x7F || b == '<' || b == '>' || b == '"' || b == '\'') {
      return "raw character at " + std::to_string(i);
    }
    if (b == '&') {
      bool known = false;
      for (const char* e : kEntities) known = known || html.compare(i, strlen(e), e) == 0;
      if (!known) return "bare & at " + std::to_string(i);
    }
  }
  return "";
}

bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80         ? 1
               : (b >> 5) == 6  ? 2
               : (b >> 4) == 14 ? 3
               : (b >> 3) == 30 ? 4
                                : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

TEST(HtmlListText, NoByteValueComesOutRawOrUnsafe) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\t') all.push_back(static_cast<char>(b));
  }
  std::string html = listText(all);
  EXPECT_EQ(firstUnsafe(html), "");
  EXPECT_TRUE(validUtf8(html));
  // One character a byte: the escapes and glyphs keep columns.
  size_t characters = 0;
  for (size_t i = 0; i < html.size(); ++i) {
    auto b = static_cast<unsigned char>(html[i]);
    if ((b & 0xC0) == 0x80) continue;
    if (b == '&') i = html.find(';', i);
    ++characters;
  }
  EXPECT_EQ(characters, all.size());
}

// The plain text between special bytes is found 16 bytes at a time, with a
// window over the end of the text: a special byte at any place of a text of
// any length must still be seen, and nothing around the text read.
TEST(HtmlListText, SpecialBytesAreFoundAtEveryPlace) {
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char special : {'<', '&', '\t', '\x01', '\xB3', '\x7F'}) {
        std::string text(length, 'a');
        text[at] = special;
        std::string expected;
        for (size_t i = 0; i < length; ++i) {
          expected += i == at ? listText(std::string(1, special), i) : "a";
        }
        // Behind the text's end stand bytes that would need escaping.
        std::string padded = text + "<<<<<<<<<<<<<<<<";
        EXPECT_EQ(listText(std::string_view(padded).substr(0, length)), expected)
            << "length " << length << ", byte " << int(special) << " at " << at;
      }
    }
  }
}

TEST(HtmlEscaped, EscapesMarkupAndQuotes) {
  std::string out;
  appendHtmlEscaped(&out, "a<b>&\"c'\xE2\x80\x94");
  EXPECT_EQ(out, "a&lt;b&gt;&amp;&quot;c&#39;\xE2\x80\x94");
}

// Plain runs are copied 16 bytes at a time: a character that needs an
// escape must get it at every place in a long text, across those windows
// and in the last bytes.
TEST(HtmlEscaped, EscapesAtEveryPlaceInALongText) {
  const std::pair<std::string, std::string> forms[] = {
      {"<", "&lt;"}, {"&", "&amp;"}, {"'", "&#39;"}, {"\xE2\x80\x94", "\xE2\x80\x94"}};
  for (const auto& [text, escaped] : forms) {
    for (size_t at = 0; at <= 40; ++at) {
      std::string out;
      appendHtmlEscaped(&out, std::string(at, 'a') + text + std::string(40 - at, 'b'));
      EXPECT_EQ(out, std::string(at, 'a') + escaped + std::string(40 - at, 'b'))
          << text << " at " << at;
    }
  }
}

TEST(HtmlLinkedLine, LinksOnlyTheSpansGiven) {
  struct Case {
    std::string line;
    std::vector<LinkSpan> links;
    std::string html;
  };
  const Case cases[] = {
      {"SeeAlso: AH=01h",
       {{9, 15, "", "21-01"}},
       "SeeAlso: <a href=\"#21-01\">AH=01h</a>"},
      {"SeeAlso: AH=01h,INT 2F",
       {{9, 15, "", "21-01"}, {16, 22, "int-2F.html", "2F"}},
       "SeeAlso: <a href=\"#21-01\">AH=01h</a>,<a href=\"int-2F.html#2F\">INT 2F</a>"},
      // Columns run on through links, so tabs after one still line up.
      {"\tX\tY", {{1, 2, "", "x"}}, "        <a href=\"#x\">X</a>       Y"},
      // Text inside a link is escaped like any other; so is the address.
      {"<b>", {{0, 3, "a\"b", "c<d"}}, "<a href=\"a&quot;b#c&lt;d\">&lt;b&gt;</a>"},
      {"no links <i>", {}, "no links &lt;i&gt;"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendLinkedLine(&out, c.line, c.links);
    EXPECT_EQ(out, c.html) << "line: " << c.line;
  }
}

TEST(ListTextUtf8, GlyphsTabsAndNoTrailingBlanks) {
  EXPECT_EQ(listTextUtf8("INT 21 - DOS 2+ - IOCTL\t  "), "INT 21 - DOS 2+ - IOCTL");
  EXPECT_EQ(listTextUtf8("a\tb\xB3"), "a       b\u2502");
  EXPECT_EQ(listTextUtf8(std::string("\x00x", 2)), " x");
  EXPECT_EQ(listTextUtf8("<&>"), "<&>");  // not HTML: the search data escapes it
}

// Long plain runs are copied 16 bytes at a time; what comes out must still
// be the list's one rule for its text, tab stops counted across the runs.
TEST(ListTextUtf8, LongRunsGiveWhatTheListTextRuleGives) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const std::string texts[] = {
      everyByte,
      "A title of more than sixteen bytes\tthen a tab\xB3 and a glyph",
      "seventeen bytes!!\t",
      std::string(40, 'x') + "\t\t" + std::string(20, 'y') + "\xDB",
      "\t" + std::string(31, 'z') + "&<>\"'" + std::string(16, 'w'),
  };
  for (const std::string& text : texts) {
    std::string expected;
    appendListText(&expected, text);
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(listTextUtf8(text), expected) << text.size() << " bytes";
  }
}

std::string js(std::string_view text) {
  std::string out;
  appendJsString(&out, text);
  return out;
}

TEST(JsString, EscapesWhatEndsAStringOrAScript) {
  const TextCase cases[] = {
      {"plain text", "\"plain text\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"'single'", "\"'single'\""},
      {"</script><script>alert(1)</script>",
       "\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)\\u003C/script\\u003E\""},
      {"<!--", "\"\\u003C!--\""},
      {"a&b", "\"a\\u0026b\""},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9para", "\"line\\u2028sep\\u2029para\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
      // Other UTF-8 passes; bytes that are not UTF-8 become U+FFFD.
      {"\u2502 \u00E9 \U0001F600", "\"\u2502 \u00E9 \U0001F600\""},
      {"\xFF", "\"\uFFFD\""},
      {"\xE2\x80", "\"\uFFFD\uFFFD\""},
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(js(c.bytes), c.html) << "text: " << c.bytes;
  }
}

// Reads a literal appendJsString wrote back into UTF-8.
std::string unescapeJs(const std::string& literal) {
  std::string out;
  EXPECT_EQ(literal.front(), '"');
  EXPECT_EQ(literal.back(), '"');
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    char c = literal[i];
    EXPECT_NE(c, '"') << "a bare quote ends the string early";
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    char e = literal[++i];
    if (e == 'u') {
      char32_t cp =
          static_cast<char32_t>(std::stoul(literal.substr(i + 1, 4), nullptr, 16));
      i += 4;
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else {
        out += cp == 0x2028 ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
      }
    } else {
      out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
    }
  }
  return out;
}

TEST(JsString, EscapesAtEveryPlaceInALongText) {
  const std::pair<std::string, std::string> forms[] = {{"\\", "\\\\"},
                                                       {"\"", "\\\""},
                                                       {"<", "\\u003C"},
                                                       {"\n", "\\n"},
                                                       {"\x7F", "\\u007F"},
                                                       {"\xE2\x80\xA8", "\\u2028"},
                                                       {"\xC3\xA9", "\xC3\xA9"},
                                                       {"\xFF", "\xEF\xBF\xBD"},
                                                       {"'", "'"}};
  for (const auto& [text, escaped] : forms) {
    for (size_t at = 0; at <= 40; ++at) {
      EXPECT_EQ(js(std::string(at, 'a') + text + std::string(40 - at, 'b')),
                "\"" + std::string(at, 'a') + escaped + std::string(40 - at, 'b') + "\"")
          << "at " << at;
    }
  }
}

TEST(JsString, ValidTextComesBackWhole) {
  std::string text;
  for (int b = 0; b < 0x80; ++b) text.push_back(static_cast<char>(b));
  text += "\xE2\x80\xA8\xE2\x80\xA9\u2502\u00A0";
  std::string literal = js(text);
  for (char c : literal) {
    auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 || b == '<' || b == '>' || b == '&') << "raw byte " << int(b);
  }
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_EQ(unescapeJs(literal), text);
}

}  // namespace
}  // namespace veldix
