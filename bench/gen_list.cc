// gen_list writes a synthetic interrupt list for benchmarking the compiler.
//
// The output depends only on the arguments: it uses its own PRNG, because
// std:: distributions give different sequences on different libraries.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The compiler rejects lines of 90 characters or more; staying at 80 keeps
// a margin and matches what hand-written lists look like.
constexpr size_t kMaxLineLength = 80;
// Lowest useful line target: textLineLength draws from 21 to 80, and appendWords may stop one
// short, so filler lines come out at 20 to 80 characters.
constexpr size_t kMinTextLineLength = 20;
// Markers have four digits up to 9999, the compiler's classic reading, and
// five from 10000 ("(Table 01680)"), which it reads whole up to 65535.
constexpr uint32_t kMaxTableNumber = 9999;
constexpr uint32_t kMaxLongTableNumber = 65535;
// The index holds at most 65535 topics.
constexpr uint32_t kMaxTopics = 65535;
// With 60000 topics planRealistic computes a spread of 3, so a table comes after 6 or 9 topics:
// about 8000 tables, whose numbers still fit in four digits even with the skipped ones.
constexpr uint32_t kDefaultTopics = 60000;
// Topics of a realistic list have 10 to 80 lines, times --length percent;
// the plan keeps them in 16 bits.
constexpr uint32_t kMaxLengthPercent = 10000;
// 4 MiB: output collects in memory and reaches stdio in pieces of at least this size, apart from
// the last one.
constexpr size_t kFlushThreshold = 4 << 20;

// Printed to stdout for --help and to stderr after a bad command line. The limits and defaults are
// plain text here, so a change to a constant or to a check in parseOptions has to be repeated in
// this string.
const char kUsage[] =
    "usage: gen_list [--seed N] [--topics N] [--length PERCENT] [--lines MIN-MAX]\n"
    "       [--table-every N] [--gaps PERCENT] "
    "[--order realistic|descending|ascending|odd] [--tables N] OUTPUT\n"
    "  realistic   N topics (default 60000, at most 65535) of varied size, a\n"
    "              table every two or three topics (sparser in lists of more\n"
    "              than 23000 topics, so that the numbers keep four digits);\n"
    "              --tables caps the number of tables; --length PERCENT makes\n"
    "              every topic that much as long (default 100; the same topics\n"
    "              and tables, more text); --lines MIN-MAX sets the topics'\n"
    "              lengths in lines instead of 10-80; --table-every N puts a\n"
    "              table every N topics on average and --gaps PERCENT skips a\n"
    "              number after that many of them, numbering up to 65535\n"
    "  descending  --tables N short tables (default and most 9999) numbered N..1\n"
    "  ascending   the same text as descending, tables numbered 1..N\n"
    "  odd         the same text as ascending, tables numbered 1, 3, 5..\n";

// splitmix64: tiny, fast and well distributed, which is all a text
// generator needs.
class Random {
 public:
  // Any seed works, 0 included, because next() adds an odd constant to the state before mixing it.
  explicit Random(uint64_t seed) : state_(seed) {}

  // The arithmetic relies on unsigned 64-bit wraparound. The state is a plain counter, and the
  // output is a mix of it that is not stored back, so streams with equal seeds stay in step as
  // long as they make the same number of draws.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound); the modulo bias is irrelevant for bounds this
  // small.
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

  // Both ends are inclusive: between(2, 3) is 2 + below(2), so 2 or 3. It needs low <= high, since
  // the unsigned subtraction would wrap otherwise. With low == high it still consumes one draw.
  uint32_t between(uint32_t low, uint32_t high) { return low + below(high - low + 1); }

  // True with a chance of 1 in n; n must not be 0, because below() takes a remainder by it.
  bool oneIn(uint32_t n) { return below(n) == 0; }

  // The array length is deduced from the argument, so adding an entry to a table changes the
  // choices made from it, even for the same seed. An entry listed twice is twice as likely.
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  uint64_t state_;
};

// Collects CRLF-terminated lines and remembers the first failed write, so the generators can write
// without checking anything and main asks once, through close(). A successful open() has to come
// first, because flush() and close() use file_ without testing it.
class OutputFile {
 public:
  // Releases the handle when close() was not reached. It does not flush, so text still in buffer_
  // is dropped; a complete file needs close().
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool open(const char* path) {
    // writeLine flushes as soon as the threshold is reached, so the buffer exceeds it by less than
    // one line of 80 characters plus CRLF. The spare 4096 bytes cover that, and the string does
    // not reallocate.
    buffer_.reserve(kFlushThreshold + 4096);
    // Binary mode matters on Windows, where text mode would expand the "\n" of "\r\n" and give
    // "\r\r\n".
    file_ = std::fopen(path, "wb");  // leaves errno for the caller's message
    return file_ != nullptr;
  }

  // Takes the line without its terminator. The limit counts bytes before CRLF, and a tab counts as
  // one.
  void writeLine(std::string_view line) {
    // A generator bug must not produce a list the compiler would reject
    // for a reason the benchmark does not intend.
    if (line.size() > kMaxLineLength) {
      std::fprintf(stderr, "gen_list: internal error, line too long: %.*s\n",
                   static_cast<int>(line.size()), line.data());
      // Aborting skips destructors, so the buffered text is not written and the run cannot pass
      // for a success.
      std::abort();
    }
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushThreshold) flush();
  }

  // Returns false if any write failed.
  bool close() {
    // The final flush must precede fclose, and its result lands in failed_, which is combined with
    // the result of fclose below.
    flush();
    // stdio may hold back the last bytes until fclose, so a full disk can show up here even though
    // the fwrite calls succeeded.
    int closeResult = std::fclose(file_);
    // Cleared so that the destructor does not close the same handle again.
    file_ = nullptr;
    return !failed_ && closeResult == 0;
  }

 private:
  // After a failure further writes are skipped, but the buffer is still emptied; otherwise it
  // would grow with the rest of the list while the generator runs on.
  void flush() {
    if (!failed_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }

  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

// clear() + append() instead of assignment: GCC 12 at -O3 warns
// (-Wrestrict, falsely) on assigning a literal to a std::string.
void startLine(std::string* line, std::string_view text) {
  line->clear();
  line->append(text);
}

// Writes exactly `digits` upper-case digits, highest first: 0x2F with 4 digits gives "002F". Bits
// above that width are dropped, so 0x1234 with 2 digits gives "34".
void appendHex(std::string* out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out->push_back(kDigits[(value >> shift) & 0xF]);
}

void appendDecimal(std::string* out, uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check. It writes no terminating null, hence the append by range.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, result.ptr);
}

// Table numbers have four digits, zero-padded, as in "(Table 0012)", and
// five from 10000.
void appendTableNumber(std::string* out, uint32_t number) {
  // The three tests add up: 7 passes all of them and becomes "0007", 12 passes two and becomes
  // "0012", and 12345 passes none.
  if (number < 1000) out->push_back('0');
  if (number < 100) out->push_back('0');
  if (number < 10) out->push_back('0');
  appendDecimal(out, number);
}

void appendTableMarker(std::string* out, uint32_t number) {
  out->append("(Table ");
  appendTableNumber(out, number);
  out->push_back(')');
}

// ---------------------------------------------------------------------------
// Filler text

// Every length from 1 to 12 occurs, so a line can be filled to an exact
// length (see appendWords).
const std::string_view kWords[] = {
    "a",
    "of",
    "to",
    "in",
    "is",
    "if",
    "on",
    "or",
    "be",
    "by",
    "at",
    "no",
    "the",
    "and",
    "for",
    "may",
    "set",
    "not",
    "new",
    "old",
    "bit",
    "any",
    "all",
    "per",
    "byte",
    "word",
    "flag",
    "mode",
    "page",
    "data",
    "call",
    "must",
    "this",
    "that",
    "when",
    "with",
    "from",
    "port",
    "disk",
    "line",
    "block",
    "value",
    "error",
    "entry",
    "table",
    "clear",
    "valid",
    "timer",
    "count",
    "state",
    "buffer",
    "driver",
    "return",
    "vector",
    "handle",
    "status",
    "offset",
    "device",
    "caller",
    "length",
    "segment",
    "pointer",
    "version",
    "program",
    "control",
    "current",
    "default",
    "request",
    "resides",
    "register",
    "function",
    "resident",
    "returned",
    "reserved",
    "previous",
    "internal",
    "contents",
    "installed",
    "interrupt",
    "parameter",
    "character",
    "structure",
    "available",
    "supported",
    "controller",
    "allocation",
    "subroutine",
    "identifier",
    "compatible",
    "diagnostic",
    "information",
    "initialized",
    "destination",
    "replacement",
    "successfully",
    "undocumented",
    "intermediate",
    "configurable",
};
// Has to equal the length of the longest entry in kWords, because it sizes the array WordsByLength
// indexes by word length. A 13-letter word would index past the end.
constexpr size_t kLongestWord = 12;

// Groups kWords by length so that appendWords can ask for a word that fits the remaining room
// exactly.
class WordsByLength {
 public:
  WordsByLength() {
    for (std::string_view word : kWords) byLength_[word.size()].push_back(word);
  }
  // `length` must be from 1 to kLongestWord and have at least one word; an empty group would make
  // below() divide by zero. A group of one, such as "a", still costs a draw.
  std::string_view pick(size_t length, Random* random) const {
    const std::vector<std::string_view>& words = byLength_[length];
    return words[random->below(static_cast<uint32_t>(words.size()))];
  }

 private:
  // The index is the word length itself, so slot 0 stays empty.
  std::vector<std::string_view> byLength_[kLongestWord + 1];
};

// Appends space-separated words until the line is `targetLength` long (or
// one shorter, when only a single column is left).
void appendWords(std::string* line, size_t targetLength, Random* random) {
  // Built on the first call and then shared by all later ones; the words are views of string
  // literals, so nothing can dangle.
  static const WordsByLength wordsByLength;
  // After a tab, a space or nothing, the next word needs no separator in front of it.
  bool first = line->empty() || line->back() == '\t' || line->back() == ' ';
  // Continues while a one-letter word, plus its space if needed, still fits. With a target of 80,
  // a 78-character line gets " a" and ends at 80, while a 79-character line stays as it is. A line
  // already past the target is left unchanged.
  while (line->size() + (first ? 1 : 2) <= targetLength) {
    // The loop condition guarantees room for at least one letter, so this unsigned subtraction
    // cannot wrap.
    size_t room = targetLength - line->size() - (first ? 0 : 1);
    std::string_view word = random->pick(kWords);
    // The replaced word was at most 12 letters and did not fit, so room is from 1 to 11 and has a
    // group of its own. The new word fills the line exactly, which ends the loop.
    if (word.size() > room) word = wordsByLength.pick(room, random);
    if (!first) line->push_back(' ');
    line->append(word);
    first = false;
  }
}

// Real lists are wrapped near the right margin, so long lines dominate.
// appendWords may end one short of the target, hence the + 1.
size_t textLineLength(Random* random) {
  // The largest of three draws from 21 to 80 averages about 65, where a single draw would average
  // about 50.
  uint32_t longest = 0;
  for (int i = 0; i < 3; ++i)
    longest = std::max(longest, random->between(kMinTextLineLength + 1, kMaxLineLength));
  return longest;
}

// ---------------------------------------------------------------------------
// Common header

struct Counts {
  uint32_t topics = 0;
  uint32_t tables = 0;
};

// The totals stand near the top of the file, so callers must know the final counts before they
// write anything. The four filler lines at the end draw from `random` and so advance the caller's
// text stream.
void writeHeader(OutputFile* out, uint64_t seed, std::string_view contents, Counts counts,
                 Random* random) {
  std::string line = "Interrupt List\tRelease ";
  // Release and date are derived from the seed to keep the output reproducible: seed 1 gives
  // "Release 41" and "2/2/26". The day stops at 28, which exists in any month.
  appendDecimal(&line, 40 + seed % 60);
  line.append("   Last change ");
  appendDecimal(&line, 1 + seed % 12);
  line.push_back('/');
  appendDecimal(&line, 1 + seed % 28);
  line.append("/26");
  out->writeLine(line);
  out->writeLine(
      "Copyright (c) 2026 the Veldix Bench Group, all rights "
      "reserved");
  startLine(&line, "Generated by gen_list, seed ");
  // A seed can take 20 digits, which leaves 29 characters for `contents` before writeLine would
  // abort. The longest one passed, "tables numbered 1 to 9999", has 25.
  appendDecimal(&line, seed);
  line.append(", ");
  line.append(contents);
  line.push_back('.');
  out->writeLine(line);
  out->writeLine(
      "The contents are random text meant for timing the "
      "compiler only.");
  out->writeLine("");
  startLine(&line, "\tthis release has\t(");
  appendDecimal(&line, counts.topics);
  line.append(" entries)");
  out->writeLine(line);
  startLine(&line, "\tand it holds\t(");
  appendDecimal(&line, counts.tables);
  line.append(" tables)");
  out->writeLine(line);
  out->writeLine("");
  for (int i = 0; i < 4; ++i) {
    line.clear();
    appendWords(&line, textLineLength(random), random);
    out->writeLine(line);
  }
}

// ---------------------------------------------------------------------------
// Topic selectors

enum class SelectorKind {
  kInt,           // --------D-21
  kIntAh,         // --------D-2144
  kIntAhAl,       // --------D-214402
  kIntAhAlNamed,  // --------X-2F1100BX4E45
  kIntAhNamed,    // --------B-1A00--DX0010
  kIntNamed,      // --------V-10--SI1234
};

// `kind` decides which of the other fields count; hasAh, hasAl and hasNamedRegister answer that. A
// kind with a named register needs registerName set, because separatorLine appends it without a
// null check.
struct Selector {
  SelectorKind kind = SelectorKind::kInt;
  char category = 'X';
  uint8_t interrupt = 0;
  uint8_t ah = 0;
  uint8_t al = 0;
  const char* registerName = nullptr;
  uint16_t registerValue = 0;
};

const char* const kNamedRegisters[] = {"BX", "CX", "DX", "SI", "DI"};
// Repeated letters act as weights for pick(): 'D' has 3 chances in 16, 'V' and 'N' have 2 each,
// and the others 1.
const char kCategories[] = {'B', 'D', 'D', 'D', 'V', 'V', 'M', 'N',
                            'N', 'K', 'T', 'E', 'P', 'S', 'X', 'U'};

bool hasAh(SelectorKind kind) {
  return kind != SelectorKind::kInt && kind != SelectorKind::kIntNamed;
}
bool hasAl(SelectorKind kind) {
  return kind == SelectorKind::kIntAhAl || kind == SelectorKind::kIntAhAlNamed;
}
bool hasNamedRegister(SelectorKind kind) {
  return kind == SelectorKind::kIntAhAlNamed || kind == SelectorKind::kIntAhNamed ||
         kind == SelectorKind::kIntNamed;
}

SelectorKind randomSelectorKind(Random* random) {
  // Weighted like a real list: most entries name AH, many also AL.
  uint32_t roll = random->below(100);
  // The limits are cumulative, so the shares are 5, 45, 35, 8, 4 and 3 percent. AH therefore
  // appears in 92 percent of the selectors and AL in 43 percent.
  if (roll < 5) return SelectorKind::kInt;
  if (roll < 50) return SelectorKind::kIntAh;
  if (roll < 85) return SelectorKind::kIntAhAl;
  if (roll < 93) return SelectorKind::kIntAhAlNamed;
  if (roll < 97) return SelectorKind::kIntAhNamed;
  return SelectorKind::kIntNamed;
}

// Builds the forms shown at SelectorKind and pads them with dashes to `width`. The longest form
// has 22 characters, well below the widths the callers pass.
std::string separatorLine(const Selector& selector, size_t width) {
  std::string line = "--------";
  line.push_back(selector.category);
  line.push_back('-');
  appendHex(&line, selector.interrupt, 2);
  // Dashes stand in for a missing AH or AL only when a register follows them; without one, the
  // trailing padding does the job.
  bool named = hasNamedRegister(selector.kind);
  if (hasAh(selector.kind))
    appendHex(&line, selector.ah, 2);
  else if (named)
    line.append("--");
  // The second "--" requires AH. INT 10 with SI=1234 thus gets a single pair, "10--SI1234", while
  // INT 1A, AH=00 with DX=0010 gives "1A00--DX0010".
  if (hasAl(selector.kind))
    appendHex(&line, selector.al, 2);
  else if (named && hasAh(selector.kind))
    line.append("--");
  if (named) {
    line.append(selector.registerName);
    appendHex(&line, selector.registerValue, 4);
  }
  // The test is needed because the sizes are unsigned: a line longer than `width` would otherwise
  // ask for a huge number of dashes.
  if (line.size() < width) line.append(width - line.size(), '-');
  return line;
}

// Puts '!' in the column where separatorLine has the category letter, and the title where the
// selector would start.
std::string sectionSeparatorLine(std::string_view title, size_t width) {
  std::string line = "--------!---";
  line.append(title);
  if (line.size() < width) line.append(width - line.size(), '-');
  return line;
}

// ---------------------------------------------------------------------------
// Realistic order

enum class TableStyle {
  kMarkerOpensLine,   // "(Table 0012)" / "Values for ...:"
  kMarkerEndsHeader,  // "Format of ...:" / "Offset\tSize\tDescription\t(Table"
  kBitfieldHeader,    // "Bitfields for ...:" / "Bit(s)\tDescription\t(Table"
};

// Everything about a topic that is settled before writing begins; the words themselves are drawn
// later, from another stream.
struct TopicPlan {
  Selector selector;
  bool sectionBefore = false;
  // Drawn from 60 to 78, so it fits in 8 bits and stays below the line limit.
  uint8_t separatorWidth = 0;
  // The longest topic allowed is 600 lines at 10000 percent, which is 60000 and still fits in 16
  // bits. Raising either limit in parseOptions can overflow this field.
  uint16_t lineBudget = 0;
  uint32_t tableNumber = 0;  // 0: no table
  TableStyle tableStyle = TableStyle::kMarkerOpensLine;
};

// Selectors ascend through the list like in a real one: a running 24-bit
// key INT:AH:AL advances by a random step, several topics may share a key.
Selector nextSelector(uint32_t* key, uint32_t averageStep, Random* random) {
  *key += random->below(2 * averageStep + 1);
  // The steps average out to the full 24-bit range, so a run of large ones can pass its end.
  // Without the clamp the casts below would drop the high bits and the interrupt number would
  // start again from 00.
  if (*key > 0xFFFFFF) *key = 0xFFFFFF;
  Selector selector;
  selector.kind = randomSelectorKind(random);
  selector.category = random->pick(kCategories);
  // The key splits by bytes: 0x214402 is INT 21, AH=44, AL=02.
  selector.interrupt = static_cast<uint8_t>(*key >> 16);
  selector.ah = static_cast<uint8_t>(*key >> 8);
  selector.al = static_cast<uint8_t>(*key);
  // Register name and value are drawn even if the kind does not use them, so a selector consumes
  // the same number of draws whatever its kind.
  selector.registerName = random->pick(kNamedRegisters);
  selector.registerValue = static_cast<uint16_t>(random->next());
  return selector;
}

// The whole plan is made before writing because the header announces the
// number of tables.
struct RealisticShape {
  uint32_t lengthPercent = 100;
  uint32_t maxTables = kMaxTableNumber;
  uint32_t minLines = 10;
  uint32_t maxLines = 80;
  uint32_t tableEvery = 0;  // 0: every 2.5 topics, spread to stay within 9999
  uint32_t gapPercent = 0;  // with tableEvery: tables followed by a gap
};

// Makes all decisions in one pass over the topics. topicCount must not be 0, as it is a divisor
// below, and counts->tables must start at 0, as it is incremented and compared with the cap.
std::vector<TopicPlan> planRealistic(uint32_t topicCount, const RealisticShape& shape,
                                     Random* random, Counts* counts) {
  const uint32_t lengthPercent = shape.lengthPercent;
  const uint32_t maxTables = shape.maxTables;
  std::vector<TopicPlan> plans(topicCount);
  uint32_t key = 0;
  // Dividing the key range by the number of topics lets the selectors run from INT 00 to about INT
  // FF whatever the list size: 60000 topics give an average step of 279.
  uint32_t averageStep = 0xFFFFFF / topicCount;
  // A table every 2.5 topics and a few lost numbers reach 9999 at about
  // 23000 topics; longer lists spread their tables over the whole list.
  uint32_t spread = 1 + topicCount / 23000;
  // Tables every N topics on average: gaps of N - 1 to N + 1 topics when
  // N > 1, else one a topic.
  auto topicsToNextTable = [&] {
    if (shape.tableEvery == 0) return random->between(2, 3) * spread;
    // N = 1 is handled apart because between(0, 2) could return 0, and the countdown below, which
    // decrements before it tests, would then wrap around.
    return shape.tableEvery == 1
               ? 1u
               : random->between(shape.tableEvery - 1, shape.tableEvery + 1);
  };
  const uint32_t mostNumber =
      shape.tableEvery == 0 ? kMaxTableNumber : kMaxLongTableNumber;
  // The countdown starts with a full interval, so the first topic gets a table only if that
  // interval is 1.
  uint32_t topicsUntilTable = topicsToNextTable();
  uint32_t nextTableNumber = 1;
  for (TopicPlan& plan : plans) {
    plan.selector = nextSelector(&key, averageStep, random);
    plan.sectionBefore = random->oneIn(400);
    plan.separatorWidth = static_cast<uint8_t>(random->between(60, 78));
    // The multiplication comes before the division to keep precision: 25 lines at 150 percent give
    // 37. The percentage does not affect the number of draws, so the same seed keeps its topics
    // and tables at any --length.
    plan.lineBudget = static_cast<uint16_t>(
        random->between(shape.minLines, shape.maxLines) * lengthPercent / 100);
    if (--topicsUntilTable == 0) {
      // The next interval is drawn whether or not this table is placed, so the countdown keeps
      // running after a limit is reached.
      topicsUntilTable = topicsToNextTable();
      // Real lists lose a table now and then when entries are merged.
      if (shape.tableEvery == 0 && random->oneIn(40))
        nextTableNumber += random->between(1, 3);
      // The draw is made even for 0 percent, so the setting itself does not change how many draws
      // a table takes. The skip happens before the number is assigned: with 100 percent the tables
      // are numbered 2, 4, 6 and so on.
      if (shape.tableEvery != 0 && random->below(100) < shape.gapPercent)
        ++nextTableNumber;
      // Past either limit the topic simply keeps table number 0. counts->tables is the number of
      // tables placed, which is lower than the last number once some have been skipped.
      if (counts->tables < maxTables && nextTableNumber <= mostNumber) {
        plan.tableNumber = nextTableNumber++;
        // The bound of 3 must match the number of TableStyle values. The style is drawn just for
        // placed tables, so plans with different caps diverge once the lower cap is reached.
        plan.tableStyle = static_cast<TableStyle>(random->below(3));
        ++counts->tables;
      }
    }
  }
  counts->topics = topicCount;
  return plans;
}

// Titles are neither wrapped nor cut. The longest entries of the vendor, product, verb and object
// tables make a title of 66 characters, so new entries have 14 to spare before writeLine aborts.
const char* const kVendors[] = {
    "Marrow",  "Orvane",    "Tessel", "Kestrel", "Netwell", "Lumex",  "Alderwick",
    "Pellard", "Thornbury", "Quenby", "Halvard", "Brisco",  "Vantry", "Ostel",
};
const char* const kProducts[] = {
    "BIOS",
    "DOS",
    "Mouse Driver",
    "Disk Cache",
    "Redirector",
    "Memory Manager",
    "Video Tools",
    "Print Spooler",
    "Task Switcher",
    "Timer",
    "Keyboard Enhancer",
    "Screen Saver",
    "CD Driver",
    "Sound Driver",
};
const char* const kVerbs[] = {
    "GET",     "SET",    "READ",     "WRITE", "QUERY", "RESET",  "ENABLE", "DISABLE",
    "INSTALL", "REMOVE", "ALLOCATE", "FREE",  "LOCK",  "UNLOCK", "FLUSH",  "MAP",
};
const char* const kObjects[] = {
    "STATUS",
    "VERSION",
    "BUFFER SIZE",
    "CURSOR POSITION",
    "DEVICE PARAMETERS",
    "HOT KEY",
    "PALETTE",
    "SECTOR",
    "TIMER",
    "HANDLE",
    "PAGE FRAME",
    "INSTALLATION STATE",
    "CONFIGURATION",
    "EVENT HANDLER",
};
const char* const kTableSubjects[] = {
    "device type",      "error code",     "driver state",        "request header",
    "mode information", "handle flags",   "event mask",          "printer status",
    "drive parameters", "hot key record", "configuration block",
};
const char* const kFieldSizes[] = {"BYTE", "WORD", "DWORD", "4 BYTEs"};
// Parallel to kFieldSizes: writeFormatRows uses one index for both, so they must keep the same
// order and length.
const uint32_t kFieldSizeBytes[] = {1, 2, 4, 4};
const char* const kParameterRegisters[] = {"BX", "CX", "DX", "SI",    "DI",
                                           "BL", "CL", "DL", "ES:DI", "DS:DX"};

// Turns plans into text, one topic at a time and in list order, since lastTableNumber_ carries a
// reference from one topic to later ones. The helpers share line_ as scratch space, so a helper
// must write its line out before it calls another one.
class RealisticWriter {
 public:
  RealisticWriter(OutputFile* out, Random* random) : out_(out), random_(random) {}

  void writeTopic(const TopicPlan& plan) {
    if (plan.sectionBefore) writeSection(plan.separatorWidth);
    out_->writeLine(separatorLine(plan.selector, plan.separatorWidth));
    writeTitle(plan.selector);
    // The separator and the title take two lines. Section lines written before them are not
    // charged to the budget.
    int linesLeft = plan.lineBudget - 2;
    linesLeft -= writeParameters(plan);
    linesLeft -= writeReturn();
    int tableRows = 0;
    if (plan.tableNumber != 0) {
      // Tables get up to half of the remaining lines, between 2 and 24 rows. The lower bound also
      // keeps the between() call below valid when little or nothing is left: 3 lines left would
      // give 1, and between(2, 1) would wrap.
      int mostRows = std::clamp(linesLeft / 2, 2, 24);
      tableRows = static_cast<int>(random_->between(2, mostRows));
      linesLeft -= tableRows + 4;  // blank, caption, header or marker, end
    }
    // The budget is a goal, not a limit. A topic of 10 lines with two parameter lines has 2 left
    // after the return block; a 2-row table takes 6, leaving -4, and the description still gets
    // its one line.
    writeDescription(std::max(linesLeft - 1, 1));  // one left for SeeAlso
    writeSeeAlso();
    if (plan.tableNumber != 0) {
      out_->writeLine("");
      writeTable(plan.tableNumber, plan.tableStyle, tableRows);
      // Updated after the topic is written, so that the return block of a later topic refers back
      // to a table already in the file.
      lastTableNumber_ = plan.tableNumber;
    }
  }

 private:
  void writeSection(size_t width) {
    out_->writeLine(sectionSeparatorLine("Section", width));
    for (uint32_t i = random_->between(1, 3); i > 0; --i) writeTextLine("");
  }

  void writeTitle(const Selector& selector) {
    startLine(&line_, "INT ");
    appendHex(&line_, selector.interrupt, 2);
    line_.append(" - ");
    line_.append(random_->pick(kVendors));
    line_.push_back(' ');
    line_.append(random_->pick(kProducts));
    line_.append(" - ");
    line_.append(random_->pick(kVerbs));
    line_.push_back(' ');
    line_.append(random_->pick(kObjects));
    out_->writeLine(line_);
  }

  void writeRegisterValue(const char* name, uint32_t value, int digits) {
    startLine(&line_, "\t");
    line_.append(name);
    line_.append(" = ");
    appendHex(&line_, value, digits);
    line_.push_back('h');
    out_->writeLine(line_);
  }

  // Returns the number of lines written.
  int writeParameters(const TopicPlan& plan) {
    const Selector& selector = plan.selector;
    int lines = 0;
    // With AL known, AH and AL are merged into one AX line: AH=44 and AL=02 print as "AX = 4402h".
    if (hasAl(selector.kind)) {
      writeRegisterValue("AX", selector.ah * 256u + selector.al, 4);
      ++lines;
    } else if (hasAh(selector.kind)) {
      writeRegisterValue("AH", selector.ah, 2);
      ++lines;
    }
    if (hasNamedRegister(selector.kind)) {
      writeRegisterValue(selector.registerName, selector.registerValue, 4);
      ++lines;
    }
    // Counting down makes i == 1 the last line, which refers to the topic's own table. When the
    // draw is 0 there is no such line, and the table goes unmentioned here.
    for (uint32_t i = random_->between(0, 3); i > 0; --i) {
      startLine(&line_, "\t");
      line_.append(random_->pick(kParameterRegisters));
      line_.append(" = ");
      if (plan.tableNumber != 0 && i == 1) {
        line_.append(random_->pick(kTableSubjects));
        line_.append(" (see #");
        appendTableNumber(&line_, plan.tableNumber);
        line_.push_back(')');
      } else {
        appendWords(&line_, random_->between(24, kMaxLineLength), random_);
      }
      out_->writeLine(line_);
      ++lines;
    }
    return lines;
  }

  // Returns the fixed number of lines written, which has to be kept in step with the writeLine
  // calls because writeTopic subtracts it from the budget.
  int writeReturn() {
    out_->writeLine("Return:\tCF clear if successful");
    startLine(&line_, "\t    AX = ");
    appendWords(&line_, random_->between(24, kMaxLineLength), random_);
    out_->writeLine(line_);
    out_->writeLine("\tCF set on error");
    startLine(&line_, "\t    AX = error code");
    // Zero until the first table has been written, so early topics get no reference to a table
    // that does not exist.
    if (lastTableNumber_ != 0) {
      line_.append(" (see #");
      appendTableNumber(&line_, lastTableNumber_);
      line_.push_back(')');
    }
    out_->writeLine(line_);
    return 4;
  }

  void writeDescription(int lines) {
    bool startParagraph = true;
    for (int i = 0; i < lines; ++i) {
      if (startParagraph)
        writeTextLine(i == 0 ? "Desc:\t" : "Note:\t");
      else
        writeTextLine("\t  ");
      // Decides about the following line: after any line there is a 1 in 5 chance of a new "Note:"
      // paragraph; otherwise the text continues with an indent.
      startParagraph = random_->oneIn(5);
    }
  }

  void writeSeeAlso() {
    startLine(&line_, "SeeAlso: ");
    for (uint32_t i = random_->between(1, 4); i > 0; --i) {
      // "SeeAlso: " has 9 characters, so a longer line already holds an entry and needs a comma.
      // Four entries of the longest form, such as "INT 21/AX=4402h", bring the line to 72
      // characters.
      if (line_.size() > 9) line_.push_back(',');
      if (random_->oneIn(3)) {
        line_.append("INT ");
        appendHex(&line_, random_->below(256), 2);
        line_.push_back('/');
      }
      line_.append("AX=");
      appendHex(&line_, random_->below(65536), 4);
      line_.push_back('h');
    }
    out_->writeLine(line_);
  }

  // In all three styles two heading lines come before the rows and a blank line after them.
  // Together with the blank line from writeTopic, that is the 4 added to the row count there.
  void writeTable(uint32_t number, TableStyle style, int rows) {
    const char* subject = random_->pick(kTableSubjects);
    switch (style) {
      case TableStyle::kMarkerOpensLine:
        line_.clear();
        appendTableMarker(&line_, number);
        out_->writeLine(line_);
        startLine(&line_, "Values for ");
        line_.append(subject);
        line_.push_back(':');
        out_->writeLine(line_);
        writeValueRows(rows);
        break;
      case TableStyle::kMarkerEndsHeader:
        startLine(&line_, "Format of ");
        line_.append(subject);
        line_.push_back(':');
        out_->writeLine(line_);
        startLine(&line_, "Offset\tSize\tDescription\t");
        appendTableMarker(&line_, number);
        out_->writeLine(line_);
        writeFormatRows(rows);
        break;
      case TableStyle::kBitfieldHeader:
        startLine(&line_, "Bitfields for ");
        line_.append(subject);
        line_.push_back(':');
        out_->writeLine(line_);
        startLine(&line_, "Bit(s)\tDescription\t");
        appendTableMarker(&line_, number);
        out_->writeLine(line_);
        writeBitRows(rows);
        break;
    }
    out_->writeLine("");
  }

  void writeValueRows(int rows) {
    // Starting at 0 to 7 and rising by 1 to 3, the value reaches at most 76 in 24 rows, so the
    // two-digit column stays ascending and free of duplicates.
    uint32_t value = random_->below(8);
    for (int i = 0; i < rows; ++i, value += random_->between(1, 3)) {
      startLine(&line_, " ");
      appendHex(&line_, value & 0xFF, 2);
      line_.append("h\t");
      appendWords(&line_, textLineLength(random_), random_);
      out_->writeLine(line_);
    }
  }

  void writeFormatRows(int rows) {
    uint32_t offset = 0;
    for (int i = 0; i < rows; ++i) {
      // The bound must match the length of kFieldSizes and kFieldSizeBytes.
      uint32_t size = random_->below(4);
      startLine(&line_, " ");
      appendHex(&line_, offset & 0xFF, 2);
      line_.append("h\t");
      line_.append(kFieldSizes[size]);
      line_.push_back('\t');
      appendWords(&line_, textLineLength(random_), random_);
      out_->writeLine(line_);
      // Offsets follow from the sizes: a WORD and then a DWORD put the third field at 06h. With 24
      // rows the last offset is at most 92, so the 8-bit mask does not cut it.
      offset += kFieldSizeBytes[size];
    }
  }

  void writeBitRows(int rows) {
    for (int i = 0; i < rows; ++i) {
      startLine(&line_, " ");
      // Bits count down to 0, so 8 rows give 7 to 0. Above 16 rows the remainder starts a second
      // run: 24 rows give 7 to 0 and then 15 to 0.
      appendDecimal(&line_, static_cast<uint32_t>(rows - 1 - i) % 16);
      line_.push_back('\t');
      appendWords(&line_, textLineLength(random_), random_);
      out_->writeLine(line_);
    }
  }

  // The length target includes the prefix. It is at least 21, so the short prefixes used here
  // leave room for words.
  void writeTextLine(std::string_view prefix) {
    startLine(&line_, prefix);
    appendWords(&line_, textLineLength(random_), random_);
    out_->writeLine(line_);
  }

  OutputFile* out_;
  Random* random_;
  std::string line_;
  uint32_t lastTableNumber_ = 0;
};

void writeRealistic(OutputFile* out, uint64_t seed, uint32_t topicCount,
                    const RealisticShape& shape) {
  // Separate streams so the filler text cannot shift the plan.
  Random planRandom(seed);
  // The constant merely gives the text a different starting state from the plan for the same seed;
  // writeNumberedTables uses the same one.
  Random textRandom(seed ^ 0x5DEECE66Dull);
  Counts counts;
  // Has to run before writeHeader, which prints the counts filled in here.
  std::vector<TopicPlan> plans = planRealistic(topicCount, shape, &planRandom, &counts);
  writeHeader(out, seed, "realistic order", counts, &textRandom);
  out->writeLine(sectionSeparatorLine("Note", 70));
  for (int i = 0; i < 3; ++i) {
    std::string line;
    appendWords(&line, textLineLength(&textRandom), &textRandom);
    out->writeLine(line);
  }
  RealisticWriter writer(out, &textRandom);
  for (const TopicPlan& plan : plans) writer.writeTopic(plan);
  out->writeLine(sectionSeparatorLine("End", 70));
}

// ---------------------------------------------------------------------------
// Descending and ascending orders

// Both orders draw exactly the same random numbers, so the files differ
// only in the table numbers and have the same size and line count.
enum class Numbering { kDescending, kAscending, kOdd };

// Writes tables in groups, with one topic heading per group. The numbering affects just the
// numbers printed, not the draws. tableCount must be at least 1, which parseOptions ensures.
void writeNumberedTables(OutputFile* out, uint64_t seed, uint32_t tableCount,
                         Numbering numbering) {
  const bool descending = numbering == Numbering::kDescending;
  Random planRandom(seed);
  std::vector<uint32_t> groupSizes;
  for (uint32_t left = tableCount; left > 0;) {
    uint32_t size = planRandom.between(8, 12);
    // The last group takes what remains and may be smaller than 8: 30 tables could split into 12,
    // 11 and 7.
    if (size > left) size = left;
    groupSizes.push_back(size);
    left -= size;
  }
  Counts counts{static_cast<uint32_t>(groupSizes.size()), tableCount};
  Random textRandom(seed ^ 0x5DEECE66Dull);
  // Same length in both orders, so the file sizes match.
  std::string contents = "tables numbered ";
  appendDecimal(&contents, descending ? tableCount : 1);
  contents.append(" to ");
  // Odd numbering ends at 2N - 1: three tables are numbered 1, 3, 5, so the header says "1 to 5".
  appendDecimal(&contents, descending                     ? 1
                           : numbering == Numbering::kOdd ? 2 * tableCount - 1
                                                          : tableCount);
  writeHeader(out, seed, contents, counts, &textRandom);

  std::string line;
  uint32_t position = 0;
  for (size_t group = 0; group < groupSizes.size(); ++group) {
    // Spreads the groups evenly over the 16-bit INT:AH range. Four groups get 0000, 4000, 8000 and
    // C000, hence INT 00, 40, 80 and C0, all with AH=00. As group is below the group count, the
    // key stays below 65536.
    uint32_t key = static_cast<uint32_t>(group * 65536 / groupSizes.size());
    Selector selector;
    selector.kind = SelectorKind::kIntAh;
    selector.category = 'X';
    selector.interrupt = static_cast<uint8_t>(key >> 8);
    selector.ah = static_cast<uint8_t>(key);
    out->writeLine(separatorLine(selector, 70));
    startLine(&line, "INT ");
    appendHex(&line, selector.interrupt, 2);
    line.append(" - Veldix Bench - TABLE GROUP ");
    appendDecimal(&line, group + 1);
    out->writeLine(line);
    startLine(&line, "\tAH = ");
    appendHex(&line, selector.ah, 2);
    line.append("h");
    out->writeLine(line);
    startLine(&line, "Note:\t");
    appendWords(&line, textLineLength(&textRandom), &textRandom);
    out->writeLine(line);
    out->writeLine("");
    // position is not reset between groups, so the numbering runs on through the whole file.
    for (uint32_t i = 0; i < groupSizes[group]; ++i, ++position) {
      uint32_t number = descending                     ? tableCount - position
                        : numbering == Numbering::kOdd ? 2 * position + 1
                                                       : position + 1;
      // Chosen by position, not by table number, so the sequence of layouts is the same in all
      // three numberings.
      bool markerOpensLine = position % 2 == 0;
      if (markerOpensLine) {
        line.clear();
        appendTableMarker(&line, number);
        out->writeLine(line);
        out->writeLine("Values for sample code:");
      } else {
        out->writeLine("Format of sample record:");
        startLine(&line, "Offset\tSize\tDescription\t");
        appendTableMarker(&line, number);
        out->writeLine(line);
      }
      for (uint32_t row = 0; row < 2; ++row) {
        startLine(&line, " 0");
        // The two rows get offsets 00h and 02h, which agrees with the WORD size in the record
        // layout.
        appendDecimal(&line, row * 2);
        line.append(markerOpensLine ? "h\t" : "h\tWORD\t");
        appendWords(&line, textLineLength(&textRandom), &textRandom);
        out->writeLine(line);
      }
      out->writeLine("");
    }
  }
  out->writeLine(sectionSeparatorLine("End", 70));
}

// ---------------------------------------------------------------------------
// Command line

enum class Order { kRealistic, kDescending, kAscending, kOdd };

// The ...Given flags tell an option that was typed from one left at its default, so that
// parseOptions can reject it where it does not apply. The length and table cap inside `shape` are
// filled in last, from lengthPercent and tables.
struct Options {
  uint64_t seed = 1;
  uint32_t topics = kDefaultTopics;
  bool topicsGiven = false;
  uint32_t lengthPercent = 100;
  bool lengthGiven = false;
  Order order = Order::kRealistic;
  uint32_t tables = kMaxTableNumber;
  bool tablesGiven = false;
  RealisticShape shape;
  bool shapeGiven = false;
  const char* output = nullptr;
};

// Accepts a number only if it takes up the whole text: an empty string, "+5", "12x" or a value too
// large for T is refused. *value may already have changed on failure, as "12x" stores 12.
template <typename T>
bool parseNumber(std::string_view text, T* value) {
  auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseOrder(std::string_view text, Order* order) {
  if (text == "realistic")
    *order = Order::kRealistic;
  else if (text == "descending")
    *order = Order::kDescending;
  else if (text == "ascending")
    *order = Order::kAscending;
  else if (text == "odd")
    *order = Order::kOdd;
  else
    return false;
  return true;
}

// Returns an error message, or nullptr on success.
const char* parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Has to list each option that reads argv[++i] below; the check that follows is what keeps
    // those reads inside the argument list.
    bool takesValue = arg == "--seed" || arg == "--topics" || arg == "--length" ||
                      arg == "--order" || arg == "--tables" || arg == "--lines" ||
                      arg == "--table-every" || arg == "--gaps";
    if (takesValue && i + 1 >= argc) return "option needs a value";
    if (arg == "--seed") {
      if (!parseNumber(argv[++i], &options->seed)) return "bad --seed";
    } else if (arg == "--topics") {
      // Zero is refused because planRealistic divides by the number of topics.
      if (!parseNumber(argv[++i], &options->topics) || options->topics == 0 ||
          options->topics > kMaxTopics)
        return "--topics must be a number from 1 to 65535";
      options->topicsGiven = true;
    } else if (arg == "--length") {
      if (!parseNumber(argv[++i], &options->lengthPercent) ||
          options->lengthPercent < 100 || options->lengthPercent > kMaxLengthPercent)
        return "--length must be a percentage from 100 to 10000";
      options->lengthGiven = true;
    } else if (arg == "--order") {
      if (!parseOrder(argv[++i], &options->order)) return "bad --order";
    } else if (arg == "--tables") {
      if (!parseNumber(argv[++i], &options->tables) ||
          options->tables > kMaxLongTableNumber)
        return "--tables must be a number from 0 to 65535";
      options->tablesGiven = true;
    } else if (arg == "--lines") {
      std::string_view value = argv[++i];
      // Splits at the first dash: "10-80" gives 10 and 80. "-80" fails on its empty minimum, and
      // "10-80-90" fails because "80-90" is not a number.
      size_t dash = value.find('-');
      if (dash == std::string_view::npos ||
          !parseNumber(value.substr(0, dash), &options->shape.minLines) ||
          !parseNumber(value.substr(dash + 1), &options->shape.maxLines) ||
          options->shape.minLines < 8 ||
          options->shape.maxLines < options->shape.minLines ||
          options->shape.maxLines > 600)
        return "--lines must be MIN-MAX, from 8 to 600";
      options->shapeGiven = true;
    } else if (arg == "--table-every") {
      if (!parseNumber(argv[++i], &options->shape.tableEvery) ||
          options->shape.tableEvery == 0 || options->shape.tableEvery > 100)
        return "--table-every must be a number from 1 to 100";
      options->shapeGiven = true;
    } else if (arg == "--gaps") {
      if (!parseNumber(argv[++i], &options->shape.gapPercent) ||
          options->shape.gapPercent > 100)
        return "--gaps must be a percentage from 0 to 100";
      options->shapeGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option";
    } else if (options->output != nullptr) {
      return "more than one output file";
    } else {
      // Keeps the pointer into argv, which stays valid until the program ends. A lone "-" also
      // gets here and is taken as a plain file name.
      options->output = argv[i];
    }
  }
  if (options->output == nullptr) return "missing output file";
  // Checks that involve several options wait until the loop is done, so the order of the arguments
  // does not matter.
  if (options->order != Order::kRealistic) {
    if (options->topicsGiven || options->lengthGiven || options->shapeGiven)
      return "--topics, --length, --lines, --table-every and --gaps apply to the "
             "realistic order only";
    // Zero tables are accepted in the realistic order, where the list still has its topics.
    if (options->tables == 0) return "--tables must be at least 1";
    if (options->tables > kMaxTableNumber) return "--tables must be at most 9999 here";
  } else if (options->tables > kMaxTableNumber && options->shape.tableEvery == 0) {
    return "--tables above 9999 needs --table-every";
  }
  if (options->order == Order::kOdd && options->tables > 5000)
    return "--order odd numbers at most 5000 tables (up to 9999)";
  options->shape.lengthPercent = options->lengthPercent;
  // With --table-every and no --tables, the default of 9999 must not act as a cap, so the limit
  // becomes 65535. An explicit --tables is used as given.
  options->shape.maxTables = options->tablesGiven || options->shape.tableEvery == 0
                                 ? options->tables
                                 : kMaxLongTableNumber;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the sole argument; next to others, "-h" ends up as an unknown
  // option.
  if (argc == 2 &&
      (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (const char* error = parseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "gen_list: %s\n%s", error, kUsage);
    // Exit status 2 means a bad command line, 1 a file that could not be created or written.
    return 2;
  }
  OutputFile out;
  // Opening truncates an existing file, so it comes after the options have been accepted; a
  // mistyped command leaves the old list in place.
  if (!out.open(options.output)) {
    std::fprintf(stderr, "gen_list: cannot create %s: %s\n", options.output,
                 std::strerror(errno));
    return 1;
  }
  switch (options.order) {
    case Order::kRealistic:
      writeRealistic(&out, options.seed, options.topics, options.shape);
      break;
    case Order::kDescending:
      writeNumberedTables(&out, options.seed, options.tables, Numbering::kDescending);
      break;
    case Order::kAscending:
      writeNumberedTables(&out, options.seed, options.tables, Numbering::kAscending);
      break;
    case Order::kOdd:
      writeNumberedTables(&out, options.seed, options.tables, Numbering::kOdd);
      break;
  }
  // The one place where write errors surface, since the generators do not check for them. The
  // partial file is left on disk.
  if (!out.close()) {
    std::fprintf(stderr, "gen_list: error writing %s\n", options.output);
    return 1;
  }
  return 0;
}
