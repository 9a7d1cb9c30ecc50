/*
 * Checks the text helpers that find, take, delete and insert within a line. Positions count from
 * 1, 0 means not found, and a line holds at most 255 bytes.
 */
#include "scan/line.h"

#include <gtest/gtest.h>

namespace veldix {
namespace {

TEST(LineTest, FindAndTake) {
  EXPECT_EQ(findText("abcBXd", "BX"), 4);
  EXPECT_EQ(findText("abc", "BX"), 0);
  EXPECT_EQ(takeText("abcdef", 5, 4), "ef");  // clipped at the end
  EXPECT_EQ(takeText("abc", 4, 2), "");
  EXPECT_EQ(takeText("abc", 1, 0), "");
  EXPECT_EQ(takeText("abc", 1, -1), "");
}

TEST(LineTest, DeleteAndInsert) {
  struct Case {
    const char* line;
    int position;
    int count;
    const char* after;
  };
  // Position 5 of "abcdef" leaves two characters, so a count of 9 removes just "ef". Positions
  // outside the line remove nothing, even when the count would reach into it.
  const Case deletes[] = {{"abcdef", 2, 2, "adef"}, {"abcdef", 5, 9, "abcd"},
                          {"abc", 4, 1, "abc"},     {"abc", 0, 2, "abc"},
                          {"abc", -1, 2, "abc"},    {"abc", 1, 0, "abc"}};
  for (const Case& c : deletes) {
    std::string line = c.line;
    deleteText(line, c.position, c.count);
    EXPECT_EQ(line, c.after) << c.line << " " << c.position;
  }
  std::string line = "abc";
  insertText(line, "XY", 2);
  EXPECT_EQ(line, "aXYbc");
  insertText(line, "!", 40);  // past the end appends
  EXPECT_EQ(line, "aXYbc!");
  // 254 and 3 make 257, so two bytes fall off the end and the inserted text stays whole.
  std::string full(254, 'a');
  insertText(full, "xyz", 1);
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.substr(0, 4), "xyza");
}

}  // namespace
}  // namespace veldix
