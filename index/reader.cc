/*
 * Loads an index in two steps: readIndex takes over the open file, proves the header's counts
 * against the file size and decodes the topics into memory, while table records stay on disk and
 * are fetched on demand. readTableRecord and forEachTableRecord find them through tableStart and
 * tableRecords, so readIndex must have succeeded before either is called, or checkOffsets, which
 * walks them. All file access goes through readExactly, and the first problem found ends the work
 * with its text in *problem.
 */
#include "index/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "index/registers.h"

namespace veldix {
namespace {

std::string sizeText(int64_t bytes) { return countOf(bytes, "byte"); }

}  // namespace

// `i` counts from 0 and must be below topics.size(); the text counts from 1, so i = 4 gives "topic
// 5".
std::string topicName(const IndexFile& index, size_t i) {
  return "topic " + std::to_string(i + 1) + " (" + describeTopic(index.topics[i]) + ")";
}

std::string topicWhere(const IndexFile& index, size_t i) {
  return topicName(index, i) + " starts at offset " +
         std::to_string(index.topics[i].offset);
}

std::string tableWhere(int64_t number, int64_t offset) {
  return "table " + std::to_string(number) + " starts at offset " +
         std::to_string(offset);
}

std::string countOf(int64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// A failure may leave the buffer partly filled, so its bytes count only after true. With n = 0
// nothing is read and the result is true, which an index without topics relies on.
bool readExactly(ReadFile& file, int64_t offset, char* buffer, size_t n,
                 std::string* problem) {
  size_t done = 0;
  while (done < n) {
    // Cleared before each read so that a failure which sets no errno is not reported with the
    // reason of an earlier call.
    errno = 0;
    int64_t got =
        file.readAt(offset + static_cast<int64_t>(done), buffer + done, n - done);
    if (got < 0) {
      *problem = errno != 0 ? std::strerror(errno) : "read failed";
      return false;
    }
    // Zero means the end of the file; without this exit `done` would stop growing and the loop
    // would never end.
    if (got == 0) {
      *problem = "it ended early";
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool readIndex(std::unique_ptr<ReadFile> file, int64_t size, IndexFile* index,
               std::string* problem) {
  // Ownership moves before any check, so after a failure the IndexFile still holds the file, with
  // its other fields only partly filled.
  index->file = std::move(file);
  index->size = size;
  if (size < static_cast<int64_t>(kHeaderBytes)) {
    *problem = "is too short to be an index (" + sizeText(size) + ")";
    return false;
  }
  uint8_t header[kHeaderBytes];
  std::string reason;
  if (!readExactly(*index->file, 0, reinterpret_cast<char*>(header), kHeaderBytes,
                   &reason)) {
    *problem = "cannot be read: " + reason;
    return false;
  }
  index->header = decodeHeader(header);
  const IndexHeader& counts = index->header;
  int64_t topicBytes = static_cast<int64_t>(kTopicRecordBytes) * counts.topicCount;
  index->tableStart = static_cast<int64_t>(kHeaderBytes) + topicBytes;
  // Tested before the subtraction below, which therefore cannot go negative, and before the topic
  // buffer is allocated, so a header count cannot ask for more memory than the file has bytes.
  if (index->tableStart > size) {
    *problem = "is truncated: its header gives " + countOf(counts.topicCount, "topic") +
               " (" + sizeText(index->tableStart) + " with the header), the file has " +
               sizeText(size);
    return false;
  }
  // With 2 topics the tables start at 4 + 2 * 21 = 46; a file of 64 bytes leaves 18, which is 3
  // table records, while 65 bytes would leave 19 and be refused.
  int64_t tableBytes = size - index->tableStart;
  if (tableBytes % static_cast<int64_t>(kTableRecordBytes) != 0) {
    *problem = "does not fit its counts: after " + countOf(counts.topicCount, "topic") +
               ", " + sizeText(tableBytes) + " are left, not a whole number of " +
               std::to_string(kTableRecordBytes) + "-byte table records";
    return false;
  }
  index->tableRecords = tableBytes / static_cast<int64_t>(kTableRecordBytes);
  // Only too few records are an error: fillers take up records too, so there may be more than the
  // header counts.
  if (index->tableRecords < counts.tableCount) {
    *problem = "is truncated: its header gives " + countOf(counts.tableCount, "table") +
               ", the file holds " + countOf(index->tableRecords, "table record");
    return false;
  }
  std::string bytes(static_cast<size_t>(topicBytes), '\0');
  if (!readExactly(*index->file, kHeaderBytes, bytes.data(), bytes.size(), &reason)) {
    *problem = "cannot be read: " + reason;
    return false;
  }
  index->topics.clear();
  index->topics.reserve(counts.topicCount);
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < counts.topicCount; ++i) {
    index->topics.push_back(decodeTopicRecord(at + i * kTopicRecordBytes));
  }
  // Each topic starts where the one before it ends, so the offsets ascend;
  // an index that breaks this would have lookups read the same text again
  // and again.
  for (size_t i = 1; i < index->topics.size(); ++i) {
    int32_t before = index->topics[i - 1].offset;
    int32_t offset = index->topics[i].offset;
    if (offset <= before) {
      *problem = "has its topics out of order: " + topicWhere(*index, i) +
                 (offset == before ? ", the offset of the topic before it"
                                   : ", not after the topic before it (offset " +
                                         std::to_string(before) + ")");
      return false;
    }
  }
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number when there are
  // no topics.
  for (size_t i = 0; i + 1 < index->topics.size(); ++i) {
    if (index->topics[i].lineCount == kNoLinesCounted) {
      *problem = "gives " + topicName(*index, i) +
                 " the line count 0xFFFF, which only the last topic can have";
      return false;
    }
  }
  return true;
}

bool checkOffsets(IndexFile& index, int64_t listSize, std::string* problem,
                  bool* unreadable) {
  *unreadable = false;
  for (size_t i = 0; i < index.topics.size(); ++i) {
    int32_t offset = index.topics[i].offset;
    // For a list of 100 bytes a topic offset of 101 still passes and 102 does not; the table check
    // below already refuses 100.
    if (offset < 0 || offset > listSize + 1) {
      *problem = topicWhere(index, i) + ", outside the list (" + sizeText(listSize) + ")";
      return false;
    }
  }
  std::string tableProblem;
  // The walk returns false both when the lambda stops it and when a read fails. The lambda
  // therefore keeps its text in tableProblem, and whether that is empty tells the two cases apart
  // afterwards.
  bool ok = forEachTableRecord(
      index,
      [&](const TableEntry& table) {
        // A filler passes whatever offset it carries.
        if (isFillerRecord(table) || (table.offset >= 0 && table.offset < listSize))
          return true;
        tableProblem = tableWhere(table.number, table.offset) + ", outside the list (" +
                       sizeText(listSize) + ")";
        return false;
      },
      problem);
  if (!tableProblem.empty()) {
    *problem = tableProblem;
  } else if (!ok) {
    *unreadable = true;
  }
  return ok;
}

// `n` is not checked here and must lie in 0 to tableRecords - 1. With tableStart 46, n = 2 reads
// the 6 bytes at 58 and gives table 3.
bool readTableRecord(IndexFile& index, int64_t n, TableEntry* table,
                     std::string* problem) {
  uint8_t bytes[kTableRecordBytes];
  std::string reason;
  if (!readExactly(*index.file,
                   index.tableStart + n * static_cast<int64_t>(kTableRecordBytes),
                   reinterpret_cast<char*>(bytes), kTableRecordBytes, &reason)) {
    *problem = "cannot be read: " + reason;
    return false;
  }
  *table = decodeTableRecord(bytes);
  table->number = static_cast<int32_t>(n + 1);
  return true;
}

// When fn stops the walk *problem is left untouched, so a caller that needs a reason must record
// it in fn. An index without table records gives true without a call.
bool forEachTableRecord(IndexFile& index,
                        const std::function<bool(const TableEntry&)>& fn,
                        std::string* problem) {
  constexpr int64_t kRecordsPerRead = 4096;
  std::string bytes(static_cast<size_t>(kRecordsPerRead) * kTableRecordBytes, '\0');
  for (int64_t first = 0; first < index.tableRecords; first += kRecordsPerRead) {
    // The last block may be shorter: 10000 records are read as 4096, 4096 and 1808.
    int64_t count = std::min(kRecordsPerRead, index.tableRecords - first);
    std::string reason;
    if (!readExactly(*index.file,
                     index.tableStart + first * static_cast<int64_t>(kTableRecordBytes),
                     bytes.data(), static_cast<size_t>(count) * kTableRecordBytes,
                     &reason)) {
      *problem = "cannot be read: " + reason;
      return false;
    }
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int64_t i = 0; i < count; ++i) {
      TableEntry table = decodeTableRecord(at + i * kTableRecordBytes);
      // The number comes from the record's place in the whole file, not in the block, hence
      // `first`.
      table.number = static_cast<int32_t>(first + i + 1);
      if (!fn(table)) return false;
    }
  }
  return true;
}

}  // namespace veldix
