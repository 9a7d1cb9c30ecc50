#ifndef VELDIX_DRIVER_COMPILER_H_
#define VELDIX_DRIVER_COMPILER_H_

#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"

namespace veldix {

// One whole run of the compiler: `args` are the program's arguments without
// the program name. Returns the exit status.
int runCompiler(Platform& platform, const std::vector<std::string>& args,
                const RunOptions& options = RunOptions());

}  // namespace veldix

#endif  // VELDIX_DRIVER_COMPILER_H_
