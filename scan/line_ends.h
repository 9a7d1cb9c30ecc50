// Where the carriage returns, hyphens and table markers of the list's bytes
// are, as one bitmask of each for every block of 64 bytes. Framing counts
// the lines of a block by its carriage returns alone, and walks line by
// line only the few blocks in which a line could matter to recognition.
#ifndef VELDIX_SCAN_LINE_ENDS_H_
#define VELDIX_SCAN_LINE_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldix {

// Bit i stands for byte i of the block.
struct BlockMasks {
  uint64_t returns;  // a carriage return
  uint64_t hyphens;  // a hyphen: a separator starts with one
  // A "(" followed by "T": where a table marker may start. A "(" alone is
  // common in text; with the "T" it is rare enough to be looked at.
  uint64_t markers;
};

// The masks of the `count` blocks that start at `bytes`. The marker mask
// reads the byte after the last block, so bytes[64 * count] must exist.
using Masker = void (*)(const char* bytes, size_t count, BlockMasks* out);

// The widest form the processor runs.
void maskBlocks(const char* bytes, size_t count, BlockMasks* out);

// Every form this build has that the processor runs, for tests.
std::vector<Masker> maskers();

}  // namespace veldix

#endif  // VELDIX_SCAN_LINE_ENDS_H_
