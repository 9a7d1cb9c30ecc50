#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "show/pager.h"
#include "show/show.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  veldix::PosixFileSystem names;
  std::string out;
  std::string err;
  int status;
  try {
    status = veldix::runShow(args, names, &out, &err);
  } catch (const std::bad_alloc&) {
    out.clear();
    err += "veldix-show: out of memory\n";
    status = veldix::kShowFailed;
  }
  if (!veldix::writeStandardOutput(out)) {
    err += "veldix-show: cannot write to standard output\n";
    status = veldix::kShowFailed;
  }
  for (size_t done = 0; done < err.size();) {
    ssize_t n = write(STDERR_FILENO, err.data() + done, err.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return status;
}
