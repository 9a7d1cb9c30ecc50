// The scan loop done literally, as a model for the fast one: a 90-byte
// window read at each line's offset, the last byte of a short read taken as
// the terminator, the byte after a carriage return skipped.
#ifndef VELDIX_TESTS_LITERAL_SCAN_H_
#define VELDIX_TESTS_LITERAL_SCAN_H_

#include <algorithm>
#include <string>
#include <vector>

#include "index/format.h"

namespace veldix {

struct LiteralLine {
  int64_t pos;
  std::string text;
};

struct LiteralScan {
  uint32_t lines = 0;
  std::vector<LiteralLine> framed;  // every line, in order
  uint32_t tooLongLine = 0;         // the line that had no terminator; 0: none
  uint32_t tooManyLinesAt = 0;      // the line a topic could not count; 0: none
  std::vector<TopicEntry> topics;   // offset and lineCount
  std::vector<TableEntry> tables;   // offset and lineCount, in list order
};

inline LiteralScan scanLiterally(const std::string& data) {
  LiteralScan scan;
  int64_t size = static_cast<int64_t>(data.size());
  int64_t pos = 0;
  int64_t prevLinePos = 0;
  bool inTopic = false;
  bool inTable = false;
  while (pos < size) {
    int64_t got = std::min<int64_t>(90, size - pos);
    std::string window = data.substr(pos, got);
    if (got < 90) window[got - 1] = '\r';
    size_t k = window.find('\r');
    if (k == std::string::npos) {
      scan.tooLongLine = scan.lines + 1;
      return scan;
    }
    std::string line = window.substr(0, k);
    int64_t linePos = pos;
    scan.framed.push_back(LiteralLine{linePos, line});
    pos = linePos + static_cast<int64_t>(k) + 2;
    ++scan.lines;
    if (inTopic) {
      if (scan.topics.back().lineCount == 65000) {
        scan.tooManyLinesAt = scan.lines;
        return scan;
      }
      ++scan.topics.back().lineCount;
    }
    if (inTable) ++scan.tables.back().lineCount;
    if (line.empty()) inTable = false;
    if (line.size() >= 8 && line.compare(0, 8, "--------") == 0) {
      inTopic = false;
      inTable = false;
      if (line.size() < 9 || line[8] != '!') {
        TopicEntry topic;
        topic.offset = static_cast<int32_t>(pos);
        scan.topics.push_back(topic);
        inTopic = true;
      }
    } else if (size_t at = line.find("(Table "); at != std::string::npos) {
      TableEntry table;
      table.lineCount = at == 0 ? 0 : 1;
      table.offset = static_cast<int32_t>(at == 0 ? linePos : prevLinePos);
      scan.tables.push_back(table);
      inTable = true;
    }
    prevLinePos = linePos;
  }
  return scan;
}

}  // namespace veldix

#endif  // VELDIX_TESTS_LITERAL_SCAN_H_
