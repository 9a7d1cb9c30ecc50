// site_demo -l LIST -i INDEX --html DIR: writes the site of a list the way
// veldix-show --html does, with the stand-in for the reader. The browser
// check and the site benchmark run it.
#include <cstdio>
#include <string>

#include "platform/posix_files.h"
#include "show/site.h"
#include "tests/site_stand_in.h"

int main(int argc, char** argv) {
  std::string list, index, dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "-l")
      list = argv[i + 1];
    else if (option == "-i")
      index = argv[i + 1];
    else if (option == "--html")
      dir = argv[i + 1];
  }
  if (list.empty() || index.empty() || dir.empty()) {
    std::fprintf(stderr, "usage: site_demo -l LIST -i INDEX --html DIR\n");
    return 2;
  }
  veldix::PosixFileSystem fs;
  veldix::SiteInput input;
  std::string err;
  if (!veldix::standInSite(fs, list, index, &input, &err)) {
    std::fputs(err.c_str(), stderr);
    return 1;
  }
  int status = veldix::writeSite(fs, input, dir, &err);
  std::fputs(err.c_str(), stderr);
  return status;
}
