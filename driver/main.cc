#include <string>
#include <vector>

#include "driver/compiler.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  veldix::LinuxPlatform platform;
  return veldix::runCompiler(platform, args);
}
