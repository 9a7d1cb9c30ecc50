// Shows the terminal's width as the platform tells it, at the start and
// after every key ('q' ends), for terminal_test.py to resize the terminal
// under it.
#include <string>

#include "platform/linux_platform.h"

int main() {
  veldix::LinuxPlatform platform;
  for (;;) {
    platform.writeOutput("columns " + std::to_string(platform.terminalColumns()) +
                         "\r\n");
    int key = platform.readKey();
    if (key == 'q' || key < 0) return 0;
  }
}
