// The compiler's run from the command line to the closing report, on any
// platform: main() hands it the real one, the tests the fake.
#ifndef VELDIX_DRIVER_COMPILER_H_
#define VELDIX_DRIVER_COMPILER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/run.h"

namespace veldix {

// Bytes the run holds for its own work besides the entries (read buffers,
// the scan's threads and their slices), which the entries' heap must leave
// free so that an entry the accounting allows is one the machine can give.
uint64_t runWorkingBytes(const RunOptions& options);

// One whole run of the compiler: `args` are the program's arguments without
// the program name. Returns the exit status.
int runCompiler(Platform& platform, const std::vector<std::string>& args,
                const RunOptions& options = RunOptions());

}  // namespace veldix

#endif  // VELDIX_DRIVER_COMPILER_H_
