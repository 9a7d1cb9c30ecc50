/*
 * Starts a run on the Linux platform and returns its exit status. Failures before runCompiler are
 * written straight to the platform, because the console is set up only inside it.
 */
#include <new>
#include <string>
#include <vector>

#include "driver/compiler.h"
#include "platform/linux_platform.h"
#include "platform/memory_reserve.h"

int main(int argc, char** argv) {
  veldix::LinuxPlatform platform;
  std::vector<std::string> args;
  if (!veldix::holdMemoryReserve()) {
    platform.writeOutput(platform.outputIsTerminal() ? "error : out of memory\r\n"
                                                     : "error : out of memory\n");
    return 1;
  }
  try {
    // Skips the program name. Copying the strings can itself run out of memory.
    args.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    platform.writeOutput(platform.outputIsTerminal() ? "error : out of memory\r\n"
                                                     : "error : out of memory\n");
    return 1;
  }
  return veldix::runCompiler(platform, args);
}
