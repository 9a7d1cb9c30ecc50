// What every phase of one run reaches.
#ifndef VELDIX_DRIVER_RUN_H_
#define VELDIX_DRIVER_RUN_H_

#include <cstddef>

#include "driver/console.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace veldix {

struct RunOptions {
  // Bytes of the list read at a time; tests make it small to cross
  // buffer boundaries everywhere.
  size_t readBufferBytes = 1 << 20;
};

struct Run {
  Platform* platform = nullptr;
  Console console;
  Heap heap;
  RunOptions options;
};

}  // namespace veldix

#endif  // VELDIX_DRIVER_RUN_H_
