// Whole runs of the compiler on the fake platform, for the tests.
#ifndef VELDIX_TESTS_TEST_SUPPORT_H_
#define VELDIX_TESTS_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "driver/compiler.h"
#include "platform/fake_platform.h"

namespace veldix {

struct RunResult {
  int status = 0;
  std::string output;
};

inline RunResult runOn(FakePlatform& platform, std::vector<std::string> args = {},
                       RunOptions options = RunOptions()) {
  RunResult result;
  result.status = runCompiler(platform, args, options);
  result.output = platform.output;
  return result;
}

// Lines joined with CR LF, each one ended.
inline std::string dosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A list with a title and no count lines, so that no prompt comes.
inline std::string listWith(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"Interrupt List", "(c)"};
  all.insert(all.end(), lines.begin(), lines.end());
  return dosLines(all);
}

inline std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace veldix

#endif  // VELDIX_TESTS_TEST_SUPPORT_H_
