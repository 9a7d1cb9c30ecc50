// What every phase of one run reaches.
#ifndef VELDIX_DRIVER_RUN_H_
#define VELDIX_DRIVER_RUN_H_

#include <cstddef>
#include <cstdint>

#include "driver/console.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace veldix {

struct RunOptions {
  // Bytes of the list read at a time; tests make it small to cross
  // buffer boundaries everywhere.
  size_t readBufferBytes = 1 << 20;
};

// Bytes the run holds for its own work besides the entries (read buffers,
// the scan's threads and their slices), which the entries' heap must leave
// free so that an entry the accounting allows is one the machine can give.
uint64_t runWorkingBytes(const RunOptions& options, unsigned processors);

struct Run {
  Platform* platform = nullptr;
  Console console;
  Heap heap;
  RunOptions options;
};

}  // namespace veldix

#endif  // VELDIX_DRIVER_RUN_H_
