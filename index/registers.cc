/*
 * Turns a topic record into the text that names it: registersOf brings the mask into a form where
 * 0 means none, describeRegisters writes the registers the mask gives, and describeTopic puts the
 * interrupt number in front.
 */
#include "index/registers.h"

namespace veldix {

// The order is fixed: entry r names the register of mask bit r and of regs[r].
const char* const kByteRegisterNames[kByteRegisters] = {"AH", "AL", "BH", "BL",
                                                        "CH", "CL", "DH", "DL"};

// Values are copied even for registers that are not given, so readers must consult the mask first.
RegisterValues registersOf(const TopicEntry& topic) {
  RegisterValues out;
  out.mask = topic.regMask == kNoRegisters ? 0 : (topic.regMask & kNoRegisters);
  out.regs = topic.regs;
  out.si = topic.si;
  out.di = topic.di;
  return out;
}

// Higher digits that do not fit are dropped: 0x144 with 2 digits gives "44".
void appendHex(std::string* out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xF]);
  }
}

std::string describeRegisters(const RegisterValues& registers) {
  std::string out;
  auto name = [&](const char* reg) {
    if (!out.empty()) out += ' ';
    out += reg;
    out += '=';
  };
  for (int r = 0; r < kByteRegisters; ++r) {
    if (registers.mask & (1u << r)) {
      name(kByteRegisterNames[r]);
      appendHex(&out, registers.regs[r], 2);
    }
  }
  if (givesSi(registers.mask)) {
    name("SI");
    appendHex(&out, registers.si, 4);
  }
  if (givesDi(registers.mask)) {
    name("DI");
    appendHex(&out, registers.di, 4);
  }
  return out;
}

std::string describeTopic(const TopicEntry& topic) {
  std::string out = "INT ";
  appendHex(&out, topic.intNo, 2);
  std::string registers = describeRegisters(registersOf(topic));
  if (!registers.empty()) out += " " + registers;
  return out;
}

}  // namespace veldix
