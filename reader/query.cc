/*
 * Turns selectors, quoted names and table numbers typed as text into values, and ranks topics
 * against a selector. Both parseSelector overloads run parseWords, which splits words into tokens
 * for one Parse; its `sawInterrupt` and the register mask carry over from token to token, so a
 * contradiction is found wherever its parts stand. A set bit in the mask is what makes a
 * register's value count. Matching goes byte by byte in topicFits, while ranking counts names
 * through namedSet, where BX is one register.
 */
#include "reader/query.h"

#include <algorithm>
#include <bit>

#include "text/display.h"

namespace veldix {
namespace {

// Pair 0 is BX, 1 CX, 2 DX. selectorText counts on this order for its word names and for finding
// the high byte at kBH + 2 * pair.
constexpr uint16_t kPairMasks[3] = {kMaskBH | kMaskBL, kMaskCH | kMaskCL,
                                    kMaskDH | kMaskDL};

// Each register a separator names as one bit: AH and AL as they are, a
// byte pair as its word when both halves are given, else the half.
uint32_t namedSet(uint16_t mask) {
  uint32_t named = mask & (kMaskAH | kMaskAL);
  for (int pair = 0; pair < 3; ++pair) {
    uint16_t bits = mask & kPairMasks[pair];
    // Words get bits from 16 up, above the byte bits, so a word and its half are different names:
    // a topic with BX and a query with BL share none. AH with BH and BL makes two bits; AH and AL
    // also make two.
    named |= bits == kPairMasks[pair] ? (1u << (16 + pair)) : bits;
  }
  if (givesSi(mask)) named |= 1u << 19;
  if (givesDi(mask)) named |= 1u << 20;
  return named;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number, perhaps with "0x" before it or "h" after it: its
// digits without them. False when anything else is there.
bool hexDigits(std::string_view text, std::string_view* digits) {
  // The size test leaves a bare "0x" to fail on its x. Prefix and suffix exclude each other, so
  // "0x21h" fails on its h, and a lone "h" becomes empty and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  } else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (hexDigit(c) < 0) return false;
  }
  *digits = text;
  return true;
}

uint32_t hexValue(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) value = value * 16 + static_cast<uint32_t>(hexDigit(c));
  return value;
}

// One parse in progress. The take and ask methods write to the selector as they go, so after a
// failure it holds the parts read before it and must not be used.
struct Parse {
  Selector* selector = nullptr;
  std::string* problem = nullptr;
  bool sawInterrupt = false;
  std::string_view interruptWord;  // as given, for "give one selector"

  bool fail(std::string text) {
    *problem = std::move(text);
    return false;
  }

  // Asking for two values of one register is an error, the same value
  // twice is not.
  bool askByte(int reg, uint32_t value) {
    RegisterValues& r = selector->registers;
    // A register's bit is 1 shifted by its index. BX=1234 and then BL=34 pass; BL=35 is refused,
    // as BL already holds 34.
    uint16_t bit = static_cast<uint16_t>(1u << reg);
    if ((r.mask & bit) && r.regs[reg] != value) {
      return fail(std::string("two values for ") + kByteRegisterNames[reg]);
    }
    r.mask |= bit;
    r.regs[reg] = static_cast<uint8_t>(value);
    return true;
  }

  bool askWord(uint16_t bits, uint16_t* field, const char* name, uint32_t value) {
    RegisterValues& r = selector->registers;
    if ((r.mask & bits) && *field != value)
      return fail(std::string("two values for ") + name);
    r.mask |= bits;
    *field = static_cast<uint16_t>(value);
    return true;
  }

  // REG=VALUE.
  bool takeRegister(std::string_view word) {
    size_t equals = word.find('=');
    std::string reg = upperAscii(word.substr(0, equals));
    std::string_view text = word.substr(equals + 1);
    int byteReg = -1;
    for (int r = 0; r < kByteRegisters; ++r) {
      if (reg == kByteRegisterNames[r]) byteReg = r;
    }
    int pairHigh = reg == "AX"   ? kAH
                   : reg == "BX" ? kBH
                   : reg == "CX" ? kCH
                   : reg == "DX" ? kDH
                                 : -1;
    bool word16 = pairHigh >= 0 || reg == "SI" || reg == "DI";
    if (byteReg < 0 && !word16) {
      return fail("not a register (AH AL BH BL CH CL DH DL AX BX CX DX SI DI): " +
                  shownName(word));
    }
    std::string_view digits;
    if (!hexDigits(text, &digits))
      return fail("not a hexadecimal value: " + shownName(word));
    // Digits are counted, not the value, so BL=005 is refused although 5 would fit.
    if (byteReg >= 0 && digits.size() > 2)
      return fail(reg + " is 00-FF: " + shownName(word));
    if (word16 && digits.size() > 4)
      return fail(reg + " is 0000-FFFF: " + shownName(word));
    // BX and its like are stored as two bytes, the low one at the index after the high one. A
    // short value still sets both: AX=5 asks for AH 00 and AL 05.
    uint32_t value = hexValue(digits);
    if (byteReg >= 0) return askByte(byteReg, value);
    if (pairHigh >= 0)
      return askByte(pairHigh, value >> 8) && askByte(pairHigh + 1, value & 0xFF);
    if (reg == "SI") return askWord(kMaskSI, &selector->registers.si, "SI", value);
    return askWord(kMaskDI, &selector->registers.di, "DI", value);
  }

  // INT[/AH[/AL]] with REG=VALUE parts, or a separator's digits.
  bool takeInterrupt(std::string_view word) {
    if (sawInterrupt) {
      return fail("give one selector, not " + shownName(interruptWord) + " and " +
                  shownName(word));
    }
    sawInterrupt = true;
    interruptWord = word;
    // The parts between slashes, looked at in place: the interrupt first.
    std::string_view first = word.substr(0, word.find('/'));
    bool moreParts = first.size() < word.size();
    std::string_view digits;
    if (!hexDigits(first, &digits)) {
      return fail("not a hexadecimal interrupt number: " + shownName(word));
    }
    // One or two digits are the interrupt alone; four and six add AH, then AL, as in a separator:
    // 213D02 is interrupt 21, AH 3D, AL 02. Three or five cannot be cut into pairs.
    size_t n = digits.size();
    if (n != 1 && n != 2 && n != 4 && n != 6) {
      return fail("an interrupt number is 00-FF: " + shownName(word));
    }
    if (n > 2 && moreParts)
      return fail("a selector is INT[/AH[/AL]]: " + shownName(word));
    selector->intNo = static_cast<uint8_t>(hexValue(digits.substr(0, 2)));
    for (size_t at = 2, reg = kAH; at < n; at += 2, ++reg) {
      if (!askByte(static_cast<int>(reg), hexValue(digits.substr(at, 2)))) return false;
    }
    // Counts only parts without a register name: the first is AH (index 0), the second AL. A named
    // part does not use up a place, so 21/AH=3D/02 asks for AH twice and fails with two values.
    int positional = 0;
    std::string_view rest =
        moreParts ? word.substr(first.size() + 1) : std::string_view();
    while (moreParts) {
      size_t slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      moreParts = slash != std::string_view::npos;
      if (moreParts) rest.remove_prefix(slash + 1);
      if (part.find('=') != std::string_view::npos) {
        if (!takeRegister(part)) return false;
        continue;
      }
      if (positional == 2) return fail("a selector is INT[/AH[/AL]]: " + shownName(word));
      const char* name = kByteRegisterNames[positional];
      if (!hexDigits(part, &digits)) {
        return fail(std::string("not a hexadecimal ") + name +
                    " value: " + shownName(word));
      }
      if (digits.size() > 2)
        return fail(std::string(name) + " is 00-FF: " + shownName(word));
      if (!askByte(positional, hexValue(digits))) return false;
      ++positional;
    }
    return true;
  }
};

bool isIntWord(std::string_view token) {
  return token.size() == 3 && (token[0] == 'I' || token[0] == 'i') &&
         (token[1] == 'N' || token[1] == 'n') && (token[2] == 'T' || token[2] == 't');
}

// The blank-separated tokens of `text`, each handed to `take` in order;
// false as soon as one is refused.
template <typename Take>
bool forEachToken(std::string_view text, Take take) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start && !take(text.substr(start, i - start))) return false;
  }
  return true;
}

template <typename Words>
bool parseWords(const Words& words, Selector* selector, std::string* problem) {
  *selector = Selector();
  Parse parse;
  parse.selector = selector;
  parse.problem = problem;
  // Outlives a word, so "INT 21" reads the same as one argument or as two.
  bool wantInterrupt = false;  // after "INT"
  auto take = [&](std::string_view token) {
    if (isIntWord(token)) {
      if (wantInterrupt || parse.sawInterrupt) {
        return parse.fail("INT goes once, before the interrupt number");
      }
      wantInterrupt = true;
      return true;
    }
    bool isRegister = token.find('=') != std::string_view::npos &&
                      token.find('/') == std::string_view::npos;
    // Right after INT even REG=VALUE is taken as the interrupt, so that "INT AH=3D" is refused. A
    // token with both '=' and '/', such as 21/AH=3D, goes to takeInterrupt, which handles its
    // parts.
    if (isRegister && !wantInterrupt) return parse.takeRegister(token);
    wantInterrupt = false;
    return parse.takeInterrupt(token);
  };
  for (std::string_view word : words) {
    if (!forEachToken(word, take)) return false;
  }
  if (wantInterrupt) return parse.fail("INT needs an interrupt number");
  if (!parse.sawInterrupt) {
    if (selector->registers.mask == 0) {
      return parse.fail("give an interrupt number (00-FF) or REG=VALUE");
    }
    selector->anyInterrupt = true;
  }
  return true;
}

}  // namespace

Selector selectorOf(const TopicEntry& topic) {
  Selector out;
  out.intNo = topic.intNo;
  out.registers = registersOf(topic);
  return out;
}

bool parseSelector(const std::vector<std::string>& words, Selector* selector,
                   std::string* problem) {
  return parseWords(words, selector, problem);
}

bool parseSelector(std::span<const std::string_view> words, Selector* selector,
                   std::string* problem) {
  return parseWords(words, selector, problem);
}

bool takeQuotedName(const std::vector<std::string>& words, std::vector<std::string>* rest,
                    std::string* name, std::string* problem) {
  rest->clear();
  name->clear();
  bool inName = false;
  bool named = false;
  for (const std::string& word : words) {
    std::string kept;
    for (size_t i = 0; i < word.size(); ++i) {
      // The first quote opens the name, the second closes it and sets `named`; a third stays in
      // its word as a plain character.
      if (word[i] == '"' && !named) {
        // A name closed, then nothing more is taken as one.
        named = inName;
        inName = !inName;
        continue;
      }
      if (inName) {
        *name += word[i];
      } else {
        kept += word[i];
      }
    }
    // The name goes on in the next word, with one space for the break: 21/3D, "OPEN and FILE" give
    // the name OPEN FILE and leave 21/3D as the rest.
    if (inName) *name += ' ';
    if (!kept.empty()) rest->push_back(std::move(kept));
  }
  if (inName) {
    *problem = "a quoted name needs its closing quote";
    return false;
  }
  return true;
}

bool parseTableNumber(std::string_view text, int64_t* number, std::string* problem) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  // Nine digits at most, leading zeros included, keep the sum far from overflow.
  bool decimal = !digits.empty() && digits.size() <= 9 &&
                 std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; });
  if (!decimal) {
    *problem = "not a decimal table number: " + shownName(text);
    return false;
  }
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (value < 1) {
    *problem = "tables are numbered from 1";
    return false;
  }
  *number = value;
  return true;
}

bool parseReference(std::string_view text, Reference* reference, std::string* problem) {
  *reference = Reference();
  std::string_view only;
  int words = 0;
  forEachToken(text, [&](std::string_view word) {
    only = word;
    // Stops at the second word, as only a lone word can be a table: "#12" is one, while "#12 5"
    // goes to parseSelector and fails there.
    return ++words == 1;
  });
  if (words == 1 && only.starts_with("#")) {
    reference->isTable = true;
    return parseTableNumber(only, &reference->table, problem);
  }
  return parseSelector({std::string(text)}, &reference->selector, problem);
}

int namedRegisters(uint16_t mask) { return std::popcount(namedSet(mask)); }

bool topicFits(const TopicEntry& topic, const Selector& query) {
  if (!query.anyInterrupt && topic.intNo != query.intNo) return false;
  RegisterValues named = registersOf(topic);
  const RegisterValues& asked = query.registers;
  // Registers given on one side only are no conflict: asking for 21/3D also finds a topic of
  // interrupt 21 that names no registers.
  uint16_t both = named.mask & asked.mask;
  // With no interrupt to go by, at least one shared register is needed, or a topic that names none
  // of those asked would fit.
  if (query.anyInterrupt && both == 0) return false;
  for (int r = 0; r < kByteRegisters; ++r) {
    if ((both & (1u << r)) && named.regs[r] != asked.regs[r]) return false;
  }
  if (givesSi(both) && named.si != asked.si) return false;
  if (givesDi(both) && named.di != asked.di) return false;
  return true;
}

// The index decides ties, which leaves std::sort one possible result: topics of equal rank stay in
// index order.
bool ranksBefore(const TopicRank& a, const TopicRank& b) {
  if (a.askedNamed != b.askedNamed) return a.askedNamed > b.askedNamed;
  if (a.otherNamed != b.otherNamed) return a.otherNamed < b.otherNamed;
  return a.index < b.index;
}

bool rankTopic(const TopicEntry& topic, size_t index, const Selector& query, bool exact,
               TopicRank* rank) {
  if (!topicFits(topic, query)) return false;
  // Asked for 21/3D/02, a fitting topic that names AH, AL and BL has 2 asked and 1 other, and goes
  // before one naming only AH, with 1 and 0. `exact` needs the same names on both sides; topicFits
  // has already compared the values.
  uint32_t asked = namedSet(query.registers.mask);
  uint32_t named = namedSet(registersOf(topic).mask);
  if (exact && named != asked) return false;
  *rank = {std::popcount(named & asked), std::popcount(named & ~asked), index};
  return true;
}

std::vector<size_t> rankTopics(const std::vector<TopicEntry>& topics,
                               const Selector& query, bool exact) {
  std::vector<TopicRank> found;
  TopicRank rank;
  for (size_t i = 0; i < topics.size(); ++i) {
    if (rankTopic(topics[i], i, query, exact, &rank)) found.push_back(rank);
  }
  std::sort(found.begin(), found.end(), ranksBefore);
  std::vector<size_t> order;
  order.reserve(found.size());
  for (const TopicRank& r : found) order.push_back(r.index);
  return order;
}

std::string selectorText(const Selector& selector) {
  RegisterValues rest = selector.registers;
  std::string out;
  if (!selector.anyInterrupt) {
    appendHex(&out, selector.intNo, 2);
    if (rest.mask & kMaskAH) {
      out += '/';
      appendHex(&out, rest.regs[kAH], 2);
      rest.mask &= ~kMaskAH;
      // AL has a place after a slash only behind AH. Without AH it stays in `rest` and is named
      // with the other bytes.
      if (rest.mask & kMaskAL) {
        out += '/';
        appendHex(&out, rest.regs[kAL], 2);
        rest.mask &= ~kMaskAL;
      }
    }
  }
  // The halves of a pair given together read as the word.
  static const char* const kWords[3] = {"BX", "CX", "DX"};
  std::string words;
  for (int pair = 0; pair < 3; ++pair) {
    if ((rest.mask & kPairMasks[pair]) == kPairMasks[pair]) {
      int high = kBH + 2 * pair;
      words += std::string(" ") + kWords[pair] + "=";
      appendHex(&words, rest.regs[high], 2);
      appendHex(&words, rest.regs[high + 1], 2);
    }
  }
  RegisterValues bytes = rest;
  for (uint16_t pair : kPairMasks) {
    if ((rest.mask & pair) == pair) bytes.mask &= ~pair;
  }
  // Record order: the bytes left, then the words, then SI and DI.
  RegisterValues single = bytes;
  single.mask &= 0x00FF;
  RegisterValues wordsOnly = bytes;
  wordsOnly.mask &= kMaskSI | kMaskDI;
  std::string singles = describeRegisters(single);
  std::string siDi = describeRegisters(wordsOnly);
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
  };
  // With interrupt 15, AH 53 and BX 1234 the text is 15/53 BX=1234. Without an interrupt `out`
  // starts empty, and add puts no blank in front.
  add(singles);
  if (!words.empty()) add(words.substr(1));
  add(siDi);
  return out;
}

std::string describeSelector(const Selector& selector) {
  std::string registers = describeRegisters(selector.registers);
  // parseWords sets anyInterrupt only when a register was given, so a parsed selector does not
  // give an empty text here.
  if (selector.anyInterrupt) return registers;
  std::string out = "INT ";
  appendHex(&out, selector.intNo, 2);
  if (!registers.empty()) out += " " + registers;
  return out;
}

}  // namespace veldix
