// Cross-references in the list's text: the items of "SeeAlso:" lines, which
// name other topics, and "#0123" or "#01680" anywhere, which name a table.
// Finding them is pure: bytes of one line in, spans out.
#ifndef VELDIX_SHOW_REFERENCES_H_
#define VELDIX_SHOW_REFERENCES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/format.h"

namespace veldix {

// What a reference names, as written; nothing is looked up.
struct Reference {
  enum class Kind : uint8_t { kTopic, kTable };
  Kind kind = Kind::kTopic;

  // A topic: "INT 2F/AX=1234h" gives the interrupt; "AX=1234h" alone means
  // the interrupt of the topic it stands in (sameInterrupt). A reference
  // that gives AL but not AH ("AL=01h") means the AH of that topic as well,
  // which is the resolver's to fill in.
  bool sameInterrupt = true;
  uint8_t intNo = 0;
  // Which registers are given, in the bits of a topic record's regMask
  // (kMaskAH ... kMaskDI); 0 for none ("INT 2F"). AX, BX, CX and DX give
  // both halves.
  uint16_t regMask = 0;
  std::array<uint8_t, kByteRegisters> regs{};
  uint16_t si = 0;
  uint16_t di = 0;
  // The quoted name after a reference (AX=4B01h"NAME"), raw bytes without
  // the quotes; it narrows the match to topics whose title holds it.
  // Empty when there is none.
  std::string name;

  // A table: its number ("#01680" is 1680).
  uint32_t table = 0;
};

struct ReferenceSpan {
  size_t begin = 0;  // byte range of the reference in the line
  size_t end = 0;
  Reference ref;
};

// What a line leaves for the next: whether a "SeeAlso:" list may go on.
struct ReferenceState {
  bool inSeeAlso = false;
};

// The references in one line of the list, in order, never overlapping.
// `state` carries a "SeeAlso:" list over to the lines that continue it (lines
// that start with a blank or a tab and whose first item is a reference);
// start each topic and table with a fresh one.
// *spans is cleared first; reusing one keeps a long run from allocating.
void findReferences(std::string_view line, ReferenceState* state,
                    std::vector<ReferenceSpan>* spans);

}  // namespace veldix

#endif  // VELDIX_SHOW_REFERENCES_H_
