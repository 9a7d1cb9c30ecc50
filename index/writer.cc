#include "index/writer.h"

#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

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

void putTopicRecords(const std::deque<TopicEntry>& topics, IndexOutput& out) {
  for (const TopicEntry& topic : topics) put(out, topicRecordBytes(topic));
}

// The bounds of a gap compare as signed 16-bit values: a number from 32769
// up after one below 32768 gets the warning but no fillers.
void putTableRecords(const std::deque<TableEntry>& tables, IndexOutput& out) {
  const TableRecord filler = fillerRecordBytes();
  uint16_t lastNumber = 0;
  for (const TableEntry& table : tables) {
    if (table.number != lastNumber + 1) {
      int16_t first = static_cast<int16_t>(lastNumber + 1);
      int16_t last = static_cast<int16_t>(table.number - 1);
      for (int number = first; number <= last; ++number) put(out, filler);
    }
    lastNumber = static_cast<uint16_t>(table.number);
    put(out, tableRecordBytes(table));
  }
}

void showTopicRows(Console& console, uint64_t topicCount) {
  ProgressRow row;
  row.kind = ProgressKind::kTopics;
  row.whole = topicCount;
  for (uint64_t written = 1; written <= topicCount; ++written) {
    row.written = written;
    showProgress(console, row);
  }
  stageDone(console);
}

void showTableRows(Console& console, const std::deque<TableEntry>& tables) {
  ProgressRow row;
  row.kind = ProgressKind::kTables;
  row.whole = tables.size();
  uint64_t written = 0;
  uint16_t lastNumber = 0;
  std::string text;  // reused: a list may warn at every table
  for (const TableEntry& table : tables) {
    if (table.number != lastNumber + 1) {
      text = "\n\rwarning : missing tables between ";
      appendIntField(&text, lastNumber, 0);
      text += " and ";
      appendIntField(&text, static_cast<uint64_t>(table.number), 0);
      text += "..creating dummy";
      writeText(console, text);
      endRow(console);
    }
    lastNumber = static_cast<uint16_t>(table.number);
    row.written = ++written;
    showProgress(console, row);
  }
  stageDone(console);
}

// The index's sync runs on a thread of its own while the writer's rows are
// shown: it waits for the storage, they for the processor. Where no thread
// can start, the sync runs when it is waited for. Waited for on every way
// out, before the file is closed or removed.
class BackgroundSync {
 public:
  explicit BackgroundSync(WriteFile& file) : file_(file) {
    try {
      thread_ = std::thread([this] { synced_ = file_.sync(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  ~BackgroundSync() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  bool wait() {
    if (thread_.joinable()) {
      thread_.join();
      return synced_;
    }
    return file_.sync();
  }

 private:
  WriteFile& file_;
  bool synced_ = false;
  std::thread thread_;
};

}  // namespace

uint64_t indexWorkingBytes() { return kOutputBufferRoom + orderingWorkingBytes(); }

void writeIndex(Run& run, const std::deque<TopicEntry>& topics,
                std::deque<TableEntry>& tables, const std::string& indexName) {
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
  // The scan stops at the 65536th entry, so both counts fit.
  header.topicCount = static_cast<uint16_t>(topics.size());
  header.tableCount = static_cast<uint16_t>(tables.size());
  put(out, headerBytes(header));

  // Every record is written before a row is shown, so that the sync can
  // run while the rows are; a failed write is reported after them, as it
  // was found.
  putTopicRecords(topics, out);
  uint64_t passes = sortTables(tables);
  putTableRecords(tables, out);
  flushOutput(out);
  bool written = !out.failed;
  {
    BackgroundSync sync(*file);
    showTopicRows(run.console, topics.size());
    showSortingPasses(run.console, passes);
    showTableRows(run.console, tables);
    written = sync.wait() && written;
  }
  written = file->close() && written;
  file.reset();
  if (!written || !files.renameFile(temporary.path, indexName)) {
    indexWriteFailed(run, indexName);
  }
  temporary.kept = true;
}

}  // namespace veldix
