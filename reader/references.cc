#include "reader/references.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace veldix {
namespace {

constexpr std::string_view kSeeAlso = "SeeAlso:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A reference ends at the end of the line, a blank, or punctuation that
// follows items in running text; "AH=4Chx" is no reference.
bool endsReference(std::string_view line, size_t p) {
  if (p >= line.size()) return true;
  char c = line[p];
  return isBlank(c) || c == ',' || c == ';' || c == ')';
}

// Hexadecimal digits and an optional "h": the shape of a value in the
// list. Whether the value fits its register is the parser's to say.
bool takeHexValue(std::string_view line, size_t* p) {
  size_t q = *p;
  while (q < line.size() && isHexDigit(line[q])) ++q;
  if (q == *p) return false;
  if (q < line.size() && line[q] == 'h') ++q;
  *p = q;
  return true;
}

// The shape of one "REG=VALUEh": two capitals, "=", a value.
bool takeRegisterValue(std::string_view line, size_t* p) {
  size_t q = *p;
  if (q + 3 > line.size() || !isUpper(line[q]) || !isUpper(line[q + 1]) ||
      line[q + 2] != '=') {
    return false;
  }
  q += 3;
  if (!takeHexValue(line, &q)) return false;
  *p = q;
  return true;
}

// parseSelector for the words of `text`, remembered by the text: a list
// repeats its references, and a site reads each line twice. A few recent
// texts per slot of a small table; a longer text is parsed each time.
bool parseRemembered(std::string_view text, std::span<const std::string_view> words,
                     Selector* selector) {
  struct Slot {
    uint8_t length = 0;  // 0: empty
    bool parsed = false;
    char text[46];
    Selector selector;
  };
  static constexpr size_t kSlots = 1024;
  thread_local std::array<Slot, kSlots> slots;
  std::string problem;
  if (text.empty() || text.size() > sizeof(Slot::text))
    return parseSelector(words, selector, &problem);
  uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  Slot& slot = slots[hash & (kSlots - 1)];
  if (slot.length == text.size() &&
      std::memcmp(slot.text, text.data(), text.size()) == 0) {
    if (slot.parsed) *selector = slot.selector;
    return slot.parsed;
  }
  slot.parsed = parseSelector(words, &slot.selector, &problem);
  slot.length = static_cast<uint8_t>(text.size());
  std::memcpy(slot.text, text.data(), text.size());
  if (slot.parsed) *selector = slot.selector;
  return slot.parsed;
}

// A topic reference at *p: "INT 2F", "INT 2F/AX=1234h", "AH=4Ch/BX=0000h",
// each maybe with a quoted name. Its shape is found here and its meaning
// read by parseSelector, the lookups' parser; on success *p is past it.
bool takeTopicReference(std::string_view line, size_t* p, TextReference* ref) {
  size_t q = *p;
  // Words as a command line gives them: "INT" and "2F/AX=1234h", or one
  // word a register ("AH=4Ch", "BX=0000h"). They are views of the line,
  // and rarely more than a few.
  std::array<std::string_view, 8> few;
  std::vector<std::string_view> many;
  size_t count = 0;
  auto addWord = [&](std::string_view word) {
    if (count < few.size()) {
      few[count] = word;
    } else {
      if (many.empty()) many.assign(few.begin(), few.end());
      many.push_back(word);
    }
    ++count;
  };
  bool withInterrupt = line.substr(q, 4) == "INT ";
  size_t number = q + 4;
  bool needRegister = true;
  if (withInterrupt) {
    q = number;
    if (!takeHexValue(line, &q)) return false;
    size_t digits = q - number - (line[q - 1] == 'h' ? 1 : 0);
    if (digits > 2) return false;  // "INT 2144" is no way the list writes one
    if (q < line.size() && line[q] == '/') {
      ++q;
    } else {
      needRegister = false;
    }
  }
  if (needRegister) {
    for (;;) {
      size_t at = q;
      if (!takeRegisterValue(line, &q)) return false;
      if (!withInterrupt) addWord(line.substr(at, q - at));
      if (q < line.size() && line[q] == '/') {
        ++q;
        continue;
      }
      break;
    }
  }
  if (withInterrupt) {
    addWord("INT");
    addWord(line.substr(number, q - number));
  }
  const std::string_view selectorText = line.substr(*p, q - *p);
  std::string name;
  if (q < line.size() && line[q] == '"') {
    size_t close = line.find('"', q + 1);
    if (close != std::string_view::npos && close > q + 1) {
      name = std::string(line.substr(q + 1, close - q - 1));
      q = close + 1;
    }
  }
  if (!endsReference(line, q)) return false;
  TextReference r;
  std::span<const std::string_view> words =
      count <= few.size() ? std::span<const std::string_view>(few.data(), count)
                          : std::span<const std::string_view>(many);
  if (!parseRemembered(selectorText, words, &r.selector)) return false;
  r.name = std::move(name);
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
    TextReference ref;
    if (takeTopicReference(line, &q, &ref)) {
      spans->push_back(ReferenceSpan{p, q, std::move(ref)});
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
      span.ref.kind = TextReference::Kind::kTable;
      span.ref.table = number;
      spans->push_back(std::move(span));
    }
    while (q < line.size() && isDigit(line[q])) ++q;
    p = q;
  }
}

bool startsWithReference(std::string_view line, size_t p) {
  TextReference first;
  return takeTopicReference(line, &p, &first);
}

bool isAlphanumeric(char c) { return isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z'); }

bool wordStartsAt(std::string_view line, size_t p) {
  return p == 0 || !isAlphanumeric(line[p - 1]);
}

// Past a "#0123" or "#01680" at p, or p itself.
size_t skipTableReference(std::string_view line, size_t p) {
  if (p >= line.size() || line[p] != '#') return p;
  size_t q = p + 1;
  while (q < line.size() && isDigit(line[q])) ++q;
  size_t digits = q - p - 1;
  return (digits == 4 || digits == 5) && endsReference(line, q) ? q : p;
}

// Past what joins two items of a "see" list (a comma, "and" or "or", with
// blanks around them), or p itself.
size_t skipItemJoin(std::string_view line, size_t p) {
  size_t q = p;
  bool joined = false;
  if (q < line.size() && line[q] == ',') {
    ++q;
    joined = true;
  }
  q = skipBlanks(line, q);
  if (q > p && line.compare(q, 4, "and ") == 0) {
    q = skipBlanks(line, q + 4);
    joined = true;
  } else if (q > p && line.compare(q, 3, "or ") == 0) {
    q = skipBlanks(line, q + 3);
    joined = true;
  }
  return joined ? q : p;
}

// The items of a "see" list from p: topic references (any form, "INT 21"
// alone too) and tables, joined by commas, "and" or "or". Returns where the
// list ends; *open is set when it ends with a join at the end of the text,
// so that the list may go on.
size_t takeSeeList(std::string_view line, size_t p, std::vector<ReferenceSpan>* spans,
                   bool* open) {
  *open = false;
  for (;;) {
    size_t q = p;
    TextReference ref;
    if (takeTopicReference(line, &q, &ref)) {
      spans->push_back(ReferenceSpan{p, q, std::move(ref)});
    } else {
      q = skipTableReference(line, p);
      if (q == p) return p;
    }
    size_t next = skipItemJoin(line, q);
    if (next == q) return q;
    if (next >= line.size()) {
      *open = true;
      return next;
    }
    p = next;
  }
}

// Where from p the next running-text reference may be: an "IN" (of INT)
// or an "ee" (of see, a byte into it); the end if none.
// 16 bytes at a time, looking at each byte and the one after it.
size_t nextCandidate(std::string_view line, size_t p) {
  const size_t n = line.size();
  typedef char Bytes __attribute__((vector_size(16)));
  while (p + 17 <= n) {
    Bytes b;
    Bytes next;
    std::memcpy(&b, line.data() + p, sizeof b);
    std::memcpy(&next, line.data() + p + 1, sizeof next);
    Bytes hit = ((b == 'I') & (next == 'N')) | ((b == 'e') & (next == 'e'));
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, &hit, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&hit) + 8, 8);
    size_t at = low != 0    ? p + static_cast<size_t>(__builtin_ctzll(low)) / 8
                : high != 0 ? p + 8 + static_cast<size_t>(__builtin_ctzll(high)) / 8
                            : n;
    if (at < n) return at;
    p += 16;
  }
  for (; p + 1 < n; ++p) {
    if (line[p] == 'I' && line[p + 1] == 'N') return p;
    if (line[p] == 'e' && line[p + 1] == 'e') return p;
  }
  return n;
}

// References in running text: an "INT 21/AH=4Ch" that names registers,
// anywhere; and every item of a list after "see" or "see also" ("(see
// AX=4402h)", "see also INT 2F/AX=1100h and AH=80h"). A register value
// elsewhere ("AX = 4401h", "AH=00h" in a table) is no reference.
void takeRunningText(std::string_view line, ReferenceState* state,
                     std::vector<ReferenceSpan>* spans) {
  size_t p = 0;
  bool open = false;
  if (state->inSeeList) {
    size_t start = skipBlanks(line, 0);
    p = takeSeeList(line, start, spans, &open);
  }
  const size_t n = line.size();
  while ((p = nextCandidate(line, p)) < n) {
    if (line[p] == 'I') {
      size_t q = p;
      TextReference ref;
      if (line.compare(p, 4, "INT ") == 0 && wordStartsAt(line, p) &&
          takeTopicReference(line, &q, &ref) && ref.selector.registers.mask != 0) {
        spans->push_back(ReferenceSpan{p, q, std::move(ref)});
        open = false;
        p = q;
        continue;
      }
    } else if (size_t at = p - 1; p > 0 && (line[at] == 's' || line[at] == 'S') &&
                                  line.compare(p + 2, 1, " ") == 0 &&
                                  wordStartsAt(line, at)) {
      size_t q = skipBlanks(line, at + 4);
      if (line.compare(q, 5, "also ") == 0) q = skipBlanks(line, q + 5);
      size_t end = takeSeeList(line, q, spans, &open);
      if (end > q) {
        p = end;
        continue;
      }
    }
    ++p;
  }
  state->inSeeList = open;
}

}  // namespace

void findReferences(std::string_view line, ReferenceState* state,
                    std::vector<ReferenceSpan>* spans) {
  state->continued = false;
  findReferencesInPiece(line, state, spans);
}

void findReferencesInPiece(std::string_view line, ReferenceState* state,
                           std::vector<ReferenceSpan>* spans) {
  spans->clear();
  if (state->continued) {
    if (state->seeAlsoLine) {
      takeSeeAlsoItems(line, 0, spans);
    } else {
      takeRunningText(line, state, spans);
    }
  } else {
    size_t start = skipBlanks(line, 0);
    state->seeAlsoLine = false;
    if (line.substr(start, kSeeAlso.size()) == kSeeAlso) {
      state->inSeeAlso = true;
      state->seeAlsoLine = true;
      takeSeeAlsoItems(line, start + kSeeAlso.size(), spans);
    } else if (state->inSeeAlso && start > 0 && startsWithReference(line, start)) {
      // A continuation line is one whose first item is a reference; an
      // indented line of prose after the list ends it.
      state->seeAlsoLine = true;
      takeSeeAlsoItems(line, start, spans);
    } else {
      state->inSeeAlso = false;
      takeRunningText(line, state, spans);
    }
  }
  if (std::memchr(line.data(), '#', line.size()) == nullptr) return;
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
      if (table.begin < s.end && s.begin < table.end) return true;
    }
    return false;
  };
  size_t kept = topics;
  for (size_t k = topics; k < spans->size(); ++k) {
    if (!inside((*spans)[k])) (*spans)[kept++] = std::move((*spans)[k]);
  }
  spans->resize(kept);
  std::stable_sort(
      spans->begin(), spans->end(),
      [](const ReferenceSpan& a, const ReferenceSpan& b) { return a.begin < b.begin; });
}

}  // namespace veldix
