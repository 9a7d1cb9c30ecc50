#include "scan/topic.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "scan/line.h"
#include "text/line_rules.h"

namespace veldix {
namespace {

uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value); }

// A word value after "BX" becomes a high byte after "BH" and a low byte
// after "BL": "BX4E45" reads as "BH4EBL45".
void splitWordRegister(std::string& line, const char* word, const char* high,
                       const char* low) {
  int at = findText(line, word);
  if (at == 0) return;
  insertText(line, high, at + 2);
  insertText(line, low, findText(line, high) + 4);
  // The inserted low name can split the word's own name (as in "BHxBX12"),
  // and deleting at position 0 does nothing.
  deleteText(line, findText(line, word), 2);
}

// A name deletes everything before it, so it is picked up only when it
// stands after the values already taken.
bool takeNamed(ScanState& state, const char* name) {
  int at = findText(state.line, name);
  if (at == 0) return false;
  deleteText(state.line, 1, at + 1);
  return true;
}

void takeByteRegister(ScanState& state, TopicEntry& topic, const char* name,
                      ByteRegister reg, uint16_t bit) {
  if (!takeNamed(state, name)) return;
  takeHexPair(state);  // a failed pair leaves the last good value
  topic.regMask |= bit;
  topic.regs[reg] = lowByte(state.lastHexValue);
}

void takeWordRegister(ScanState& state, const char* name, uint16_t* value, uint16_t& mask,
                      uint16_t bits) {
  if (!takeNamed(state, name)) return;
  takeHexPair(state);
  *value = state.lastHexValue;
  takeHexPair(state);
  *value = static_cast<uint16_t>(*value * 256 + state.lastHexValue);
  mask |= bits;
}

// Every register name begins with B, C, D or S. Most separators hold only
// hyphens after their pairs: one comparison settles those.
bool mayNameRegisters(std::string_view line) {
  static constexpr std::string_view kHyphens =
      "------------------------------------------------------------"
      "------------------------------";
  static_assert(kHyphens.size() >= kLongestLine);
  if (line.size() <= kHyphens.size() &&
      std::memcmp(line.data(), kHyphens.data(), line.size()) == 0) {
    return false;
  }
  for (char initial : {'B', 'C', 'D', 'S'}) {
    if (std::memchr(line.data(), initial, line.size()) != nullptr) return true;
  }
  return false;
}

// takeHexPair on line[*at, ...): the pair is taken by moving *at past it
// rather than by erasing it.
bool takePairAt(ScanState& state, std::string_view line, size_t* at) {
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
  state.lastHexValue = static_cast<uint16_t>((digits[0] - 48) * 16 + (digits[1] - 48));
  return true;
}

}  // namespace

bool takeHexPair(ScanState& state) {
  size_t at = 0;
  bool taken = takePairAt(state, state.line, &at);
  state.line.erase(0, at);
  return taken;
}

void recognizeSeparator(Run& run, ScanState& state, std::string_view line,
                        int64_t readPos) {
  state.inTopic = false;
  state.inTable = false;
  if (!opensTopic(line)) return;

  checkEntryFits(run, state, state.topicCount, "too many topics", kTopicEntryBytes,
                 readPos);
  state.inTopic = true;
  ++state.topicCount;

  takeBlock(run.heap, kTopicEntryBytes);
  state.topics.emplace_back();
  TopicEntry& topic = state.topics.back();
  topic.offset = static_cast<int32_t>(readPos);

  // The first ten characters go, then the pairs are read in place, from
  // the list's own bytes: the line is copied only for the named registers,
  // which cut it up.
  size_t at = std::min<size_t>(10, line.size());
  takePairAt(state, line, &at);
  topic.intNo = lowByte(state.lastHexValue);
  if (takePairAt(state, line, &at)) {
    topic.regMask |= kMaskAH;
    topic.regs[kAH] = lowByte(state.lastHexValue);
    if (takePairAt(state, line, &at)) {
      topic.regMask |= kMaskAL;
      topic.regs[kAL] = lowByte(state.lastHexValue);
    }
  }
  std::string_view rest = line.substr(at);

  // None of the names below is searched for unless one was found, so a
  // line without their initials, as most are, is done: the eleven searches
  // would be most of a topic's cost.
  if (mayNameRegisters(rest)) {
    state.line.assign(rest);
    splitWordRegister(state.line, "BX", "BH", "BL");
    takeByteRegister(state, topic, "BH", kBH, kMaskBH);
    takeByteRegister(state, topic, "BL", kBL, kMaskBL);
    splitWordRegister(state.line, "CX", "CH", "CL");
    takeByteRegister(state, topic, "CH", kCH, kMaskCH);
    takeByteRegister(state, topic, "CL", kCL, kMaskCL);
    splitWordRegister(state.line, "DX", "DH", "DL");
    takeByteRegister(state, topic, "DH", kDH, kMaskDH);
    takeByteRegister(state, topic, "DL", kDL, kMaskDL);
    takeWordRegister(state, "SI", &topic.si, topic.regMask, kMaskSI);
    takeWordRegister(state, "DI", &topic.di, topic.regMask, kMaskDI);
  }

  if (topic.regMask == 0) topic.regMask = kNoRegisters;
}

}  // namespace veldix
