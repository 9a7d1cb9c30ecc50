#include "scan/table.h"

#include "scan/line.h"
#include "scan/number.h"

namespace veldix {

void recognizeTableMarker(Run& run, ScanState& state) {
  int at = findText(state.line, "(Table ");
  // Three digits and a parenthesis are not wholly a number: 0, which the
  // writer reports as a missing table.
  uint16_t number =
      static_cast<uint16_t>(wholeNumber(takeText(state.line, at + 7, 4)));
  bool opensLine = at == 1;
  int64_t offset = opensLine ? state.linePos : state.prevLinePos;
  checkEntryFits(run, state, state.tableCount, "too many tables", kTableEntryBytes,
                 offset);

  takeBlock(run.heap, kTableEntryBytes);
  state.tables.emplace_back();
  TableEntry& table = state.tables.back();
  table.number = number;
  // A marker at the end of a column header belongs to the table that began
  // on the line before, which is already counted.
  table.lineCount = opensLine ? 0 : 1;
  table.offset = static_cast<int32_t>(offset);
  state.inTable = true;
  ++state.tableCount;
}

}  // namespace veldix
