#include "scan/topic.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/line_rules.h"

namespace veldix {
namespace {

uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value); }

// The value pairs leave, and whether a value was taken before any pair of
// this line had succeeded: that one came from an earlier line.
struct HexValue {
  uint16_t value;
  bool fromLine = false;
  bool carried = false;
  uint16_t take() {
    carried = carried || !fromLine;
    return value;
  }
};

bool takePair(std::string_view line, size_t* at, HexValue* hex) {
  if (!takeHexPair(line, at, &hex->value)) return false;
  hex->fromLine = true;
  return true;
}

// What is left of a separator after its fixed pairs, cut from the front as
// names are taken. A view of the list's own bytes, until a word register
// is split: that edits a copy on the stack. Names are looked for only up
// to the last byte that is no hyphen, as most separators end in a run of
// them.
class Rest {
 public:
  explicit Rest(std::string_view line) : data_(line.data()), size_(line.size()) {
    trim();
  }
  std::string_view view() const { return std::string_view(data_, size_); }
  bool mayHoldName() const {
    for (char initial : {'B', 'C', 'D', 'S'}) {
      if (std::memchr(data_, initial, named_) != nullptr) return true;
    }
    return false;
  }
  // Where the first `name` starts, or npos.
  size_t find(const char* name) const {
    for (size_t i = 0; i + 1 < named_; ++i) {
      if (data_[i] == name[0] && data_[i + 1] == name[1]) return i;
    }
    return std::string_view::npos;
  }
  void dropFront(size_t n) {
    data_ += n;
    size_ -= n;
    named_ = named_ > n ? named_ - n : 0;
  }
  // Inserts a name at `at`, or at the end when `at` lies past it.
  void insert(const char* name, size_t at) {
    own();
    at = std::min(at, size_);
    char* bytes = const_cast<char*>(data_);
    std::memmove(bytes + at + 2, bytes + at, size_ - at);
    std::memcpy(bytes + at, name, 2);
    size_ += 2;
    trim();
  }
  void erase(size_t at, size_t n) {
    own();
    n = std::min(n, size_ - at);
    char* bytes = const_cast<char*>(data_);
    std::memmove(bytes + at, bytes + at + n, size_ - at - n);
    size_ -= n;
    trim();
  }

 private:
  // What is left is shorter than a longest line, and the three splits add
  // eight characters at most (each inserts four before it deletes two);
  // cutting from the front needs no room.
  static constexpr size_t kRoom = kLongestLine + 8;

  void own() {
    if (owned_) return;
    std::memcpy(buffer_, data_, size_);
    data_ = buffer_;
    owned_ = true;
  }
  void trim() {
    named_ = size_;
    while (named_ >= 8 && std::memcmp(data_ + named_ - 8, "--------", 8) == 0)
      named_ -= 8;
    while (named_ > 0 && data_[named_ - 1] == '-') --named_;
  }

  const char* data_;
  size_t size_;
  size_t named_ = 0;  // bytes from the front that may hold a name
  bool owned_ = false;
  char buffer_[kRoom];
};

// A word value after "BX" becomes a high byte after "BH" and a low byte
// after "BL": "BX4E45" reads as "BH4EBL45".
void splitWordRegister(Rest& rest, const char* word, const char* high, const char* low) {
  size_t at = rest.find(word);
  if (at == std::string_view::npos) return;
  rest.insert(high, at + 2);
  rest.insert(low, rest.find(high) + 4);
  // The inserted low name can split the word's own name (as in "BHxBX12").
  size_t again = rest.find(word);
  if (again != std::string_view::npos) rest.erase(again, 2);
}

// A name cuts everything before it, so it is picked up only when it stands
// after the values already taken.
bool takeNamed(Rest& rest, const char* name) {
  size_t at = rest.find(name);
  if (at == std::string_view::npos) return false;
  rest.dropFront(at + 2);
  return true;
}

void takeFromRest(Rest& rest, HexValue* hex) {
  size_t at = 0;
  takePair(rest.view(), &at, hex);  // a failed pair leaves the last good value
  rest.dropFront(at);
}

void takeByteRegister(Rest& rest, TopicEntry& topic, HexValue* hex, const char* name,
                      ByteRegister reg, uint16_t bit) {
  if (!takeNamed(rest, name)) return;
  takeFromRest(rest, hex);
  topic.regMask |= bit;
  topic.regs[reg] = lowByte(hex->take());
}

void takeWordRegister(Rest& rest, HexValue* hex, const char* name, uint16_t* value,
                      uint16_t& mask, uint16_t bits) {
  if (!takeNamed(rest, name)) return;
  takeFromRest(rest, hex);
  *value = hex->take();
  takeFromRest(rest, hex);
  *value = static_cast<uint16_t>(*value * 256 + hex->take());
  mask |= bits;
}

}  // namespace

bool takeHexPair(std::string_view line, size_t* at, uint16_t* value) {
  size_t length = std::min<size_t>(2, line.size() - *at);
  const char* pair = line.data() + *at;
  *at += length;
  // A pair cut short by the end of the line reads its missing characters
  // as "0": "" is 0, "5" is 0x50.
  int digits[2] = {'0', '0'};
  for (size_t i = 0; i < length; ++i) {
    int c = static_cast<unsigned char>(pair[i]);
    if (c == '-') return false;
    // Upper-case A to F only; other characters go through the same
    // arithmetic, so "3f" is 0x66: indexes that readers rely on hold that value.
    digits[i] = (c >= 'A' && c <= 'F') ? c - 7 : c;
  }
  *value = static_cast<uint16_t>((digits[0] - 48) * 16 + (digits[1] - 48));
  return true;
}

SeparatorValues readSeparator(std::string_view line, uint16_t lastHexValue) {
  SeparatorValues read;
  if (!opensTopic(line)) return read;
  read.opensTopic = true;
  TopicEntry& topic = read.topic;
  HexValue hex{lastHexValue};

  // The first ten characters go; the pairs are read in place.
  size_t at = std::min<size_t>(10, line.size());
  takePair(line, &at, &hex);
  topic.intNo = lowByte(hex.take());
  if (takePair(line, &at, &hex)) {
    topic.regMask |= kMaskAH;
    topic.regs[kAH] = lowByte(hex.take());
    if (takePair(line, &at, &hex)) {
      topic.regMask |= kMaskAL;
      topic.regs[kAL] = lowByte(hex.take());
    }
  }

  // Every register name begins with B, C, D or S: a line without them, as
  // most are, is done.
  Rest rest(line.substr(at));
  if (rest.mayHoldName()) {
    splitWordRegister(rest, "BX", "BH", "BL");
    takeByteRegister(rest, topic, &hex, "BH", kBH, kMaskBH);
    takeByteRegister(rest, topic, &hex, "BL", kBL, kMaskBL);
    splitWordRegister(rest, "CX", "CH", "CL");
    takeByteRegister(rest, topic, &hex, "CH", kCH, kMaskCH);
    takeByteRegister(rest, topic, &hex, "CL", kCL, kMaskCL);
    splitWordRegister(rest, "DX", "DH", "DL");
    takeByteRegister(rest, topic, &hex, "DH", kDH, kMaskDH);
    takeByteRegister(rest, topic, &hex, "DL", kDL, kMaskDL);
    takeWordRegister(rest, &hex, "SI", &topic.si, topic.regMask, kMaskSI);
    takeWordRegister(rest, &hex, "DI", &topic.di, topic.regMask, kMaskDI);
  }
  if (topic.regMask == 0) topic.regMask = kNoRegisters;
  read.usesCarriedValue = hex.carried;
  read.setsHexValue = hex.fromLine;
  read.hexValue = hex.value;
  return read;
}

void recognizeSeparator(Run& run, ScanState& state, std::string_view line,
                        const SeparatorValues* read, int64_t readPos) {
  state.inTopic = false;
  state.inTable = false;
  if (!(read != nullptr ? read->opensTopic : opensTopic(line))) return;

  checkEntryFits(run, state, state.topicCount, "too many topics", kTopicEntryBytes,
                 readPos);
  state.inTopic = true;
  ++state.topicCount;

  SeparatorValues here;
  if (read == nullptr || read->usesCarriedValue) {
    here = readSeparator(line, state.lastHexValue);
    read = &here;
  }
  if (read->setsHexValue) state.lastHexValue = read->hexValue;
  takeBlock(run.heap, kTopicEntryBytes);
  TopicEntry& topic = state.topics.emplace_back(read->topic);
  topic.offset = static_cast<int32_t>(readPos);
}

}  // namespace veldix
