#include "index/writer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "index/format.h"
#include "index/ordering.h"

namespace veldix {
namespace {

// Records are gathered in this many bytes and written when it is full.
constexpr size_t kOutputBufferBytes = kRunBufferBytes;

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

// Records are gathered in one buffer; the first failed write is remembered
// and the rest are dropped, and the writer reports it once everything is
// shown.
struct IndexOutput {
  WriteFile* file = nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  size_t used = 0;
  bool failed = false;

  void flush() {
    if (!failed && used != 0 &&
        !file->write(reinterpret_cast<char*>(buffer.get()), used)) {
      failed = true;
    }
    used = 0;
  }
  void put(const uint8_t* bytes, size_t n) {
    if (used + n > kOutputBufferBytes) flush();
    std::memcpy(buffer.get() + used, bytes, n);
    used += n;
  }
};

[[noreturn]] void indexWriteFailed(Run& run, const std::string& indexName) {
  fileError(run.console, "error writing index file ", indexName);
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

// Every table's row is recorded; a warning shows the row before it and
// then its own, made in one piece.
void showTableRows(Console& console, const std::deque<TableEntry>& tables) {
  ProgressRow row;
  row.kind = ProgressKind::kTables;
  row.whole = tables.size();
  uint64_t written = 0;
  uint16_t lastNumber = 0;
  constexpr std::string_view kWarning = "warning : missing tables between ";
  constexpr std::string_view kAnd = " and ";
  constexpr std::string_view kDummy = "..creating dummy";
  char text[kWarning.size() + 2 * 20 + kAnd.size() + kDummy.size()];
  for (const TableEntry& table : tables) {
    if (table.number != lastNumber + 1) {
      char* end = std::copy(kWarning.begin(), kWarning.end(), text);
      end = std::to_chars(end, end + 20, lastNumber).ptr;
      end = std::copy(kAnd.begin(), kAnd.end(), end);
      end = std::to_chars(end, end + 20, table.number).ptr;
      end = std::copy(kDummy.begin(), kDummy.end(), end);
      writeOwnRow(console, std::string_view(text, static_cast<size_t>(end - text)));
    }
    lastNumber = static_cast<uint16_t>(table.number);
    row.written = ++written;
    showProgress(console, row);
  }
  stageDone(console);
}

// The index is written and synced on a thread of its own while the
// writer's rows are shown: it waits for the storage, they for the
// processor. Where no thread can start, the work is done when it is waited
// for. Waited for on every way out, before the file is closed or removed;
// an allocation the work could not make is thrown where it is waited for.
template <typename Work>
class InBackground {
 public:
  explicit InBackground(Work work) : work_(std::move(work)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  ~InBackground() {
    if (thread_.joinable()) thread_.join();
  }
  InBackground(const InBackground&) = delete;
  InBackground& operator=(const InBackground&) = delete;

  // Whether the work runs beside the caller (else it is done in wait()).
  bool beside() const { return thread_.joinable(); }

  bool wait() {
    if (thread_.joinable()) {
      thread_.join();
    } else {
      run();
    }
    if (failure_) std::rethrow_exception(failure_);
    return done_;
  }

 private:
  void run() {
    try {
      done_ = work_();
    } catch (const std::bad_alloc&) {
      failure_ = std::current_exception();
    }
  }

  Work work_;
  bool done_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace

uint64_t indexWorkingBytes() { return kOutputBufferBytes + orderingWorkingBytes(); }

void writeIndex(Run& run, const std::deque<TopicEntry>& topics,
                std::deque<TableEntry>& tables, const std::string& indexName,
                const std::function<void()>& meanwhile) {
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
  const bool replaces = files.statPath(indexName, &previous) && previous.regular;
  if (replaces && !file->adoptPermissions(previous)) indexWriteFailed(run, indexName);

  IndexOutput out;
  out.file = file.get();
  out.buffer.reset(new uint8_t[kOutputBufferBytes]);
  // The tables are put in order first: the rows show them in it. The scan
  // stops at the 65536th entry, so both counts fit.
  const uint64_t passes = sortTables(tables);
  bool written;
  {
    // Set once the bytes are written, however that ends: from then on
    // the thread waits for the storage alone.
    std::atomic<bool> syncing{false};
    // A failed write is reported after the rows, as it was found.
    InBackground write([&] {
      struct Syncing {
        std::atomic<bool>& flag;
        ~Syncing() {
          flag.store(true);
          flag.notify_one();
        }
      };
      {
        Syncing writing{syncing};
        encodeIndex(headerOf(topics, tables), topics, tables,
                    [&](const uint8_t* bytes, size_t n) { out.put(bytes, n); });
        out.flush();
      }
      const bool synced = file->sync() && !out.failed;
      // The index it replaces is given up while the rows are shown, not in
      // the rename.
      if (synced && replaces) files.forgetCachedPages(indexName);
      return synced;
    });
    showTopicRows(run.console, topics.size());
    showSortingPasses(run.console, passes);
    showTableRows(run.console, tables);
    // Done while the index is synced: beside its writes it would hold
    // them up (the address space's lock, the page allocator).
    if (meanwhile) {
      if (write.beside()) syncing.wait(false);
      meanwhile();
    }
    written = write.wait();
  }
  written = file->close() && written;
  file.reset();
  if (!written || !files.renameFile(temporary.path, indexName)) {
    indexWriteFailed(run, indexName);
  }
  temporary.kept = true;
}

}  // namespace veldix
