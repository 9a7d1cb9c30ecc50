// The scan: one pass over the list, recording where every topic and table
// starts and how many lines it spans.
#ifndef VELDIX_SCAN_SCAN_H_
#define VELDIX_SCAN_SCAN_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "index/entries.h"
#include "run/run.h"

namespace veldix {

struct ScanState {
  // Positions are 64-bit so that a long list can be read to its end; an
  // entry whose offset would not fit 32 bits is an error.
  int64_t linePos = 0;
  int64_t prevLinePos = 0;
  int64_t listSize = 0;  // for the row of a line that ends the run
  uint32_t linesRead = 0;
  uint16_t topicCount = 0;
  uint16_t tableCount = 0;
  bool inTopic = false;
  bool inTable = false;
  // Deques: growing never copies, and the blocks they take stay within
  // what the accounting heap counts an entry.
  std::deque<TopicEntry> topics;
  std::deque<TableEntry> tables;
  // Left by the latest successful hexadecimal pair, across lines.
  uint16_t lastHexValue = 0;
};

// Lines are framed as if read through a 90-byte window at each line's
// offset: the same lines, offsets and errors, but the list is read in
// slices framed on several threads, and recognized in file order. Returns
// only when the whole list was read.
// When `spent` is given, the scan's buffers and threads are handed back
// through it instead of being given up on the way out, for the caller to
// give up where it has to wait anyway (while the index is synced).
void runScan(Run& run, ScanState& state, const std::string& path,
             const std::string& listName, std::shared_ptr<void>* spent = nullptr);

struct SliceLayout;

// Threads the scan frames with, its own included, for `processors` CPUs
// and the list's slices.
unsigned scanThreads(const RunOptions& options, unsigned processors,
                     const SliceLayout& layout);

// Ends the run: the list could not be read to its end.
[[noreturn]] void listReadFailed(Run& run, const std::string& listName);

// The fatal checks shared by topics and tables when an entry opens, made
// before the entry counts: the line's row shows the counts without it.
void checkEntryFits(Run& run, const ScanState& state, uint16_t count, const char* tooMany,
                    uint32_t entryBytes, int64_t offset);

}  // namespace veldix

#endif  // VELDIX_SCAN_SCAN_H_
