// The entries the scan builds and the index is written from: one topic or
// table each, in the order the list gives them.
#ifndef VELDIX_INDEX_ENTRIES_H_
#define VELDIX_INDEX_ENTRIES_H_

#include <array>
#include <cstdint>

#include "run/heap.h"

namespace veldix {

// regMask bits; a topic that gives no register stores kNoRegisters.
constexpr uint16_t kMaskAH = 0x0001;
constexpr uint16_t kMaskAL = 0x0002;
constexpr uint16_t kMaskBH = 0x0004;
constexpr uint16_t kMaskBL = 0x0008;
constexpr uint16_t kMaskCH = 0x0010;
constexpr uint16_t kMaskCL = 0x0020;
constexpr uint16_t kMaskDH = 0x0040;
constexpr uint16_t kMaskDL = 0x0080;
constexpr uint16_t kMaskSI = 0x0300;
constexpr uint16_t kMaskDI = 0x0C00;
constexpr uint16_t kNoRegisters = 0x0FFF;

// Byte registers in record order.
enum ByteRegister { kAH, kAL, kBH, kBL, kCH, kCL, kDH, kDL, kByteRegisters };

struct TopicEntry {
  uint16_t regMask = 0;
  // Starts at 0xFFFF so that the first line counted makes it 0.
  uint16_t lineCount = 0xFFFF;
  int32_t offset = 0;
  uint8_t intNo = 0;
  std::array<uint8_t, kByteRegisters> regs{};
  uint16_t si = 0;
  uint16_t di = 0;
};

struct TableEntry {
  uint16_t lineCount = 0;
  int32_t offset = 0;
  int32_t number = 0;  // 0 to 65535
};

// A topic whose separator is the list's last line never counts a line and
// keeps the start value; only the last topic can have it.
constexpr uint16_t kNoLinesCounted = 0xFFFF;

// The lines a topic record gives.
inline uint16_t topicLines(const TopicEntry& topic) {
  return topic.lineCount == kNoLinesCounted ? 0 : topic.lineCount;
}

// Bytes an entry takes from the accounting heap: 25 and 14 bytes with their
// links on the DOS heap, which hands out 8-byte blocks, so 32 and 16.
constexpr uint32_t kTopicEntryBytes = 25;
constexpr uint32_t kTableEntryBytes = 14;
constexpr uint64_t kTopicHeapBytes = heapBlockBytes(kTopicEntryBytes);
constexpr uint64_t kTableHeapBytes = heapBlockBytes(kTableEntryBytes);

}  // namespace veldix

#endif  // VELDIX_INDEX_ENTRIES_H_
