#include "scan/table.h"

#include "scan/number.h"
#include "text/line_rules.h"

namespace veldix {

uint16_t tableNumberAt(std::string_view line, size_t marker) {
  std::string_view text = line.substr(marker + kTableMarker.size());
  // Later releases of the list number their tables with five digits; read
  // by four they would all come out as another table's number.
  constexpr size_t kLongDigits = 5;
  bool fiveDigits = text.size() > kLongDigits && text[kLongDigits] == ')';
  uint32_t value = 0;
  for (size_t i = 0; fiveDigits && i < kLongDigits; ++i) {
    if (text[i] < '0' || text[i] > '9') fiveDigits = false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (fiveDigits) return value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
  // Three digits and a parenthesis are not wholly a number: 0, which the
  // writer reports as a missing table.
  return static_cast<uint16_t>(wholeNumber(text.substr(0, 4)));
}

void recognizeTableMarker(Run& run, ScanState& state, uint16_t number, bool opensLine) {
  int64_t offset = opensLine ? state.linePos : state.prevLinePos;
  checkEntryFits(run, state, state.tableCount, "too many tables", kTableEntryBytes,
                 offset);

  takeBlock(run.heap, kTableEntryBytes);
  TableEntry& table = state.tables.emplace_back();
  table.number = number;
  // A marker at the end of a column header belongs to the table that began
  // on the line before, which is already counted.
  table.lineCount = opensLine ? 0 : 1;
  table.offset = static_cast<int32_t>(offset);
  state.inTable = true;
  ++state.tableCount;
}

}  // namespace veldix
