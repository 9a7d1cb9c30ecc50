#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "show/pager.h"
#include "show/show.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  veldix::PosixFileSystem files;
  veldix::ShowEnvironment environment;
  environment.listVariable = getenv("VELDIX_LIST");
  veldix::StandardOutput out(veldix::standardOutputSettings());
  std::string err;
  int status;
  try {
    status = veldix::runShow(args, files, environment, out, &err);
  } catch (const std::bad_alloc&) {
    err += "veldix-show: out of memory\n";
    status = veldix::kShowFailed;
  }
  std::string reason;
  if (!out.finish(&reason)) {
    err += "veldix-show: cannot write to standard output: " + reason + "\n";
    status = veldix::kShowFailed;
  }
  // Messages come after the pager has given the terminal back.
  veldix::writeAll(STDERR_FILENO, err);
  return status;
}
