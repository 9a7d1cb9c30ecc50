#include "index/format.h"

namespace veldix {

HeaderRecord headerBytes(const IndexHeader& header) {
  HeaderRecord out{};
  putU16(&out[0], header.topicCount);
  putU16(&out[2], header.tableCount);
  return out;
}

TopicRecord topicRecordBytes(const TopicEntry& entry) {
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

TableRecord tableRecordBytes(const TableEntry& entry) {
  TableRecord out{};
  putU16(&out[0], entry.lineCount);
  putU32(&out[2], static_cast<uint32_t>(entry.offset));
  return out;
}

// A filler points at the first two lines of the list.
TableRecord fillerRecordBytes() {
  TableEntry filler;
  filler.lineCount = kFillerLineCount;
  filler.offset = kFillerOffset;
  return tableRecordBytes(filler);
}

IndexHeader decodeHeader(const uint8_t* bytes) {
  IndexHeader header;
  header.topicCount = getU16(&bytes[0]);
  header.tableCount = getU16(&bytes[2]);
  return header;
}

TopicEntry decodeTopicRecord(const uint8_t* bytes) {
  TopicEntry entry;
  entry.regMask = getU16(&bytes[0]);
  entry.lineCount = getU16(&bytes[2]);
  entry.offset = static_cast<int32_t>(getU32(&bytes[4]));
  entry.intNo = bytes[8];
  for (int i = 0; i < kByteRegisters; ++i) entry.regs[i] = bytes[9 + i];
  entry.si = getU16(&bytes[17]);
  entry.di = getU16(&bytes[19]);
  return entry;
}

TableEntry decodeTableRecord(const uint8_t* bytes) {
  TableEntry entry;
  entry.lineCount = getU16(&bytes[0]);
  entry.offset = static_cast<int32_t>(getU32(&bytes[2]));
  return entry;
}

}  // namespace veldix
