// Reads an index file back, beside the writer and the layout in
// index/format.h: the header, the topic records and the table records, and
// the rules an index keeps, checked in one place for every reader:
//
// - readIndex: the sizes fit the counts (4 bytes of header, 21 a topic, a
//   whole number of 6-byte table records, at least as many as the header
//   counts); topic offsets ascend without repeats; only the last topic may
//   give no line counted (0xFFFF).
// - checkOffsets: every offset lies within the list: a topic's at most one
//   byte past its end (a separator on the last line, without a line end),
//   a table's before its end. Table records may repeat fillers and
//   overlap, as the compiler writes them.
//
// Problems come back as text that follows "index NAME " (readIndex, and
// checkOffsets when *unreadable) or "index NAME does not belong to list
// NAME: " (checkOffsets).
#ifndef VELDIX_INDEX_READER_H_
#define VELDIX_INDEX_READER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/format.h"
#include "platform/files.h"

namespace veldix {

struct IndexFile {
  std::unique_ptr<ReadFile> file;
  int64_t size = 0;
  IndexHeader header;
  std::vector<TopicEntry> topics;  // in the order of the list
  int64_t tableStart = 0;          // file offset of the first table record
  int64_t tableRecords = 0;        // fillers included: record n is table n + 1
};

bool readIndex(std::unique_ptr<ReadFile> file, int64_t size, IndexFile* index,
               std::string* problem);

bool checkOffsets(IndexFile& index, int64_t listSize, std::string* problem,
                  bool* unreadable);

// Table record n (from 0), its number set to n + 1.
bool readTableRecord(IndexFile& index, int64_t n, TableEntry* table,
                     std::string* problem);

// Calls fn for every table record in file order until it returns false;
// false when fn did or a read failed (*problem says so then).
bool forEachTableRecord(IndexFile& index,
                        const std::function<bool(const TableEntry&)>& fn,
                        std::string* problem);

// How messages name records: "topic 5 (INT 21 AH=44)", "topic 5 (INT 21
// AH=44) starts at offset 1234", "table 3 starts at offset 5678".
std::string topicName(const IndexFile& index, size_t i);
std::string topicWhere(const IndexFile& index, size_t i);
std::string tableWhere(int64_t number, int64_t offset);

// "1 topic", "2 topics".
std::string countOf(int64_t n, const char* thing);

// Reads exactly n bytes at offset, retrying short reads; false when the
// file ends first or a read fails, with *problem the reason.
bool readExactly(ReadFile& file, int64_t offset, char* buffer, size_t n,
                 std::string* problem);

}  // namespace veldix

#endif  // VELDIX_INDEX_READER_H_
