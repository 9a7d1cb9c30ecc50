// The monotonic clock, in microseconds: progress frames and unique names.
#ifndef VELDIX_PLATFORM_CLOCK_H_
#define VELDIX_PLATFORM_CLOCK_H_

#include <time.h>

#include <cstdint>

namespace veldix {

inline uint64_t monotonicClockMicros() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 +
         static_cast<uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace veldix

#endif  // VELDIX_PLATFORM_CLOCK_H_
