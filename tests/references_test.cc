#include "reader/references.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace veldix {
namespace {

// "AH=4B" style, registers in record order; "INT 2F" or "same" first; a
// table as "table 16". Only what the reference gives is named.
std::string describe(const TextReference& ref) {
  if (ref.kind == TextReference::Kind::kTable)
    return "table " + std::to_string(ref.table);
  char buffer[16];
  std::string out;
  const RegisterValues& given = ref.selector.registers;
  if (ref.selector.anyInterrupt) {
    out = "same";
  } else {
    std::snprintf(buffer, sizeof buffer, "INT %02X", ref.selector.intNo);
    out = buffer;
  }
  static const char* const kNames[] = {"AH", "AL", "BH", "BL", "CH", "CL", "DH", "DL"};
  for (int r = 0; r < kByteRegisters; ++r) {
    if (given.mask & (1u << r)) {
      std::snprintf(buffer, sizeof buffer, " %s=%02X", kNames[r], given.regs[r]);
      out += buffer;
    }
  }
  if ((given.mask & kMaskSI) == kMaskSI) {
    std::snprintf(buffer, sizeof buffer, " SI=%04X", given.si);
    out += buffer;
  }
  if ((given.mask & kMaskDI) == kMaskDI) {
    std::snprintf(buffer, sizeof buffer, " DI=%04X", given.di);
    out += buffer;
  }
  if (!ref.name.empty()) out += " \"" + ref.name + "\"";
  return out;
}

// Each found span as "text -> meaning".
std::vector<std::string> found(std::string_view line, ReferenceState* state) {
  std::vector<std::string> out;
  size_t last = 0;
  std::vector<ReferenceSpan> spans = {ReferenceSpan{}};  // cleared first
  findReferences(line, state, &spans);
  for (const ReferenceSpan& span : spans) {
    EXPECT_LE(last, span.begin) << "spans overlap or are out of order in: " << line;
    EXPECT_LT(span.begin, span.end);
    EXPECT_LE(span.end, line.size());
    last = span.end;
    out.push_back(std::string(line.substr(span.begin, span.end - span.begin)) + " -> " +
                  describe(span.ref));
  }
  return out;
}

struct LineCase {
  const char* line;
  std::vector<std::string> expected;
};

TEST(FindReferences, OneLine) {
  const LineCase cases[] = {
      // The forms of a "SeeAlso:" list.
      {"SeeAlso: AH=4Bh", {"AH=4Bh -> same AH=4B"}},
      {"SeeAlso: AX=4B00h,AL=01h",
       {"AX=4B00h -> same AH=4B AL=00", "AL=01h -> same AL=01"}},
      {"SeeAlso: INT 2F/AX=1234h", {"INT 2F/AX=1234h -> INT 2F AH=12 AL=34"}},
      {"SeeAlso: INT 2F", {"INT 2F -> INT 2F"}},
      {"SeeAlso: INT 21/AH=4Ch", {"INT 21/AH=4Ch -> INT 21 AH=4C"}},
      {"SeeAlso: INT 21/AH=4Ch,INT 20",
       {"INT 21/AH=4Ch -> INT 21 AH=4C", "INT 20 -> INT 20"}},
      {"SeeAlso: AX=4B01h\"NAME\",AH=4Ch",
       {"AX=4B01h\"NAME\" -> same AH=4B AL=01 \"NAME\"", "AH=4Ch -> same AH=4C"}},
      {"SeeAlso: INT 2F/AH=4Bh\"TSR, ONE\"",
       {"INT 2F/AH=4Bh\"TSR, ONE\" -> INT 2F AH=4B \"TSR, ONE\""}},
      {"SeeAlso: AH=0Bh/BH=01h", {"AH=0Bh/BH=01h -> same AH=0B BH=01"}},
      {"SeeAlso: AX=B001h/DX=5452h",
       {"AX=B001h/DX=5452h -> same AH=B0 AL=01 DH=54 DL=52"}},
      {"SeeAlso: INT 2F/AX=1100h/BX=4E45h",
       {"INT 2F/AX=1100h/BX=4E45h -> INT 2F AH=11 AL=00 BH=4E BL=45"}},
      {"SeeAlso: AH=59h/BX=0000h", {"AH=59h/BX=0000h -> same AH=59 BH=00 BL=00"}},
      {"SeeAlso: SI=4F52h,DI=4C58h",
       {"SI=4F52h -> same SI=4F52", "DI=4C58h -> same DI=4C58"}},
      {"SeeAlso: DX=5452h/CL=01h", {"DX=5452h/CL=01h -> same CL=01 DH=54 DL=52"}},
      // More registers than a reference usually names, and one given twice.
      {"SeeAlso: AH=01h/AL=02h/BH=03h/BL=04h/CH=05h/CL=06h/DH=07h/DL=08h/SI=0009h",
       {"AH=01h/AL=02h/BH=03h/BL=04h/CH=05h/CL=06h/DH=07h/DL=08h/SI=0009h -> same AH=01 "
        "AL=02 BH=03 BL=04 CH=05 CL=06 DH=07 DL=08 SI=0009"}},
      {"SeeAlso: AH=01h/AL=02h/BH=03h/BL=04h/CH=05h/CL=06h/DH=07h/DL=08h/AH=02h", {}},
      {"SeeAlso: INT 10/AH=01h/AL=02h/BH=03h/BL=04h/CH=05h/CL=06h/DH=07h/DL=08h/DI=0009h",
       {"INT 10/AH=01h/AL=02h/BH=03h/BL=04h/CH=05h/CL=06h/DH=07h/DL=08h/DI=0009h -> INT "
        "10 "
        "AH=01 AL=02 BH=03 BL=04 CH=05 CL=06 DH=07 DL=08 DI=0009"}},
      {"SeeAlso: AX=5D0Ah", {"AX=5D0Ah -> same AH=5D AL=0A"}},
      {"SeeAlso: ax=5d0ah", {}},
      {"SeeAlso: AH=0fh", {"AH=0fh -> same AH=0F"}},
      {"SeeAlso: INT 2Fh", {"INT 2Fh -> INT 2F"}},
      {"SeeAlso:AH=01h", {"AH=01h -> same AH=01"}},
      {"\tSeeAlso: AH=01h", {"AH=01h -> same AH=01"}},
      {"SeeAlso: AH=01h , AH=02h ,", {"AH=01h -> same AH=01", "AH=02h -> same AH=02"}},
      {"SeeAlso: AH=4Ch (DOS 2+)", {"AH=4Ch -> same AH=4C"}},
      // Items that are no topic reference stay text, the rest still count.
      {"SeeAlso: MEM 0040h:0017h,PORT 60h,AH=01h", {"AH=01h -> same AH=01"}},
      {"SeeAlso: AH=4Chx", {}},
      {"SeeAlso: AH=123h", {}},
      {"SeeAlso: AX=12345h", {}},
      {"SeeAlso: INT 123", {}},
      {"SeeAlso: INT 2144", {}},
      {"SeeAlso: INT 2F/BP=0000h", {}},
      {"SeeAlso: AH=4Bh/AX=4C00h", {}},
      {"SeeAlso: AH=4Bh/AX=4B00h", {"AH=4Bh/AX=4B00h -> same AH=4B AL=00"}},
      {"SeeAlso: BP=0000h", {}},
      {"SeeAlso: AH=", {}},
      {"SeeAlso: INT 2F/", {}},
      {"SeeAlso: INT 2F/AH=", {}},
      {"SeeAlso: AX=4B01h\"unclosed", {}},
      {"SeeAlso: AX=4B01h\"\"", {}},
      {"SeeAlso: ", {}},
      {"SeeAlso:", {}},
      // In running text: the items after "see" or "see also", and an
      // interrupt with its registers anywhere.
      {"Note:\tsee AH=01h", {"AH=01h -> same AH=01"}},
      {"\t(see AX=4402h\"DOS 2+\")",
       {"AX=4402h\"DOS 2+\" -> same AH=44 AL=02 \"DOS 2+\""}},
      {"(see also AH=80h)", {"AH=80h -> same AH=80"}},
      {"(See also INT 2F/AX=1100h)", {"INT 2F/AX=1100h -> INT 2F AH=11 AL=00"}},
      {"\tINT 21/AH=4Ch ends the program", {"INT 21/AH=4Ch -> INT 21 AH=4C"}},
      {"calls INT 2F/AX=1100h first", {"INT 2F/AX=1100h -> INT 2F AH=11 AL=00"}},
      {"(see AH=01h,AH=02h and INT 10/AH=00h)",
       {"AH=01h -> same AH=01", "AH=02h -> same AH=02", "INT 10/AH=00h -> INT 10 AH=00"}},
      {"(see AH=01h, AH=02h or #0016)",
       {"AH=01h -> same AH=01", "AH=02h -> same AH=02", "#0016 -> table 16"}},
      {"(see INT 21)", {"INT 21 -> INT 21"}},
      // Look-alikes stay text: register values in entry blocks and tables,
      // an interrupt alone in prose, numbers, words that hold "see".
      {"\tAX = 4401h", {}},
      {"Return:\tAH = 00h", {}},
      {" 00h\tAH=00h in the table", {}},
      {"AH=4Ch is the usual way out", {}},
      {"the handler chains to INT 21 first", {}},
      {"bit 7 set (see below)", {}},
      {"(see the note for AH=01h)", {}},
      {"oversee AH=01h", {}},
      {"INT 21/AH=4Chx", {}},
      {"XINT 21/AH=4Ch", {}},
      {"see AH=01hh", {}},
      {"(see AH=01h AH=02h)", {"AH=01h -> same AH=01"}},
      {"seealso: AH=01h", {}},
      {"Note: SeeAlso: AH=01h", {}},
      // Tables, anywhere: four or five digits.
      {"Return:\tAL = video mode (see #0002)", {"#0002 -> table 2"}},
      {"\tDX = device information word (see #01683)", {"#01683 -> table 1683"}},
      {"(see #0016,#0017)", {"#0016 -> table 16", "#0017 -> table 17"}},
      {"#0001", {"#0001 -> table 1"}},
      {"(see #123) (see #012345) #12a4", {}},
      {"####0123", {"#0123 -> table 123"}},
      {"SeeAlso: #0016,AH=01h", {"#0016 -> table 16", "AH=01h -> same AH=01"}},
      // A number inside a quoted name belongs to the name.
      {"SeeAlso: AX=4B01h\"A #0123 B\"",
       {"AX=4B01h\"A #0123 B\" -> same AH=4B AL=01 \"A #0123 B\""}},
  };
  for (const LineCase& c : cases) {
    ReferenceState state;
    EXPECT_EQ(found(c.line, &state), c.expected) << "line: " << c.line;
  }
}

TEST(FindReferences, BytesAroundReferencesAreKeptOut) {
  // Control bytes and bytes above 0x7F are list text like any other.
  std::string line = std::string("SeeAlso: AH=01h,\x01\xFE", 18) + ",INT 2F";
  ReferenceState state;
  EXPECT_EQ(found(line, &state),
            (std::vector<std::string>{"AH=01h -> same AH=01", "INT 2F -> INT 2F"}));
  std::string withNul("see #0016\0#0017", 15);
  EXPECT_EQ(found(withNul, &state),
            (std::vector<std::string>{"#0016 -> table 16", "#0017 -> table 17"}));
}

struct ContinuationCase {
  std::vector<const char*> lines;
  std::vector<std::vector<std::string>> expected;  // per line
};

TEST(FindReferences, SeeAlsoGoesOnOnIndentedLines) {
  const ContinuationCase cases[] = {
      {{"SeeAlso: AH=01h,", "\tAH=02h,INT 2F"},
       {{"AH=01h -> same AH=01"}, {"AH=02h -> same AH=02", "INT 2F -> INT 2F"}}},
      {{"SeeAlso: AH=01h,", "\t  INT 21/AH=4Ch", "\tAH=03h"},
       {{"AH=01h -> same AH=01"},
        {"INT 21/AH=4Ch -> INT 21 AH=4C"},
        {"AH=03h -> same AH=03"}}},
      // Prose after the list ends it, even when a reference follows later.
      {{"SeeAlso: AH=01h", "\tthe call AH=02h"}, {{"AH=01h -> same AH=01"}, {}}},
      {{"SeeAlso: AH=01h", "\tprose", "\tAH=03h"}, {{"AH=01h -> same AH=01"}, {}, {}}},
      // A line that does not start with a blank is no continuation.
      {{"SeeAlso: AH=01h", "AH=02h"}, {{"AH=01h -> same AH=01"}, {}}},
      {{"SeeAlso: AH=01h", "", "\tAH=02h"}, {{"AH=01h -> same AH=01"}, {}, {}}},
      {{"Note:\tsomething", "\tAH=02h"}, {{}, {}}},
      // Tables are found on every line.
      {{"SeeAlso: AH=01h", "\tsee #0016"},
       {{"AH=01h -> same AH=01"}, {"#0016 -> table 16"}}},
      // A "see" list that ends a line with a join goes on; one that ends
      // with a reference does not.
      {{"Note:\tsee AH=01h,", "\tAH=02h and more"},
       {{"AH=01h -> same AH=01"}, {"AH=02h -> same AH=02"}}},
      {{"Note:\tsee AH=01h", "\tAH=02h"}, {{"AH=01h -> same AH=01"}, {}}},
  };
  for (const ContinuationCase& c : cases) {
    ReferenceState state;
    ASSERT_EQ(c.lines.size(), c.expected.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(found(c.lines[i], &state), c.expected[i])
          << "line " << i << " of case starting " << c.lines[0];
    }
  }
}

// A line given in pieces, each starting where an item may, finds what the
// whole line finds.
TEST(FindReferences, ALineInPiecesFindsWhatTheWholeLineFinds) {
  const std::vector<std::vector<std::string>> cases = {
      {"SeeAlso: AH=01h,", "AH=02h,", "INT 2F/AX=1100h"},
      {"Note: (see AH=01h, ", "AH=02h and ", "INT 10/AH=00h) and #0016 "},
      {"text INT 21/AH=4Ch ", "and INT 2F/AX=1100h"},
  };
  for (const std::vector<std::string>& pieces : cases) {
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    ReferenceState wholeState;
    std::vector<std::string> expected = found(whole, &wholeState);
    ReferenceState state;
    std::vector<std::string> got;
    std::vector<ReferenceSpan> spans;
    for (size_t k = 0; k < pieces.size(); ++k) {
      state.continued = k > 0;
      findReferencesInPiece(pieces[k], &state, &spans);
      for (const ReferenceSpan& span : spans) {
        got.push_back(pieces[k].substr(span.begin, span.end - span.begin) + " -> " +
                      describe(span.ref));
      }
    }
    EXPECT_EQ(got, expected) << whole;
  }
}

}  // namespace
}  // namespace veldix
