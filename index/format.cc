/*
 * Rebuilds header and entries from fixed byte offsets without checking length or content, so
 * callers must pass 4, 21 or 6 readable bytes.
 */
#include "index/format.h"

namespace veldix {

IndexHeader decodeHeader(const uint8_t* bytes) {
  IndexHeader header;
  header.topicCount = getU16(&bytes[0]);
  header.tableCount = getU16(&bytes[2]);
  return header;
}

TopicEntry decodeTopicRecord(const uint8_t* bytes) {
  TopicEntry entry;
  entry.regMask = getU16(&bytes[0]);
  // Stored 0xFFFF stays as it is; topicLines() later reads it as 0.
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
  // Fillers decode like other records; isFillerRecord() tells them apart.
  entry.offset = static_cast<int32_t>(getU32(&bytes[2]));
  return entry;
}

}  // namespace veldix
