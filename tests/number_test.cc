/*
 * Runs wholeNumber over decimal and $-prefixed hexadecimal texts: leading spaces and one sign are
 * accepted, and text that does not convert to its very end gives 0.
 */
#include "scan/number.h"

#include <gtest/gtest.h>

namespace veldix {
namespace {

TEST(NumberTest, WholeNumberConversion) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Hexadecimal fills all 32 bits, so $FFFFFFFF is -1; decimal past int32_t gives 0.
  const Case cases[] = {
      {"0001", 1},
      {"12", 12},
      {"  42", 42},
      {"+7", 7},
      {"-1", -1},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"12)", 0},
      {"12 ", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"$", 0},
      {"+$", 0},
      {"1-", 0},
      {"\t5", 0},
      {"0x12", 0},
      {"$G", 0},
      {"99999999999", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wholeNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace veldix
