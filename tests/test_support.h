// Whole runs of the compiler on the fake platform, for the tests.
#ifndef VELDIX_TESTS_TEST_SUPPORT_H_
#define VELDIX_TESTS_TEST_SUPPORT_H_

#include <algorithm>
#include <string>
#include <vector>

#include "driver/compiler.h"
#include "index/format.h"
#include "tests/fake_platform.h"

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

// A whole run on a list named INTERRUP.LST, with the index it wrote decoded.
struct Compiled {
  int status = 0;
  std::string output;
  bool written = false;
  std::string index;
  uint16_t topicCount = 0;
  uint16_t tableCount = 0;
  std::vector<TopicEntry> topics;
  std::vector<TableEntry> tables;  // every table record, fillers included
};

inline Compiled compileList(const std::string& list, RunOptions options = RunOptions(),
                            FakePlatform* given = nullptr) {
  FakePlatform local;
  FakePlatform& platform = given != nullptr ? *given : local;
  platform.addFile("INTERRUP.LST", list);
  Compiled out;
  out.status = runCompiler(platform, {}, options);
  out.output = platform.output;
  auto it = platform.files.find("INTERRUP.IDX");
  if (it == platform.files.end()) return out;
  out.written = true;
  out.index = it->second.data;
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.index.data());
  if (out.index.size() < kHeaderBytes) return out;
  IndexHeader header = decodeHeader(bytes);
  out.topicCount = header.topicCount;
  out.tableCount = header.tableCount;
  size_t at = kHeaderBytes;
  for (int i = 0; i < out.topicCount && at + kTopicRecordBytes <= out.index.size(); ++i) {
    out.topics.push_back(decodeTopicRecord(bytes + at));
    at += kTopicRecordBytes;
  }
  for (; at + kTableRecordBytes <= out.index.size(); at += kTableRecordBytes) {
    out.tables.push_back(decodeTableRecord(bytes + at));
  }
  return out;
}

// The fatal error row, its line number right-aligned in 8 columns.
inline std::string errorRow(uint64_t line, const std::string& message) {
  std::string number = std::to_string(line);
  return "error in line :" + std::string(8 - std::min<size_t>(8, number.size()), ' ') +
         number + " " + message + "\n";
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
