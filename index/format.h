// The index file's record layout: the encoders the writer uses and the
// decoders readers use. Help readers outside this project read the file, so
// every byte here is fixed; doc/index-format.md describes the whole format.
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
//   9  u8  AH, AL, BH, BL, CH, CL, DH, DL
//   17 u16 SI
//   19 u16 DI
//
// A filler record (lineCount 2, offset 0) stands for a table number the list
// lacks, so that record n of the table section is table n + 1.
#ifndef VELDIX_INDEX_FORMAT_H_
#define VELDIX_INDEX_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "index/entries.h"

namespace veldix {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kTopicRecordBytes = 21;
constexpr size_t kTableRecordBytes = 6;

struct IndexHeader {
  uint16_t topicCount = 0;
  uint16_t tableCount = 0;  // tables found; fillers are not counted
};

constexpr uint16_t kFillerLineCount = 2;
constexpr int32_t kFillerOffset = 0;

inline bool isFillerRecord(const TableEntry& table) {
  return table.lineCount == kFillerLineCount && table.offset == kFillerOffset;
}

using HeaderRecord = std::array<uint8_t, kHeaderBytes>;
using TopicRecord = std::array<uint8_t, kTopicRecordBytes>;
using TableRecord = std::array<uint8_t, kTableRecordBytes>;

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
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// Inline: the writer makes one for every entry.
inline HeaderRecord headerBytes(const IndexHeader& header) {
  HeaderRecord out{};
  putU16(&out[0], header.topicCount);
  putU16(&out[2], header.tableCount);
  return out;
}

inline TopicRecord topicRecordBytes(const TopicEntry& entry) {
  TopicRecord out{};
  putU16(&out[0], entry.regMask);
  putU16(&out[2], entry.lineCount);
  putU32(&out[4], static_cast<uint32_t>(entry.offset));
  out[8] = entry.intNo;
  for (int i = 0; i < kByteRegisters; ++i) out[9 + i] = entry.regs[i];
  putU16(&out[17], entry.si);
  putU16(&out[19], entry.di);
  return out;
}

inline TableRecord tableRecordBytes(const TableEntry& entry) {
  TableRecord out{};
  putU16(&out[0], entry.lineCount);
  putU32(&out[2], static_cast<uint32_t>(entry.offset));
  return out;
}

// A filler points at the first two lines of the list.
inline TableRecord fillerRecordBytes() {
  TableEntry filler;
  filler.lineCount = kFillerLineCount;
  filler.offset = kFillerOffset;
  return tableRecordBytes(filler);
}

// The whole file of an index, piece by piece in file order: the header,
// the topic records, then the table records in the order given, with a
// filler record for each number missing before a table. The bounds of a
// gap compare as signed 16-bit values, so a number from 32769 up after one
// below 32768 gets no fillers. `put(const uint8_t* bytes, size_t n)` takes
// each piece. The one encoder of whole files: the writer's, the tests' and
// the bench's.
template <typename Topics, typename Tables, typename Put>
void encodeIndex(const IndexHeader& header, const Topics& topics, const Tables& tables,
                 Put&& put) {
  const HeaderRecord head = headerBytes(header);
  put(head.data(), head.size());
  for (const TopicEntry& topic : topics) {
    const TopicRecord record = topicRecordBytes(topic);
    put(record.data(), record.size());
  }
  const TableRecord filler = fillerRecordBytes();
  uint16_t lastNumber = 0;
  for (const TableEntry& table : tables) {
    if (table.number != lastNumber + 1) {
      int16_t first = static_cast<int16_t>(lastNumber + 1);
      int16_t last = static_cast<int16_t>(table.number - 1);
      for (int number = first; number <= last; ++number)
        put(filler.data(), filler.size());
    }
    lastNumber = static_cast<uint16_t>(table.number);
    const TableRecord record = tableRecordBytes(table);
    put(record.data(), record.size());
  }
}

// The header that counts `topics` and `tables`.
template <typename Topics, typename Tables>
IndexHeader headerOf(const Topics& topics, const Tables& tables) {
  IndexHeader header;
  header.topicCount = static_cast<uint16_t>(topics.size());
  header.tableCount = static_cast<uint16_t>(tables.size());
  return header;
}

// The reading side, for readers of the file (index/reader.h).
IndexHeader decodeHeader(const uint8_t* bytes);
TopicEntry decodeTopicRecord(const uint8_t* bytes);
TableEntry decodeTableRecord(const uint8_t* bytes);  // number left 0

}  // namespace veldix

#endif  // VELDIX_INDEX_FORMAT_H_
