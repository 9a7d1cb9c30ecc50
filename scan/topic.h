#ifndef VELDIX_SCAN_TOPIC_H_
#define VELDIX_SCAN_TOPIC_H_

#include <cstdint>
#include <string_view>

#include "scan/scan.h"

namespace veldix {

// What a separator line gives its topic, read from the line alone: a pure
// function, so that the framing threads read their slices' separators and
// the scan only files the entries.
struct SeparatorValues {
  bool opensTopic = false;  // the ninth character is no "!"
  TopicEntry topic;         // without its offset and line count
  // A failed pair leaves the value of the last pair that succeeded, maybe
  // on an earlier line: whether a value of this line came from there (then
  // it must be read again with the scan's value), whether a pair of this
  // line succeeded, and the value the line leaves.
  bool usesCarriedValue = false;
  bool setsHexValue = false;
  uint16_t hexValue = 0;
};

// Reads a separator line (eight hyphens first) as if the last successful
// pair before it had left `lastHexValue`.
SeparatorValues readSeparator(std::string_view line, uint16_t lastHexValue);

// A line that starts with eight hyphens: closes the open topic and table
// and, unless its ninth character is "!", opens a topic whose text starts
// at `readPos`. `read` is the line read ahead (readSeparator with any
// value), or null.
void recognizeSeparator(Run& run, ScanState& state, std::string_view line,
                        const SeparatorValues* read, int64_t readPos);

// Takes the pair at line[*at] (fewer characters at the line's end) as two
// hexadecimal digits and moves *at past it. Fails, leaving *value, when the
// pair holds a hyphen.
bool takeHexPair(std::string_view line, size_t* at, uint16_t* value);

}  // namespace veldix

#endif  // VELDIX_SCAN_TOPIC_H_
