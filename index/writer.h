#ifndef VELDIX_INDEX_WRITER_H_
#define VELDIX_INDEX_WRITER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "index/entries.h"
#include "run/run.h"

namespace veldix {

// Writes the index under `indexName`: header, topic records in order of
// appearance, then the tables in ascending number with filler records for
// missing numbers. The file is written under a temporary name and renamed
// only when complete, so an existing index is replaced whole or not at all;
// a failure ends the run with status 1. A replaced index's permission bits
// and group carry over to the new one.
// The tables are put in order of number on the way.
// `meanwhile` is done on the caller's thread after the rows, while the
// index is synced beside it.
void writeIndex(Run& run, const std::deque<TopicEntry>& topics,
                std::deque<TableEntry>& tables, const std::string& indexName,
                const std::function<void()>& meanwhile = {});

// Bytes the writer and the table ordering hold while the index is written.
uint64_t indexWorkingBytes();

}  // namespace veldix

#endif  // VELDIX_INDEX_WRITER_H_
