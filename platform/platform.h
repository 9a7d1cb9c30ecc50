// The one seam between the compiler and the machine it runs on: the file
// side, the console side and the machine's figures. linux_platform.cc is the
// real one; tests/fake_platform.h keeps everything in memory so that tests
// can run whole runs and check bytes.
#ifndef VELDIX_PLATFORM_PLATFORM_H_
#define VELDIX_PLATFORM_PLATFORM_H_

#include <cstdint>

#include "platform/console_device.h"
#include "platform/files.h"

namespace veldix {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual FileSystem& fileSystem() = 0;
  virtual ConsoleDevice& consoleDevice() = 0;
  // Bytes the machine can give this process for entries, when the run
  // also holds `workingBytes` for its own work (buffers, threads).
  virtual uint64_t memoryCapacity(uint64_t workingBytes) = 0;
  // CPUs this process may run on, at least 1.
  virtual unsigned processorCount() = 0;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_PLATFORM_H_
