// Cross-references in the list's text: the items of "SeeAlso:" lines, which
// name other topics, and "#0123" or "#01680" anywhere, which name a table.
// Finding them is pure: bytes of one line in, spans out. A topic reference
// is read by the lookups' own parser (reader/query.h parseSelector), so a
// reference means in a link what it means typed after veldix-show.
#ifndef VELDIX_READER_REFERENCES_H_
#define VELDIX_READER_REFERENCES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/query.h"

namespace veldix {

// What a reference in the text names, as written; nothing is looked up.
struct TextReference {
  enum class Kind : uint8_t { kTopic, kTable };
  Kind kind = Kind::kTopic;

  // A topic: "INT 2F/AX=1234h" gives the interrupt and registers.
  // "AX=1234h" alone comes with anyInterrupt set: it means the interrupt
  // of the topic it stands in, which is the resolver's to fill in, with
  // the AH of that topic for a reference that gives AL but not AH.
  Selector selector;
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
  TextReference ref;
};

// What a line leaves for the next: whether a "SeeAlso:" list or a "see"
// list in running text may go on. And, for a line read in pieces, what the
// piece before leaves to the next.
struct ReferenceState {
  bool inSeeAlso = false;
  bool inSeeList = false;
  bool continued = false;    // the piece goes on a line begun before
  bool seeAlsoLine = false;  // the line is (a continuation of) a SeeAlso list
};

// The references in one line of the list, in order, never overlapping:
// the items of "SeeAlso:" lists; in running text an "INT 21/AH=4Ch" and
// the items after "see" ("(see AX=4402h"DOS 2+")", "(see also AH=80h)");
// "#0123" and "#01680" anywhere.
// `state` carries a "SeeAlso:" list over to the lines that continue it (lines
// that start with a blank or a tab and whose first item is a reference),
// and a "see" list that ends a line with a comma or "and"; start each
// topic and table with a fresh one.
// *spans is cleared first; reusing one keeps a long run from allocating.
void findReferences(std::string_view line, ReferenceState* state,
                    std::vector<ReferenceSpan>* spans);

// The same for a piece of a line too long to hold whole: the first piece
// with state->continued false, the next ones with it true. A piece should
// start where an item may start (after a blank, or a comma on a SeeAlso
// line), so that no reference is cut.
void findReferencesInPiece(std::string_view line, ReferenceState* state,
                           std::vector<ReferenceSpan>* spans);

}  // namespace veldix

#endif  // VELDIX_READER_REFERENCES_H_
