#include "scan/header.h"

#include <memory>

#include "scan/line.h"
#include "scan/number.h"
#include "scan/scan.h"
#include "text/display.h"

namespace veldix {
namespace {

constexpr char kEndOfFileByte = 0x1A;

// Text lines as DOS reads them: a line ends at a carriage return (and a
// line feed after it is skipped); 0x1A ends the file and is never passed.
struct TextReader {
  ReadFile* file = nullptr;
  int64_t size = 0;  // what the list's status says
  int64_t read = 0;  // bytes read so far
  const std::string* listName = nullptr;
  Run* run = nullptr;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t at = 0;
  size_t length = 0;
  bool exhausted = false;
};

// The next byte, or -1 at the end of the file.
int peekByte(TextReader& reader) {
  if (reader.at == reader.length) {
    if (reader.exhausted) return -1;
    int64_t got = reader.file->read(reader.buffer.get(), reader.capacity);
    // A list that gives more bytes than its size says, or fewer (a file of
    // /proc says 0), is not what the scan will read: it fails here, before
    // any of it is shown.
    if (got < 0 || reader.read + got > reader.size ||
        (got == 0 && reader.read < reader.size)) {
      listReadFailed(*reader.run, *reader.listName);
    }
    if (got == 0) {
      reader.exhausted = true;
      return -1;
    }
    reader.read += got;
    reader.at = 0;
    reader.length = static_cast<size_t>(got);
  }
  return static_cast<unsigned char>(reader.buffer[reader.at]);
}

bool atEnd(TextReader& reader) {
  int next = peekByte(reader);
  return next < 0 || next == kEndOfFileByte;
}

std::string readTextLine(TextReader& reader) {
  std::string line;
  for (;;) {
    int c = peekByte(reader);
    if (c < 0 || c == '\r' || c == kEndOfFileByte) break;
    if (line.size() < kMaxLineLength) line += static_cast<char>(c);
    ++reader.at;
  }
  if (peekByte(reader) == '\r') {
    ++reader.at;
    if (peekByte(reader) == '\n') ++reader.at;
  }
  return line;
}

// The number of a count line: after its first "(" (the whole line if it
// has none), up to the first blank.
uint16_t announcedCount(std::string line) {
  deleteText(line, 1, findText(line, "("));
  std::string text = takeText(line, 1, findText(line, " ") - 1);
  return static_cast<uint16_t>(wholeNumber(text));
}

void warnAndConfirm(Run& run, const char* warning) {
  writeText(run.console, warning);
  endRow(run.console);
  confirmOrQuit(run.console);
}

}  // namespace

void expandTabs(std::string& line) {
  for (int i = 1; i < static_cast<int>(line.size()); ++i) {
    if (line[i - 1] != '\t') continue;
    const size_t column = static_cast<size_t>(i - 1);
    deleteText(line, i, 1);
    insertText(line, std::string(nextTabStop(column) - column, ' '), i);
  }
}

void checkListHeader(Run& run, ReadFile& textFile, int64_t size,
                     const std::string& listName) {
  TextReader reader;
  reader.file = &textFile;
  reader.size = size;
  reader.listName = &listName;
  reader.run = &run;
  reader.capacity = kRunBufferBytes;
  reader.buffer.reset(new char[reader.capacity]);

  std::string title = readTextLine(reader);
  if (title.compare(0, 14, "Interrupt List") != 0) {
    warnAndConfirm(
        run, "warning: probably not the interrupt list..press ENTER to continue anyway");
  }
  expandTabs(title);
  writeListText(run.console, title);
  endRow(run.console);

  std::string second = readTextLine(reader);
  writeListText(run.console, second);
  endRow(run.console);
  endRow(run.console);

  uint16_t announcedTopics = 0;
  uint16_t announcedTables = 0;
  int countLines = 0;
  while (countLines < 2 && !atEnd(reader)) {
    std::string line = readTextLine(reader);
    if (findText(line, " entries)") != 0) {
      announcedTopics = announcedCount(line);
      ++countLines;
    } else if (findText(line, " tables)") != 0) {
      announcedTables = announcedCount(line);
      ++countLines;
    }
  }
  if (countLines != 2) return;

  std::string text = "assuming ";
  appendIntField(&text, announcedTopics, 0);
  text += " topics and ";
  appendIntField(&text, announcedTables, 0);
  text += " tables";
  writeText(run.console, text);
  endRow(run.console);

  uint64_t need = uint64_t{announcedTables} * kTableHeapBytes +
                  uint64_t{announcedTopics} * kTopicHeapBytes;
  if (totalFree(run.heap) <= need) {
    warnAndConfirm(run, "warning: low memory..press ENTER to continue anyway");
  }
}

}  // namespace veldix
