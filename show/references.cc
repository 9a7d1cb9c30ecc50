/*
 * Picks references out of one line with small readers that take a cursor and move it only on
 * success. The topic reader builds on the register reader, which builds on the value reader; the
 * list reader calls the topic reader for each item and goes on after one that does not parse.
 * Table numbers come from a separate scan of the whole line. The caller must pass lines in order
 * with the same state, because an indented line is read as list items only while a list is open.
 */
#include "show/references.h"

#include <algorithm>
#include <cstring>

namespace veldix {
namespace {

constexpr std::string_view kSeeAlso = "SeeAlso:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A reference ends at the end of the line, a blank, or punctuation that
// follows items in running text; "AH=4Chx" is no reference.
bool endsReference(std::string_view line, size_t p) {
  if (p >= line.size()) return true;
  char c = line[p];
  return isBlank(c) || c == ',' || c == ';' || c == ')';
}

// Reads 1 to maxDigits hexadecimal digits and an optional "h".
bool takeHexValue(std::string_view line, size_t* p, size_t maxDigits, uint32_t* value) {
  size_t q = *p;
  uint32_t v = 0;
  size_t digits = 0;
  while (q < line.size() && hexDigit(line[q]) >= 0) {
    // One digit too many fails the value instead of cutting it: with a limit of 2, "4C0h" is not
    // read as 4C.
    if (++digits > maxDigits) return false;
    v = v * 16 + static_cast<uint32_t>(hexDigit(line[q]));
    ++q;
  }
  if (digits == 0) return false;
  // Only a small h is taken; after "4CH" the cursor stands on the H, which endsReference refuses.
  if (q < line.size() && line[q] == 'h') ++q;
  *p = q;
  *value = v;
  return true;
}

bool setByte(Reference* ref, int reg, uint32_t value) {
  uint16_t bit = static_cast<uint16_t>(1u << reg);
  // A register given twice must agree: "AH=4Ch/AX=4C00h" passes, "AH=4Ch/AX=3D00h" does not.
  if ((ref->regMask & bit) && ref->regs[reg] != value) return false;
  ref->regMask |= bit;
  ref->regs[reg] = static_cast<uint8_t>(value);
  return true;
}

bool setWord(Reference* ref, uint16_t bits, uint16_t* field, uint32_t value) {
  if ((ref->regMask & bits) && *field != value) return false;
  ref->regMask |= bits;
  *field = static_cast<uint16_t>(value);
  return true;
}

struct RegisterName {
  const char* name;
  enum { kByte, kPair, kSi, kDi } kind;
  int reg;  // the byte register, or the high half of a pair
};

constexpr RegisterName kRegisters[] = {
    {"AH", RegisterName::kByte, kAH}, {"AL", RegisterName::kByte, kAL},
    {"BH", RegisterName::kByte, kBH}, {"BL", RegisterName::kByte, kBL},
    {"CH", RegisterName::kByte, kCH}, {"CL", RegisterName::kByte, kCL},
    {"DH", RegisterName::kByte, kDH}, {"DL", RegisterName::kByte, kDL},
    {"AX", RegisterName::kPair, kAH}, {"BX", RegisterName::kPair, kBH},
    {"CX", RegisterName::kPair, kCH}, {"DX", RegisterName::kPair, kDH},
    {"SI", RegisterName::kSi, 0},     {"DI", RegisterName::kDi, 0},
};

// One "REG=VALUEh"; false, with *p unchanged, when there is none.
bool takeRegisterValue(std::string_view line, size_t* p, Reference* ref) {
  size_t q = *p;
  // The length is tested first so that line[q + 2] exists.
  if (q + 3 > line.size() || line[q + 2] != '=') return false;
  std::string_view name = line.substr(q, 2);
  for (const RegisterName& r : kRegisters) {
    if (name != r.name) continue;
    q += 3;
    uint32_t value;
    bool byte = r.kind == RegisterName::kByte;
    if (!takeHexValue(line, &q, byte ? 2 : 4, &value)) return false;
    bool ok;
    switch (r.kind) {
      case RegisterName::kByte:
        ok = setByte(ref, r.reg, value);
        break;
      case RegisterName::kPair:
        // AX=1234h sets AH to 12h and AL to 34h; the low half must have the index right after the
        // high one. If the low half clashes, the high half may already be set, so a caller has to
        // drop what it gathered on failure.
        ok = setByte(ref, r.reg, value >> 8) && setByte(ref, r.reg + 1, value & 0xFF);
        break;
      case RegisterName::kSi:
        ok = setWord(ref, kMaskSI, &ref->si, value);
        break;
      default:
        ok = setWord(ref, kMaskDI, &ref->di, value);
        break;
    }
    if (!ok) return false;
    *p = q;
    return true;
  }
  return false;
}

// A topic reference at *p: "INT 2F", "INT 2F/AX=1234h", "AH=4Ch/BX=0000h",
// each maybe with a quoted name. On success *p is past it.
bool takeTopicReference(std::string_view line, size_t* p, Reference* ref) {
  // Everything is gathered in q and r and handed over only at the end, so a failed try leaves *p
  // and *ref as they were.
  size_t q = *p;
  Reference r;
  // Without "INT " at least one register is needed, and so it is after a slash; "INT 2F" alone is
  // complete.
  bool needRegister = true;
  if (line.substr(q, 4) == "INT ") {
    q += 4;
    uint32_t value;
    if (!takeHexValue(line, &q, 2, &value)) return false;
    r.sameInterrupt = false;
    r.intNo = static_cast<uint8_t>(value);
    if (q < line.size() && line[q] == '/') {
      ++q;
    } else {
      needRegister = false;
    }
  }
  if (needRegister) {
    for (;;) {
      if (!takeRegisterValue(line, &q, &r)) return false;
      if (q < line.size() && line[q] == '/') {
        ++q;
        continue;
      }
      break;
    }
  }
  if (q < line.size() && line[q] == '"') {
    size_t close = line.find('"', q + 1);
    // An empty or unclosed name leaves q on the quote, which endsReference refuses, so the whole
    // item fails.
    if (close != std::string_view::npos && close > q + 1) {
      r.name = std::string(line.substr(q + 1, close - q - 1));
      q = close + 1;
    }
  }
  if (!endsReference(line, q)) return false;
  *p = q;
  *ref = std::move(r);
  return true;
}

size_t skipBlanks(std::string_view line, size_t p) {
  while (p < line.size() && isBlank(line[p])) ++p;
  return p;
}

// The items of a "SeeAlso:" list from `p`, separated by commas; an item
// that is no reference (MEM 0040h:0017h, PORT 60h) stays text.
void takeSeeAlsoItems(std::string_view line, size_t p,
                      std::vector<ReferenceSpan>* spans) {
  while (p < line.size()) {
    p = skipBlanks(line, p);
    size_t q = p;
    Reference ref;
    if (takeTopicReference(line, &q, &ref)) {
      spans->push_back(ReferenceSpan{p, q, std::move(ref)});
      // Starting the comma search past the reference keeps a comma inside its quoted name from
      // splitting it.
      p = q;
    }
    size_t comma = line.find(',', p);
    if (comma == std::string_view::npos) break;
    p = comma + 1;
  }
}

// "#0123" and "#01680": four or five digits, no more.
void takeTableReferences(std::string_view line, std::vector<ReferenceSpan>* spans) {
  const char* data = line.data();
  size_t p = 0;
  while (p < line.size()) {
    const void* hash = std::memchr(data + p, '#', line.size() - p);
    if (hash == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(hash) - data);
    size_t q = at + 1;
    uint32_t number = 0;
    // q - at is 1 at the first digit, so at most five are read and number stays below 100000. For
    // "#012345" a sixth digit remains, more is set, and nothing is taken.
    while (q < line.size() && isDigit(line[q]) && q - at <= 5) {
      number = number * 10 + static_cast<uint32_t>(line[q] - '0');
      ++q;
    }
    size_t digits = q - at - 1;
    bool more = q < line.size() && isDigit(line[q]);
    if ((digits == 4 || digits == 5) && !more) {
      ReferenceSpan span;
      span.begin = at;
      span.end = q;
      span.ref.kind = Reference::Kind::kTable;
      span.ref.table = number;
      spans->push_back(std::move(span));
    }
    while (q < line.size() && isDigit(line[q])) ++q;
    p = q;
  }
}

}  // namespace

void findReferences(std::string_view line, ReferenceState* state,
                    std::vector<ReferenceSpan>* spans) {
  spans->clear();
  size_t start = skipBlanks(line, 0);
  if (line.substr(start, kSeeAlso.size()) == kSeeAlso) {
    state->inSeeAlso = true;
    takeSeeAlsoItems(line, start + kSeeAlso.size(), spans);
  } else if (state->inSeeAlso && start > 0) {
    // A continuation line is one whose first item is a reference; an
    // indented line of prose after the list ends it.
    size_t q = start;
    Reference first;
    // This only tests the first item; on success the list reader starts again from the same place
    // and takes it with the others.
    if (takeTopicReference(line, &q, &first)) {
      takeSeeAlsoItems(line, start, spans);
    } else {
      state->inSeeAlso = false;
    }
  } else {
    state->inSeeAlso = false;
  }
  if (std::memchr(line.data(), '#', line.size()) == nullptr) return;
  // Tables alone are already in order of position, so the filter and the sort can be skipped.
  if (spans->empty()) {
    takeTableReferences(line, spans);
    return;
  }
  // A "#0123" inside a quoted name belongs to that name.
  size_t topics = spans->size();
  takeTableReferences(line, spans);
  auto inside = [&](const ReferenceSpan& table) {
    for (size_t k = 0; k < topics; ++k) {
      const ReferenceSpan& s = (*spans)[k];
      // The ranges are half-open: spans that only touch do not overlap.
      if (table.begin < s.end && s.begin < table.end) return true;
    }
    return false;
  };
  size_t kept = topics;
  for (size_t k = topics; k < spans->size(); ++k) {
    if (!inside((*spans)[k])) (*spans)[kept++] = std::move((*spans)[k]);
  }
  spans->resize(kept);
  // Topics and tables are each in order but stand one group after the other; sorting by begin
  // brings them into line order.
  std::stable_sort(
      spans->begin(), spans->end(),
      [](const ReferenceSpan& a, const ReferenceSpan& b) { return a.begin < b.begin; });
}

}  // namespace veldix
