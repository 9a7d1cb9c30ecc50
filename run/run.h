// What every phase of one run reaches.
#ifndef VELDIX_RUN_RUN_H_
#define VELDIX_RUN_RUN_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "run/console.h"
#include "run/heap.h"

namespace veldix {

// Each buffer the run holds for its reads and writes besides the scan's
// slices: the header check's reads, the redirected transcript gathered for
// a write, the index's records gathered for a write.
constexpr size_t kRunBufferBytes = 64 * 1024;

struct RunOptions {
  // The list is read and framed in slices of this many bytes, at least 1;
  // tests make them small so that lines cross slices everywhere.
  size_t sliceBytes = 256 * 1024;
  // Threads that frame slices, the scan's own included; 0: by the list's
  // size (more for a longer list, none beyond the scan's own for a list
  // of a few slices), at most the CPUs the process may run on.
  unsigned threads = 0;
  // The scan polls for Ctrl-C (and a terminal gets its frames) before the
  // first line of each stretch of this many bytes of the list: points that
  // depend on the list alone. A power of two.
  uint64_t pollBytes = 64 * 1024;
};

struct Run {
  Platform* platform = nullptr;
  Console console;
  Heap heap;
  RunOptions options;
};

}  // namespace veldix

#endif  // VELDIX_RUN_RUN_H_
