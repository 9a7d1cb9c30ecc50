/*
 * Pins the byte layout of the index records by comparing them with hex text, so a changed field
 * order, width or byte order shows in the failure message. Records are also decoded again to check
 * the way back.
 */
#include "index/format.h"

#include <gtest/gtest.h>

#include <string>

namespace veldix {
namespace {

template <size_t N>
std::string hexOf(const std::array<uint8_t, N>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(FormatTest, TopicRecord) {
  TopicEntry topic;
  topic.intNo = 0x21;
  topic.regs[kAH] = 0x44;
  topic.regs[kAL] = 0x02;
  topic.regMask = 0x0003;
  topic.lineCount = 12;
  // 526 is 0x020e, stored low byte first as 0e 02 00 00.
  topic.offset = 526;
  EXPECT_EQ(hexOf(topicRecordBytes(topic)),
            "03 00 0c 00 0e 02 00 00 21 44 02 00 00 00 00 00 00 00 00 00 00");

  topic.si = 0x1234;
  topic.di = 0xBEEF;
  topic.regs[kDL] = 0x99;
  // A negative offset shows the sign is kept: -2 becomes fe ff ff ff in four bytes.
  topic.offset = -2;
  TopicRecord bytes = topicRecordBytes(topic);
  EXPECT_EQ(hexOf(bytes),
            "03 00 0c 00 fe ff ff ff 21 44 02 00 00 00 00 00 99 34 12 ef be");
  TopicEntry back = decodeTopicRecord(bytes.data());
  EXPECT_EQ(topicRecordBytes(back), bytes);
}

TEST(FormatTest, TableAndFillerRecords) {
  // The 7 and the offset fill all six bytes; the 9 is not stored.
  TableEntry table{7, 0x01020304, 9};
  EXPECT_EQ(hexOf(tableRecordBytes(table)), "07 00 04 03 02 01");
  EXPECT_EQ(hexOf(fillerRecordBytes()), "02 00 00 00 00 00");
  TableRecord bytes = tableRecordBytes(table);
  EXPECT_EQ(decodeTableRecord(bytes.data()).offset, 0x01020304);
}

TEST(FormatTest, Header) {
  IndexHeader header;
  header.topicCount = 0x0102;
  header.tableCount = 0xFFFE;
  HeaderRecord bytes = headerBytes(header);
  EXPECT_EQ(hexOf(bytes), "02 01 fe ff");
  IndexHeader back = decodeHeader(bytes.data());
  EXPECT_EQ(back.topicCount, 0x0102);
  EXPECT_EQ(back.tableCount, 0xFFFE);
  EXPECT_EQ(hexOf(headerBytes(IndexHeader())), "00 00 00 00");
}

}  // namespace
}  // namespace veldix
