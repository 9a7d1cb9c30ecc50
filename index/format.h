// The index file and the entries it is made of. Help readers outside this
// project read the file, so every byte here is fixed.
//
// All integers are little-endian, fields packed, no signature, no trailer:
//
//   bytes                       content
//   0-1                         topicCount  (u16)
//   2-3                         tableCount  (u16) tables found, fillers not counted
//   4 .. 4+21*topicCount-1      topic records, in order of appearance
//   then to the end of file     table records, ascending number, with fillers
//
//   topic record (21 bytes)         table record (6 bytes)
//   0  u16 regMask                  0  u16 lineCount
//   2  u16 lineCount                2  i32 offset
//   4  i32 offset
//   8  u8  intNo
//   9  u8  AH, AL, BH, BL, CH, CL, DH, DL (one byte each, in this order)
//   17 u16 SI
//   19 u16 DI
//
// A filler record (lineCount 2, offset 0) stands for a table number the list
// lacks, so that record n of the table section is table n + 1 when the
// numbers are unique and start at 1.
#ifndef VELDIX_INDEX_FORMAT_H_
#define VELDIX_INDEX_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace veldix {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kTopicRecordBytes = 21;
constexpr size_t kTableRecordBytes = 6;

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

struct IndexHeader {
  uint16_t topicCount = 0;
  uint16_t tableCount = 0;  // tables found; fillers are not counted
};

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

constexpr uint16_t kFillerLineCount = 2;
constexpr int32_t kFillerOffset = 0;

inline bool isFillerRecord(const TableEntry& table) {
  return table.lineCount == kFillerLineCount && table.offset == kFillerOffset;
}

// Bytes an entry takes from the accounting heap: 25 and 14 bytes with their
// links on the original heap, which hands out 8-byte blocks.
constexpr uint32_t kTopicEntryBytes = 25;
constexpr uint32_t kTableEntryBytes = 14;

using HeaderRecord = std::array<uint8_t, kHeaderBytes>;
using TopicRecord = std::array<uint8_t, kTopicRecordBytes>;
using TableRecord = std::array<uint8_t, kTableRecordBytes>;

HeaderRecord headerBytes(const IndexHeader& header);
TopicRecord topicRecordBytes(const TopicEntry& entry);
TableRecord tableRecordBytes(const TableEntry& entry);
TableRecord fillerRecordBytes();

// The reading side, for readers of the file (index/reader.h).
IndexHeader decodeHeader(const uint8_t* bytes);
TopicEntry decodeTopicRecord(const uint8_t* bytes);
TableEntry decodeTableRecord(const uint8_t* bytes);  // number left 0

inline void putU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}
inline void putU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint16_t getU16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}
inline uint32_t getU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

}  // namespace veldix

#endif  // VELDIX_INDEX_FORMAT_H_
