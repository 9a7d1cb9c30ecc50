// The entry lists' blocks: distinct, aligned, kept whole across chunks, and
// given back so that the next run starts afresh.
#include "scan/entry_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#include "tests/allocation_faults.h"

namespace veldix {
namespace {

TEST(EntryBlocksTest, BlocksStayWholeAcrossChunks) {
  // Sizes past the first chunk, past a large one, and odd sizes between.
  const size_t sizes[] = {512, 24, 1, 512, 70000, 512, (2u << 20) + 8, 512, 4096};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int i = 0; i < 300; ++i) {
      size_t size = sizes[i % std::size(sizes)];
      auto* block = static_cast<unsigned char*>(takeEntryBlock(size));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
      std::memset(block, i & 0xFF, size);
      blocks.emplace_back(block, size);
    }
    // No block was written over by another.
    for (size_t i = 0; i < blocks.size(); ++i) {
      auto [block, size] = blocks[i];
      EXPECT_EQ(block[0], i & 0xFF) << i;
      EXPECT_EQ(block[size - 1], i & 0xFF) << i;
    }
    for (auto [block, size] : blocks) giveEntryBlock(block, size);
  }
}

TEST(EntryBlocksTest, RefusedChunkLeavesTheListAsItWas) {
  std::deque<uint64_t, EntryAllocator<uint64_t>> list;
  for (uint64_t i = 0; i < 20000; ++i) list.push_back(i);
  // The next chunk is refused while the list grows; what it held stays.
  bool refused = false;
  for (long allowed = 0; allowed < 4 && !refused; ++allowed) {
    failAllocationAfter(allowed);
    try {
      for (uint64_t i = 0; i < 400000; ++i) list.push_back(i);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    allowAllocations();
  }
  EXPECT_TRUE(refused);
  for (uint64_t i = 0; i < 20000; ++i) ASSERT_EQ(list[i], i);
}

}  // namespace
}  // namespace veldix
