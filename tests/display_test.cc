// How list text and names are shown, by both programs.
#include "text/display.h"

#include <gtest/gtest.h>

#include <string>

namespace veldix {
namespace {

TEST(DisplayTest, ListTextIsCodePage437WithTabStops) {
  struct Case {
    std::string text;
    size_t column;
    std::string shown;
    size_t after;
  };
  const Case cases[] = {
      {"plain", 0, "plain", 5},
      {"a\tb", 0, "a       b", 9},
      {"12345678\tx", 0, "12345678        x", 17},
      {"\t\t|", 0, "                |", 17},
      {"\tx", 5, "   x", 9},  // the stop counts from where the text starts
      {"AH = 00h\t\xB3 box", 0, "AH = 00h        \xE2\x94\x82 box", 21},
      {"\x1B[2J", 0, "\xE2\x86\x90[2J", 4},   // ESC as its arrow glyph
      {std::string("a\0b", 3), 0, "a b", 3},  // NUL as a blank
      {"\x07\x08\x7F", 0, "\xE2\x80\xA2\xE2\x97\x98\xE2\x8C\x82", 3},
      {"\x9B\x80\xFF", 0, "\xC2\xA2\xC3\x87\xC2\xA0", 3},  // never a C1 control
      {"\xC3\xA9", 0, "\xE2\x94\x9C\xE2\x8C\x90", 2},      // bytes, not UTF-8
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(appendListText(&out, c.text, c.column), c.after) << c.text;
    EXPECT_EQ(out, c.shown) << c.text;
  }
}

TEST(DisplayTest, NamesShowValidUtf8AndNothingThatDrivesATerminal) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.lst", "plain.lst"},
      {"caf\xC3\xA9.lst", "caf\xC3\xA9.lst"},  // UTF-8 passes
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\x1B]0;x\x07.lst", "\xE2\x86\x90]0;x\xE2\x80\xA2.lst"},
      {"tab\there", "tab\xE2\x97\x8Bhere"},
      {"c1\xC2\x9B"
       "2J",
       "c1\xEF\xBF\xBD"
       "2J"},                                        // an 8-bit CSI as U+FFFD
      {"bad\xFF", "bad\xC2\xA0"},                    // not UTF-8: code page 437
      {"\xC3", "\xE2\x94\x9C"},                      // cut short
      {"\xE0\x80\xAF", "\xCE\xB1\xC3\x87\xC2\xBB"},  // overlong
      {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},  // a surrogate
      {"no\x1Bsuch\tname\xC2\x85\xFF.lst",
       "no\xE2\x86\x90such\xE2\x97\x8Bname\xEF\xBF\xBD\xC2\xA0.lst"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace veldix
