// The registers a topic record names, and how messages and listings write
// them ("INT 21 AH=44 AL=02", "SI=4F52").
#ifndef VELDIX_INDEX_REGISTERS_H_
#define VELDIX_INDEX_REGISTERS_H_

#include <array>
#include <cstdint>
#include <string>

#include "index/format.h"

namespace veldix {

extern const char* const kByteRegisterNames[kByteRegisters];

// Register values and the regMask bits that say which are given; a mask of
// 0 gives none (a record stores kNoRegisters for that).
struct RegisterValues {
  uint16_t mask = 0;
  std::array<uint8_t, kByteRegisters> regs{};
  uint16_t si = 0;
  uint16_t di = 0;
};

RegisterValues registersOf(const TopicEntry& topic);

inline bool givesSi(uint16_t mask) { return (mask & kMaskSI) != 0; }
inline bool givesDi(uint16_t mask) { return (mask & kMaskDI) != 0; }

// "AH=44 AL=02 SI=4F52": the given registers in record order, byte values
// with two digits and words with four; empty when none is given.
std::string describeRegisters(const RegisterValues& registers);

// "INT 21 AH=44 AL=02".
std::string describeTopic(const TopicEntry& topic);

// Appends `value` as `digits` upper-case hexadecimal digits.
void appendHex(std::string* out, uint32_t value, int digits);

}  // namespace veldix

#endif  // VELDIX_INDEX_REGISTERS_H_
