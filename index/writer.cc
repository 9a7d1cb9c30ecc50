#include "index/writer.h"

#include <cstdint>
#include <memory>

#include "index/format.h"
#include "index/ordering.h"

namespace veldix {
namespace {

constexpr size_t kOutputBufferBytes = 64 * 1024;
// Records are appended until the buffer holds kOutputBufferBytes; it is
// taken whole at the start, so that it never grows.
constexpr size_t kOutputBufferRoom = kOutputBufferBytes + kTopicRecordBytes;

// The temporary file is removed on every way out but the rename, including
// a Ctrl-C or a fatal error thrown through the writer.
struct TemporaryFile {
  FileSystem* files;
  std::string path;  // empty until the file exists
  bool kept = false;
  ~TemporaryFile() {
    if (!kept && !path.empty()) files->removeFile(path);
  }
};

// Records are buffered; the first failed write is remembered and the rest
// are dropped, and the writer reports it once everything is shown.
struct IndexOutput {
  WriteFile* file = nullptr;
  std::string buffer;
  bool failed = false;
};

void flushOutput(IndexOutput& out) {
  if (!out.failed && !out.buffer.empty() &&
      !out.file->write(out.buffer.data(), out.buffer.size())) {
    out.failed = true;
  }
  out.buffer.clear();
}

template <size_t N>
void put(IndexOutput& out, const std::array<uint8_t, N>& bytes) {
  out.buffer.append(reinterpret_cast<const char*>(bytes.data()), N);
  if (out.buffer.size() >= kOutputBufferBytes) flushOutput(out);
}

[[noreturn]] void indexWriteFailed(Run& run, const std::string& indexName) {
  fileError(run.console, "error writing index file ", indexName);
}

void writeTopicSection(Run& run, const ScanState& state, IndexOutput& out) {
  ProgressRow row;
  row.kind = ProgressKind::kTopics;
  row.whole = state.topicCount;
  uint64_t written = 0;
  for (const TopicEntry& topic : state.topics) {
    put(out, topicRecordBytes(topic));
    row.written = ++written;
    showProgress(run.console, row);
  }
  stageDone(run.console);
}

void writeTableSection(Run& run, const ScanState& state, IndexOutput& out) {
  ProgressRow row;
  row.kind = ProgressKind::kTables;
  row.whole = state.tableCount;
  uint64_t written = 0;
  uint16_t lastNumber = 0;
  std::string text;  // reused: a list may warn at every table
  for (const TableEntry& table : state.tables) {
    if (table.number != lastNumber + 1) {
      text = "\n\rwarning : missing tables between ";
      appendIntField(&text, lastNumber, 0);
      text += " and ";
      appendIntField(&text, static_cast<uint64_t>(table.number), 0);
      text += "..creating dummy";
      writeText(run.console, text);
      endRow(run.console);
      // The bounds compare as signed 16-bit values: a number from 32769 up
      // after one below 32768 gets the warning but no fillers.
      int16_t first = static_cast<int16_t>(lastNumber + 1);
      int16_t last = static_cast<int16_t>(table.number - 1);
      for (int number = first; number <= last; ++number) {
        put(out, fillerRecordBytes());
      }
    }
    lastNumber = static_cast<uint16_t>(table.number);
    put(out, tableRecordBytes(table));
    row.written = ++written;
    showProgress(run.console, row);
  }
  stageDone(run.console);
}

}  // namespace

uint64_t indexWorkingBytes() { return kOutputBufferRoom + orderingWorkingBytes(); }

void writeIndex(Run& run, ScanState& state, const std::string& indexName) {
  FileSystem& files = run.platform->fileSystem();
  // Owned before it exists, so that nothing between its creation and its
  // owner can leave it behind.
  TemporaryFile temporary{&files, {}};
  std::unique_ptr<WriteFile> file =
      files.createTemporary(".", "." + indexName + ".", &temporary.path);
  if (!file) indexWriteFailed(run, indexName);
  // Before any byte is written: an index that only its owner may read
  // never stands open to others, not even as a temporary file.
  FileStatus previous;
  if (files.statPath(indexName, &previous) && previous.regular &&
      !file->adoptPermissions(previous)) {
    indexWriteFailed(run, indexName);
  }

  IndexOutput out;
  out.file = file.get();
  out.buffer.reserve(kOutputBufferRoom);
  IndexHeader header;
  header.topicCount = state.topicCount;
  header.tableCount = state.tableCount;
  put(out, headerBytes(header));

  writeTopicSection(run, state, out);
  orderTables(run, state);
  writeTableSection(run, state, out);

  flushOutput(out);
  bool written = !out.failed;
  written = file->sync() && written;
  written = file->close() && written;
  file.reset();
  if (!written || !files.renameFile(temporary.path, indexName)) {
    indexWriteFailed(run, indexName);
  }
  temporary.kept = true;
}

}  // namespace veldix
