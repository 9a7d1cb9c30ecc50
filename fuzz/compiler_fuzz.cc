// Whole runs of the compiler on the fake platform. Every run must end with a
// status the program documents, a transcript that says why it ended, no
// temporary file, and either a well-formed new index or the previous one
// untouched.
//
// Input: a 13-byte head that sets the run up, then the list's bytes.
//   0-1   heap capacity in 8-byte blocks, little-endian; 0: 1 GiB
//   2     slices of n bytes, framed on 1 + n % 4 threads; 0: the default
//   3     bit 0: the console is a terminal; bit 1: so is the keyboard;
//         bit 2: a previous index exists; bit 3: every reading of the clock
//         finds a frame due; bits 4-7: a fault (Fault below)
//   4-5   where the fault strikes: a byte offset, little-endian
//   6-7   Ctrl-C at this poll of the break flag; 0: never
//   8     bits 0-6: number of keys (mod 5); bit 7: the list's first line
//         (up to 64 bytes) is given as the list's name on the command line
//   9-12  the keys, 0x03 standing for Ctrl-C
//
// Each input also runs without its fault, with the default slices and
// without the Ctrl-C. A run that never reached the Ctrl-C's poll is a run
// without it, so while the input's run did not, the reference must give the
// same transcript and index when the fault cannot strike (slices and threads
// never change what is read), and when it ran cleanly the fault must end
// the input's run with its own error. Where the polls fall differs between
// the two (an error's rows change them), so a run that did reach the Ctrl-C
// is only held to end on it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/compiler.h"
#include "index/format.h"
#include "tests/fake_platform.h"

namespace veldix {
namespace {

constexpr size_t kHeadBytes = 13;
constexpr char kListName[] = "INTERRUP.LST";
constexpr char kPreviousName[] = "interrupt.idx";
constexpr char kPreviousBytes[] = "old";  // shorter than any index
constexpr char kIndexDir[] = "Interrup.Idx";

enum Fault : uint8_t {
  kNoFault,
  kFailReadAt,
  kEndsAt,
  kSecondOpenFails,
  kFirstOpenFails,
  kUnreadable,
  kFailWriteAt,
  kFailSync,
  kFailClose,
  kFailRename,
  kFailCreate,
  kReadOnlyDir,
  kIndexNameIsDir,
};

bool isReadFault(Fault f) {
  return f == kFailReadAt || f == kEndsAt || f == kSecondOpenFails;
}
bool isOpenFault(Fault f) { return f == kFirstOpenFails || f == kUnreadable; }
bool isWriteFault(Fault f) { return f >= kFailWriteAt && f <= kIndexNameIsDir; }

struct Setup {
  std::string list;
  uint64_t capacity = uint64_t{1} << 30;
  size_t sliceBytes = 0;  // 0: the default
  bool terminal = false;
  bool keyboardIsTerminal = false;
  bool previous = false;
  bool clockRuns = false;
  Fault fault = kNoFault;
  int64_t faultAt = 0;
  uint64_t breakAtPoll = 0;
  std::vector<int> keys;
  std::vector<std::string> args;
};

struct Outcome {
  int status = 0;
  std::string output;
  std::string indexName;  // where the index goes
  bool written = false;   // a new index stands there
  std::string index;
  uint64_t breakPolls = 0;
};

[[noreturn]] void fail(const char* what, const Setup& setup, const Outcome& out) {
  std::fprintf(stderr, "invariant violated: %s\nstatus %d, fault %d at %lld\n", what,
               out.status, setup.fault, static_cast<long long>(setup.faultAt));
  std::fprintf(stderr, "transcript:\n%s\n", out.output.c_str());
  std::abort();
}

void check(bool ok, const char* what, const Setup& setup, const Outcome& out) {
  if (!ok) fail(what, setup, out);
}

Setup parse(const uint8_t* data, size_t size) {
  uint8_t head[kHeadBytes] = {};
  std::memcpy(head, data, std::min(size, kHeadBytes));
  Setup setup;
  if (size > kHeadBytes) {
    setup.list.assign(reinterpret_cast<const char*>(data) + kHeadBytes,
                      size - kHeadBytes);
  }
  uint16_t blocks = static_cast<uint16_t>(head[0] | head[1] << 8);
  if (blocks != 0) setup.capacity = uint64_t{blocks} * 8;
  if (head[2] != 0) setup.sliceBytes = head[2];
  setup.terminal = head[3] & 1;
  setup.keyboardIsTerminal = head[3] & 2;
  setup.previous = head[3] & 4;
  setup.clockRuns = head[3] & 8;
  uint8_t fault = head[3] >> 4;
  setup.fault = fault <= kIndexNameIsDir ? static_cast<Fault>(fault) : kNoFault;
  setup.faultAt = head[4] | head[5] << 8;
  setup.breakAtPoll = static_cast<uint64_t>(head[6] | head[7] << 8);
  if (head[8] & 0x80) {
    setup.args.push_back(
        setup.list.substr(0, std::min<size_t>(setup.list.find('\r'), 64)));
  }
  for (int i = 0; i < (head[8] & 0x7F) % 5; ++i) {
    setup.keys.push_back(head[9 + i] == 0x03 ? kBreakKey : head[9 + i]);
  }
  return setup;
}

Outcome runOnce(const Setup& setup, Fault fault, size_t sliceBytes,
                uint64_t breakAtPoll) {
  FakePlatform platform;
  platform.addFile(kListName, setup.list);
  platform.terminal = setup.terminal;
  platform.keyboardIsTerminal = setup.keyboardIsTerminal;
  platform.capacity = setup.capacity;
  platform.breakAtPoll = breakAtPoll;
  if (setup.clockRuns) platform.clockStepMicros = 40000;
  platform.keys.assign(setup.keys.begin(), setup.keys.end());
  if (setup.previous) platform.addFile(kPreviousName, kPreviousBytes);
  FakeFile& list = platform.files[kListName];
  switch (fault) {
    case kNoFault:
      break;
    case kFailReadAt:
      list.failReadAt = setup.faultAt;
      break;
    case kEndsAt:
      list.endsAt = setup.faultAt;
      break;
    case kSecondOpenFails:
      list.opensLeft = 1;
      break;
    case kFirstOpenFails:
      list.opensLeft = 0;
      break;
    case kUnreadable:
      list.unreadable = true;
      break;
    case kFailWriteAt:
      platform.failWriteAtByte = setup.faultAt;
      break;
    case kFailSync:
      platform.failSync = true;
      break;
    case kFailClose:
      platform.failClose = true;
      break;
    case kFailRename:
      platform.failRename = true;
      break;
    case kFailCreate:
      platform.failCreate = true;
      break;
    case kReadOnlyDir:
      platform.readOnlyDirs.insert(".");
      break;
    case kIndexNameIsDir:
      platform.files.erase(kPreviousName);
      platform.addDirectory(kIndexDir);
      platform.addFile(std::string(kIndexDir) + "/keep", "kept");
      break;
  }

  RunOptions options;
  if (sliceBytes != 0) {
    options.sliceBytes = sliceBytes;
    platform.processors = 1 + static_cast<unsigned>(sliceBytes % 4);
  }
  Outcome out;
  out.status = runCompiler(platform, setup.args, options);
  out.output = platform.output;
  out.breakPolls = platform.breakPolls;
  out.indexName = fault == kIndexNameIsDir ? kIndexDir
                  : setup.previous         ? kPreviousName
                                           : "INTERRUP.IDX";

  check(platform.temporaryFiles().empty(), "a temporary file was left", setup, out);
  check(platform.files[kListName].data == setup.list, "the list was changed", setup, out);
  if (fault == kIndexNameIsDir) {
    check(platform.isDirectory(kIndexDir) &&
              platform.files[std::string(kIndexDir) + "/keep"].data == "kept",
          "the directory in the index's place was touched", setup, out);
    check(platform.files.count("INTERRUP.IDX") == 0, "an index under another name", setup,
          out);
  } else {
    auto it = platform.files.find(out.indexName);
    if (setup.previous) {
      check(it != platform.files.end(), "the previous index is gone", setup, out);
      out.written = it->second.data != kPreviousBytes;
    } else {
      out.written = it != platform.files.end();
    }
    if (out.written) out.index = it->second.data;
    size_t expectedFiles = 1 + (setup.previous || out.written ? 1 : 0);
    check(platform.files.size() == expectedFiles, "a stray file", setup, out);
  }
  return out;
}

// The row the run ended on, without its row end, as it stands on the screen.
std::string_view lastRow(std::string_view output, bool terminal) {
  if (output.ends_with('\n')) output.remove_suffix(1);
  if (terminal && output.ends_with('\r')) output.remove_suffix(1);
  size_t start = output.rfind('\n');
  std::string_view row =
      start == std::string_view::npos ? output : output.substr(start + 1);
  if (terminal) {
    size_t cr = row.rfind('\r');
    if (cr != std::string_view::npos) row.remove_prefix(cr + 1);
  }
  return row;
}

// UTF-8 throughout, and the only controls are the row ends (and, on a
// terminal, the cursor move of the "..done." marker): no list byte gets
// to the terminal raw.
void checkOutputBytes(const Setup& setup, const Outcome& out) {
  const std::string& s = out.output;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      if (c == 0x1b) {
        check(setup.terminal && s.compare(i, 5, "\x1b[68C") == 0, "a stray escape", setup,
              out);
        i += 5;
        continue;
      }
      bool rowEnd = c == '\n' || (setup.terminal && c == '\r');
      check(rowEnd || (c >= 0x20 && c != 0x7f), "a raw control byte", setup, out);
      ++i;
      continue;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    check(length != 0 && i + length <= s.size(), "not UTF-8", setup, out);
    uint32_t cp = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(s[i + k]);
      check((next & 0xC0) == 0x80, "not UTF-8", setup, out);
      cp = cp << 6 | (next & 0x3F);
    }
    check(cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF),
          "a C1 control or a bad code point", setup, out);
    i += length;
  }
}

void checkIndex(const Setup& setup, const Outcome& out) {
  const std::string& d = out.index;
  const auto* bytes = reinterpret_cast<const uint8_t*>(d.data());
  const int64_t listSize = static_cast<int64_t>(setup.list.size());
  check(d.size() >= kHeaderBytes, "index shorter than its header", setup, out);
  uint16_t topicCount = getU16(bytes);
  uint16_t tableCount = getU16(bytes + 2);
  size_t topicEnd = kHeaderBytes + kTopicRecordBytes * topicCount;
  check(d.size() >= topicEnd && (d.size() - topicEnd) % kTableRecordBytes == 0,
        "index size is not 4 + 21 * topics + 6 * k", setup, out);
  size_t records = (d.size() - topicEnd) / kTableRecordBytes;
  check(records >= tableCount, "fewer table records than tables", setup, out);
  check(tableCount != 0 || records == 0, "fillers without a table", setup, out);

  int64_t lastOffset = -1;
  for (size_t i = 0; i < topicCount; ++i) {
    TopicEntry topic = decodeTopicRecord(bytes + kHeaderBytes + i * kTopicRecordBytes);
    // The read position after the last line may lie one byte past the end:
    // the byte after its terminator is skipped unread.
    check(topic.offset >= 0 && topic.offset <= listSize + 1,
          "topic offset outside the list", setup, out);
    check(topic.offset > lastOffset, "topic offsets out of order", setup, out);
    check((topic.offset >= listSize) == (topic.lineCount == 0xFFFF),
          "a topic that counts no line before the end of the list", setup, out);
    check(topic.regMask != 0 && (topic.regMask & ~kNoRegisters) == 0, "bad register mask",
          setup, out);
    lastOffset = topic.offset;
  }
  for (size_t i = 0; i < records; ++i) {
    TableEntry table = decodeTableRecord(bytes + topicEnd + i * kTableRecordBytes);
    check(table.offset >= 0 && table.offset < listSize, "table offset outside the list",
          setup, out);
  }
}

void checkOutcome(const Setup& setup, Fault fault, const Outcome& out) {
  checkOutputBytes(setup, out);
  check(out.output.ends_with(setup.terminal ? "\r\n" : "\n"), "the last row is not ended",
        setup, out);
  std::string_view row = lastRow(out.output, setup.terminal);
  check(out.status == 0 || out.status == 1 || out.status == 255, "unknown exit status",
        setup, out);
  if (out.written) checkIndex(setup, out);

  switch (out.status) {
    case 0:
      if (out.written) {
        check(row == "done.", "an index without \"done.\"", setup, out);
      } else {
        bool help = !setup.args.empty() && out.output.starts_with("help compiler");
        check(help || row.ends_with("..press ENTER to continue anyway"),
              "status 0 without an index, help or a declined warning", setup, out);
      }
      break;
    case 1: {
      check(!out.written, "status 1 with a new index", setup, out);
      bool opening = row.starts_with("error opening input file '");
      bool reading = row.starts_with("error reading input file '");
      bool writing = row == "error writing index file '" + out.indexName + "'";
      bool scanning = row.starts_with("error in line :");
      check(opening || reading || writing || scanning, "status 1 without its reason",
            setup, out);
      // A name on the command line need not name the list.
      check(!opening || isOpenFault(fault) || !setup.args.empty(),
            "an open error without a fault", setup, out);
      check(!reading || isReadFault(fault), "a read error without a fault", setup, out);
      check(!writing || isWriteFault(fault), "a write error without a fault", setup, out);
      break;
    }
    case 255:
      check(row.ends_with("^C"), "status 255 without \"^C\"", setup, out);
      break;
  }
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  return a.status == b.status && a.output == b.output && a.written == b.written &&
         a.index == b.index;
}

}  // namespace
}  // namespace veldix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldix;
  Setup setup = parse(data, size);
  Outcome out = runOnce(setup, setup.fault, setup.sliceBytes, setup.breakAtPoll);
  checkOutcome(setup, setup.fault, out);
  if (setup.breakAtPoll != 0 && out.breakPolls >= setup.breakAtPoll) {
    check(out.status == 255, "a Ctrl-C seen at a poll that did not end the run", setup,
          out);
    return 0;
  }
  if (setup.fault == kNoFault && setup.sliceBytes == 0 && setup.breakAtPoll == 0) {
    return 0;
  }

  Outcome ref = runOnce(setup, kNoFault, 0, 0);
  checkOutcome(setup, kNoFault, ref);
  const int64_t listSize = static_cast<int64_t>(setup.list.size());
  bool strikes = true;
  if (setup.fault == kNoFault) strikes = false;
  if (setup.fault == kFailReadAt && setup.faultAt > listSize) strikes = false;
  if (setup.fault == kEndsAt && setup.faultAt >= listSize) strikes = false;
  if (setup.fault == kFailWriteAt && ref.written &&
      setup.faultAt >= static_cast<int64_t>(ref.index.size())) {
    strikes = false;
  }
  if (!strikes) {
    check(sameOutcome(out, ref), "the fault or the slices changed the run", setup, out);
    return 0;
  }
  // The clean run read the whole list and wrote its index; the faulty one
  // gets as far, with no Ctrl-C, so it must end on its fault.
  bool clean = ref.status == 0 && ref.written;
  // A read error just at the end strikes only if something reads that far.
  if (!clean || (setup.fault == kFailReadAt && setup.faultAt == listSize)) return 0;
  if (isWriteFault(setup.fault)) {
    check(out.status == 1 && lastRow(out.output, setup.terminal) ==
                                 "error writing index file '" + out.indexName + "'",
          "a write fault that was not reported", setup, out);
  } else if (isOpenFault(setup.fault)) {
    check(out.status == 1, "an open fault that was not reported", setup, out);
  } else if (setup.fault == kSecondOpenFails || setup.fault == kFailReadAt) {
    check(
        out.status == 1 &&
            lastRow(out.output, setup.terminal).starts_with("error reading input file '"),
        "a read fault that was not reported", setup, out);
  } else {
    // Cut short, the list may fail the title check and prompt again, but
    // it never gives an index.
    check(!out.written, "an index from a list cut short", setup, out);
  }
  return 0;
}
