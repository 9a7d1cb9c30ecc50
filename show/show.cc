#include "show/show.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "index/format.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace veldix {
namespace {

constexpr char kDefaultList[] = "interrupt.lst";
constexpr int64_t kReadChunk = 64 * 1024;
constexpr size_t kSeparatorPrefix = 8;  // a separator line starts "--------"
constexpr size_t kSeparatorKeep = kSeparatorPrefix + 1;  // and maybe "!"
constexpr size_t kKeepAll = std::numeric_limits<size_t>::max();

const char kUsage[] =
    "usage: veldix-show [-l LIST] [-i INDEX] INT[/AH[/AL]] [REG=VALUE...]\n"
    "       veldix-show [-l LIST] [-i INDEX] -t N\n"
    "       veldix-show [-i INDEX] --topics|--tables [--json]\n"
    "       veldix-show [-l LIST] [-i INDEX] --check\n"
    "\n"
    "Shows topics and tables of the interrupt list through the index that\n"
    "veldix wrote.\n"
    "\n"
    "  INT[/AH[/AL]]  every topic of interrupt INT that fits the registers\n"
    "                 given, most specific first; values are hexadecimal\n"
    "  REG=VALUE      one more register: AH AL BH BL CH CL DH DL, BX CX DX\n"
    "                 (both halves) or SI DI\n"
    "  -t N           table N (decimal)\n"
    "  --topics       every topic record, one a line\n"
    "  --tables       every table record, one a line\n"
    "  --json         the records as a JSON array\n"
    "  --check        checks that the index belongs to the list\n"
    "  -l LIST        the list (default interrupt.lst, also INTERRUP.LST)\n"
    "  -i INDEX       the index (default interrupt.idx or interrup.idx in\n"
    "                 any case, else INTERRUP.IDX)\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 found, 1 not found or files that do not fit, 2 usage.\n";

// ---- Showing names and messages -------------------------------------------

// Decodes a UTF-8 sequence at text[*i] that stands for a printable character
// (U+00A0 and up); 0 for anything else, leaving *i alone.
char32_t decodePrintableUtf8(std::string_view text, size_t i, size_t* length) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t first = byte(i);
  size_t n;
  char32_t cp;
  if (first >= 0xC2 && first <= 0xDF) {
    n = 2;
    cp = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    n = 3;
    cp = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    n = 4;
    cp = first & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[n] || cp > 0x10FFFF) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp < 0xA0) return 0;  // C1 controls drive some terminals
  *length = n;
  return cp;
}

// A name as the user or the directory gave it: UTF-8 passes, every other
// byte (control bytes among them) shows as its code page 437 glyph.
std::string displayName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    uint8_t byte = static_cast<uint8_t>(name[i]);
    size_t length = 0;
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++i;
    } else if (char32_t cp = decodePrintableUtf8(name, i, &length)) {
      appendUtf8(&out, cp);
      i += length;
    } else {
      appendUtf8(&out, cp437Glyph(byte));
      ++i;
    }
  }
  return out;
}

void appendHex(std::string* out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xF]);
  }
}

// ---- Files ------------------------------------------------------------------

// A regular file read at any offset, so that a lookup reads only the bytes
// it shows.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }

  // On failure *error is the reason.
  bool open(const std::string& path, std::string* error) {
    // O_NONBLOCK so that a FIFO given by mistake cannot hang the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      *error = std::strerror(errno);
      return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = "not a regular file";
      return false;
    }
    size_ = st.st_size;
    return true;
  }

  int64_t size() const { return size_; }

  // Reads up to n bytes at offset; fewer only at the end of the file.
  // Returns the number read or -1 on an error.
  int64_t readAt(int64_t offset, uint8_t* buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_, buffer + done, n - done,
                          static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// Reads lines the way the compiler counts them: a line ends at a CR, and
// the byte after the CR (normally LF) is skipped whatever it is. A last
// line without a CR ends at the end of the file, and the compiler puts the
// line after it one byte past the end, as if the line had a CR.
class LineReader {
 public:
  LineReader(InputFile& file, int64_t position)
      : file_(file), position_(position) {}

  // The line at the current position, without its line end; at most `keep`
  // bytes of it are kept. False at the end of the file or on a read error.
  bool next(std::string* text, size_t keep = kKeepAll) {
    text->clear();
    int64_t size = file_.size();
    if (position_ >= size) return false;
    int64_t p = position_;
    while (p < size) {
      if (!fill(p)) return false;
      const uint8_t* begin = buffer_.data() + (p - bufferStart_);
      size_t available = static_cast<size_t>(bufferStart_ + bufferLength_ - p);
      const void* cr = std::memchr(begin, '\r', available);
      size_t n = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - begin)
                    : available;
      size_t room = keep - std::min(keep, text->size());
      text->append(reinterpret_cast<const char*>(begin), std::min(n, room));
      p += static_cast<int64_t>(n);
      if (cr) {
        position_ = p + 2;
        return true;
      }
    }
    position_ = size + 1;
    return true;
  }

  // Where the next line starts; past the end of the file after the last.
  int64_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  bool fill(int64_t p) {
    if (p >= bufferStart_ && p < bufferStart_ + bufferLength_) return true;
    buffer_.resize(kReadChunk);
    int64_t got = file_.readAt(p, buffer_.data(), buffer_.size());
    // Fewer bytes than fstat promised means the file shrank under us.
    if (got <= 0) {
      failed_ = true;
      return false;
    }
    bufferStart_ = p;
    bufferLength_ = got;
    return true;
  }

  InputFile& file_;
  int64_t position_;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferLength_ = 0;
  bool failed_ = false;
};

// A separator line opens a topic unless its ninth character is "!".
bool opensTopic(std::string_view line) {
  return line.size() >= kSeparatorPrefix &&
         line.substr(0, kSeparatorPrefix) == std::string_view("--------") &&
         (line.size() == kSeparatorPrefix || line[kSeparatorPrefix] != '!');
}

// ---- The index ----------------------------------------------------------------

struct Index {
  std::string name;  // as shown in messages
  InputFile file;
  uint16_t topicCount = 0;
  uint16_t tableCount = 0;
  std::vector<TopicEntry> topics;
  int64_t tableStart = 0;
  int64_t tableRecords = 0;
};

// A separator on the last line of the list puts its topic right after the
// end of the file, or one byte further when that line has no line end.
bool topicOffsetInside(const TopicEntry& topic, int64_t listSize) {
  return topic.offset >= 0 && topic.offset <= listSize + 1;
}

uint16_t linesOf(const TopicEntry& topic) {
  // A separator on the very last line leaves the count at its start value.
  return topic.lineCount == 0xFFFF ? 0 : topic.lineCount;
}

bool isFiller(const TableEntry& table) {
  return table.lineCount == 2 && table.offset == 0;
}

// "1 table", "2 tables".
std::string count(int64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string sizeText(int64_t bytes) { return count(bytes, "byte"); }

// Reads the header and the topic records, and checks the counts against
// the size, so that no later read leaves the file.
bool loadIndex(const std::string& path, Index* index, std::string* err) {
  index->name = displayName(path);
  std::string reason;
  if (!index->file.open(path, &reason)) {
    *err += "veldix-show: cannot open index " + index->name + ": " + reason +
            "\n";
    return false;
  }
  int64_t size = index->file.size();
  std::string prefix = "veldix-show: index " + index->name;
  if (size < static_cast<int64_t>(kHeaderBytes)) {
    *err += prefix + " is too short to be an index (" + sizeText(size) + ")\n";
    return false;
  }
  uint8_t header[kHeaderBytes];
  if (index->file.readAt(0, header, kHeaderBytes) !=
      static_cast<int64_t>(kHeaderBytes)) {
    *err += prefix + " cannot be read: " + std::strerror(errno) + "\n";
    return false;
  }
  index->topicCount = getU16(&header[0]);
  index->tableCount = getU16(&header[2]);
  int64_t topicBytes =
      static_cast<int64_t>(kTopicRecordBytes) * index->topicCount;
  index->tableStart = static_cast<int64_t>(kHeaderBytes) + topicBytes;
  if (index->tableStart > size) {
    *err += prefix + " is truncated: its header gives " +
            count(index->topicCount, "topic") + " (" +
            sizeText(index->tableStart) + " with the header), the file has " +
            sizeText(size) + "\n";
    return false;
  }
  int64_t tableBytes = size - index->tableStart;
  if (tableBytes % static_cast<int64_t>(kTableRecordBytes) != 0) {
    *err += prefix + " does not fit its counts: after " +
            count(index->topicCount, "topic") + ", " +
            sizeText(tableBytes) + " are left, not a whole number of " +
            std::to_string(kTableRecordBytes) + "-byte table records\n";
    return false;
  }
  index->tableRecords = tableBytes / static_cast<int64_t>(kTableRecordBytes);
  if (index->tableRecords < index->tableCount) {
    *err += prefix + " is truncated: its header gives " +
            count(index->tableCount, "table") + ", the file holds " +
            count(index->tableRecords, "table record") + "\n";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(topicBytes));
  if (index->file.readAt(kHeaderBytes, bytes.data(), bytes.size()) !=
      topicBytes) {
    *err += prefix + " cannot be read (it shrank or failed)\n";
    return false;
  }
  index->topics.reserve(index->topicCount);
  for (size_t i = 0; i < index->topicCount; ++i) {
    index->topics.push_back(decodeTopicRecord(&bytes[i * kTopicRecordBytes]));
  }
  return true;
}

bool readTableRecord(Index& index, int64_t n, TableEntry* table,
                     std::string* err) {
  uint8_t bytes[kTableRecordBytes];
  if (index.file.readAt(index.tableStart + n * kTableRecordBytes, bytes,
                        kTableRecordBytes) !=
      static_cast<int64_t>(kTableRecordBytes)) {
    *err += "veldix-show: index " + index.name +
            " cannot be read (it shrank or failed)\n";
    return false;
  }
  *table = decodeTableRecord(bytes);
  table->number = static_cast<int32_t>(n + 1);
  return true;
}

// Calls fn(table) for every table record, reading them a chunk at a time.
template <typename Fn>
bool forEachTable(Index& index, std::string* err, Fn fn) {
  constexpr int64_t kRecordsPerChunk = 4096;
  std::vector<uint8_t> bytes(kRecordsPerChunk * kTableRecordBytes);
  for (int64_t first = 0; first < index.tableRecords;
       first += kRecordsPerChunk) {
    int64_t count = std::min(kRecordsPerChunk, index.tableRecords - first);
    int64_t want = count * static_cast<int64_t>(kTableRecordBytes);
    if (index.file.readAt(index.tableStart + first * kTableRecordBytes,
                          bytes.data(), static_cast<size_t>(want)) != want) {
      *err += "veldix-show: index " + index.name +
              " cannot be read (it shrank or failed)\n";
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      TableEntry table = decodeTableRecord(&bytes[i * kTableRecordBytes]);
      table.number = static_cast<int32_t>(first + i + 1);
      if (!fn(table)) return false;
    }
  }
  return true;
}

// ---- Registers ----------------------------------------------------------------

const char* const kByteNames[kByteRegisters] = {"AH", "AL", "BH", "BL",
                                                "CH", "CL", "DH", "DL"};

bool givesSi(uint16_t mask) { return (mask & kMaskSI) != 0; }
bool givesDi(uint16_t mask) { return (mask & kMaskDI) != 0; }

// The registers a topic gives; a topic that gives none stores kNoRegisters.
uint16_t givenMask(const TopicEntry& topic) {
  return topic.regMask == kNoRegisters ? 0 : (topic.regMask & kNoRegisters);
}

// "INT 21 AH=44 AL=02": how messages and listings name a topic.
std::string describeTopic(const TopicEntry& topic) {
  std::string out = "INT ";
  appendHex(&out, topic.intNo, 2);
  uint16_t mask = givenMask(topic);
  for (int r = 0; r < kByteRegisters; ++r) {
    if (mask & (1u << r)) {
      out += std::string(" ") + kByteNames[r] + "=";
      appendHex(&out, topic.regs[r], 2);
    }
  }
  if (givesSi(mask)) {
    out += " SI=";
    appendHex(&out, topic.si, 4);
  }
  if (givesDi(mask)) {
    out += " DI=";
    appendHex(&out, topic.di, 4);
  }
  return out;
}

// What the user asked for: a topic-shaped value whose regMask says which
// registers were given.
struct Query {
  TopicEntry want;
};

bool parseHex(std::string_view text, size_t maxDigits, uint32_t* value) {
  if (text.empty() || text.size() > maxDigits) return false;
  uint32_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  *value = v;
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Sets one byte register; asking for two values of one register is an
// error, the same value twice is not.
bool askByte(Query* query, int reg, uint32_t value, std::string* problem) {
  uint16_t bit = static_cast<uint16_t>(1u << reg);
  TopicEntry& want = query->want;
  if ((want.regMask & bit) && want.regs[reg] != value) {
    *problem = std::string("two values for ") + kByteNames[reg];
    return false;
  }
  want.regMask |= bit;
  want.regs[reg] = static_cast<uint8_t>(value);
  return true;
}

bool askWord(Query* query, uint16_t bits, uint16_t* field, const char* name,
             uint32_t value, std::string* problem) {
  TopicEntry& want = query->want;
  if ((want.regMask & bits) && *field != value) {
    *problem = std::string("two values for ") + name;
    return false;
  }
  want.regMask |= bits;
  *field = static_cast<uint16_t>(value);
  return true;
}

// INT[/AH[/AL]] then REG=VALUE words. On failure *problem says why.
bool parseQuery(const std::vector<std::string>& words, Query* query,
                std::string* problem) {
  const std::string& selector = words[0];
  std::vector<std::string_view> parts;
  std::string_view rest = selector;
  while (true) {
    size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  if (parts.size() > 3) {
    *problem = "a selector is INT[/AH[/AL]]: " + displayName(selector);
    return false;
  }
  uint32_t value;
  if (!parseHex(parts[0], 2, &value)) {
    *problem = "not a hexadecimal interrupt number: " + displayName(selector);
    return false;
  }
  query->want.intNo = static_cast<uint8_t>(value);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parseHex(parts[i], 2, &value)) {
      *problem = std::string("not a hexadecimal ") + kByteNames[i - 1] +
                 " value: " + displayName(selector);
      return false;
    }
    if (!askByte(query, static_cast<int>(i - 1), value, problem)) return false;
  }
  for (size_t w = 1; w < words.size(); ++w) {
    const std::string& word = words[w];
    size_t equals = word.find('=');
    if (equals == std::string::npos) {
      *problem = "expected REG=VALUE: " + displayName(word);
      return false;
    }
    std::string reg = upperAscii(std::string_view(word).substr(0, equals));
    std::string_view text = std::string_view(word).substr(equals + 1);
    int byteReg = -1;
    for (int r = 0; r < kByteRegisters; ++r) {
      if (reg == kByteNames[r]) byteReg = r;
    }
    bool ok;
    if (byteReg >= 0) {
      ok = parseHex(text, 2, &value);
      if (ok && !askByte(query, byteReg, value, problem)) return false;
    } else if (reg == "BX" || reg == "CX" || reg == "DX") {
      int high = reg == "BX" ? kBH : reg == "CX" ? kCH : kDH;
      ok = parseHex(text, 4, &value);
      if (ok && (!askByte(query, high, value >> 8, problem) ||
                 !askByte(query, high + 1, value & 0xFF, problem))) {
        return false;
      }
    } else if (reg == "SI") {
      ok = parseHex(text, 4, &value);
      if (ok &&
          !askWord(query, kMaskSI, &query->want.si, "SI", value, problem)) {
        return false;
      }
    } else if (reg == "DI") {
      ok = parseHex(text, 4, &value);
      if (ok &&
          !askWord(query, kMaskDI, &query->want.di, "DI", value, problem)) {
        return false;
      }
    } else {
      *problem = "not a register (AH AL BH BL CH CL DH DL BX CX DX SI DI): " +
                 displayName(word);
      return false;
    }
    if (!ok) {
      *problem = "not a hexadecimal value: " + displayName(word);
      return false;
    }
  }
  return true;
}

// A topic fits when it is for the interrupt asked for and every register it
// gives is either not asked for or has the value asked for.
bool topicMatches(const TopicEntry& topic, const Query& query) {
  const TopicEntry& want = query.want;
  if (topic.intNo != want.intNo) return false;
  uint16_t both = givenMask(topic) & want.regMask;
  for (int r = 0; r < kByteRegisters; ++r) {
    if ((both & (1u << r)) && topic.regs[r] != want.regs[r]) return false;
  }
  if (givesSi(both) && topic.si != want.si) return false;
  if (givesDi(both) && topic.di != want.di) return false;
  return true;
}

// "INT 21 AH=44" for "no topic for ...", in the order registers are listed.
std::string describeQuery(const Query& query) {
  TopicEntry shown = query.want;
  if (shown.regMask == 0) shown.regMask = kNoRegisters;
  return describeTopic(shown);
}

// ---- Reading the list -----------------------------------------------------

struct List {
  std::string name;
  InputFile file;
};

std::string mismatchPrefix(const Index& index, const List& list) {
  return "veldix-show: index " + index.name + " does not belong to list " +
         list.name + ": ";
}

std::string readError(const List& list) {
  return "veldix-show: cannot read list " + list.name + "\n";
}

// Appends `count` lines from `offset`; false with *problem set when the
// list ends first.
bool appendLines(List& list, int64_t offset, uint32_t count, std::string* out,
                 std::string* problem, bool* readFailed) {
  LineReader reader(list.file, offset);
  std::string line;
  for (uint32_t i = 0; i < count; ++i) {
    if (!reader.next(&line)) {
      *readFailed = reader.failed();
      *problem = "its " + std::to_string(count) +
                 " lines run past the end of the list";
      return false;
    }
    appendListLine(out, line);
    out->push_back('\n');
  }
  return true;
}

// Finds the separator line right before topic `i` by reading forward from
// the previous topic's text, the nearest place known to start a line.
bool findSeparator(List& list, const Index& index, size_t i,
                   std::string* separator, bool* readFailed) {
  int64_t offset = index.topics[i].offset;
  int64_t start = 0;
  if (i > 0 && index.topics[i - 1].offset >= 0 &&
      index.topics[i - 1].offset < offset) {
    start = index.topics[i - 1].offset;
  }
  LineReader reader(list.file, start);
  while (reader.position() < offset) {
    if (!reader.next(separator)) {
      *readFailed = reader.failed();
      return false;
    }
    if (reader.position() == offset) return opensTopic(*separator);
  }
  return false;
}

bool appendTopic(List& list, const Index& index, size_t i, std::string* out,
                 std::string* err) {
  const TopicEntry& topic = index.topics[i];
  std::string prefix = mismatchPrefix(index, list) + "topic " +
                       std::to_string(i + 1) + " (" + describeTopic(topic) +
                       ") ";
  if (!topicOffsetInside(topic, list.file.size())) {
    *err += prefix + "starts at offset " + std::to_string(topic.offset) +
            ", outside the list (" + sizeText(list.file.size()) + ")\n";
    return false;
  }
  std::string separator;
  bool readFailed = false;
  if (!findSeparator(list, index, i, &separator, &readFailed)) {
    *err += readFailed ? readError(list)
                       : prefix + "starts at offset " +
                             std::to_string(topic.offset) +
                             ", not at the start of a line after a "
                             "separator line\n";
    return false;
  }
  appendListLine(out, separator);
  out->push_back('\n');
  std::string problem;
  if (!appendLines(list, topic.offset, linesOf(topic), out, &problem,
                   &readFailed)) {
    *err += readFailed ? readError(list) : prefix + problem + "\n";
    return false;
  }
  return true;
}

// A cheap test that `offset` starts a line: the line before it ended in a
// CR and one more byte. The whole test is --check's.
bool looksLikeLineStart(List& list, int64_t offset) {
  if (offset == 0) return true;
  if (offset < 2) return false;
  uint8_t cr;
  return list.file.readAt(offset - 2, &cr, 1) == 1 && cr == '\r';
}

// ---- Name rules -----------------------------------------------------------

bool openList(FileSystem& platform, const std::string& given, List* list,
              std::string* err) {
  std::string name = given.empty() ? kDefaultList : given;
  std::string path = findListFile(platform, name);
  if (path.empty()) {
    std::string shortForm = dosShortForm(name);
    std::string also = equalsIgnoringAsciiCase(shortForm, name)
                           ? ""
                           : " nor " + displayName(shortForm);
    *err += "veldix-show: cannot find list " + displayName(name) + also +
            " (in any case)\n";
    return false;
  }
  list->name = displayName(path);
  std::string reason;
  if (!list->file.open(path, &reason)) {
    *err += "veldix-show: cannot open list " + list->name + ": " + reason +
            "\n";
    return false;
  }
  return true;
}

bool openIndex(FileSystem& platform, const std::string& given, Index* index,
               std::string* err) {
  std::string path;
  if (given.empty()) {
    path = findIndexName(platform);
  } else {
    path = findListFile(platform, given);
    if (path.empty()) path = given;  // so that the error names it
  }
  if (!loadIndex(path, index, err)) {
    if (given.empty() && !platform.pathExists(path)) {
      *err += "veldix-show: run veldix in this directory to make the index\n";
    }
    return false;
  }
  return true;
}

// ---- Commands -------------------------------------------------------------

struct Options {
  std::string list;
  std::string index;
  bool help = false;
  bool topics = false;
  bool tables = false;
  bool json = false;
  bool check = false;
  std::string table;  // -t N as given
  bool tableGiven = false;
  std::vector<std::string> words;  // selector and REG=VALUE
};

int usageError(const std::string& problem, std::string* err) {
  *err += "veldix-show: " + problem + "\n";
  *err += "Try 'veldix-show --help'.\n";
  return kShowUsage;
}

// Parses the command line; returns -1 when it is fine, else the status.
int parseOptions(const std::vector<std::string>& args, Options* options,
                 std::string* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      options->words.insert(options->words.end(), args.begin() + i + 1,
                            args.end());
      break;
    }
    if (arg == "-h" || arg == "--help" || arg == "-?") {
      options->help = true;
    } else if (arg == "--topics") {
      options->topics = true;
    } else if (arg == "--tables") {
      options->tables = true;
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--check") {
      options->check = true;
    } else if (arg.size() >= 2 && arg[0] == '-' &&
               (arg[1] == 'l' || arg[1] == 'i' || arg[1] == 't')) {
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return usageError("option " + arg + " needs a value", err);
      }
      if (arg[1] == 'l') options->list = value;
      if (arg[1] == 'i') options->index = value;
      if (arg[1] == 't') {
        options->table = value;
        options->tableGiven = true;
      }
      if (value.empty()) {
        return usageError("option -" + std::string(1, arg[1]) +
                              " needs a value",
                          err);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + displayName(arg), err);
    } else {
      options->words.push_back(arg);
    }
  }
  if (options->help) return -1;
  int actions = (options->words.empty() ? 0 : 1) +
                (options->tableGiven ? 1 : 0) +
                (options->topics || options->tables ? 1 : 0) +
                (options->check ? 1 : 0);
  if (actions == 0) {
    return usageError("give a selector, -t N, --topics, --tables or --check",
                      err);
  }
  if (actions > 1) {
    return usageError(
        "give only one of a selector, -t N, --topics/--tables and --check",
        err);
  }
  if (options->json && !(options->topics || options->tables)) {
    return usageError("--json goes with --topics or --tables", err);
  }
  return -1;
}

int showTopics(FileSystem& platform, const Options& options, std::string* out,
               std::string* err) {
  Query query;
  std::string problem;
  if (!parseQuery(options.words, &query, &problem)) {
    return usageError(problem, err);
  }
  Index index;
  if (!openIndex(platform, options.index, &index, err)) return kShowFailed;
  std::vector<size_t> found;
  for (size_t i = 0; i < index.topics.size(); ++i) {
    if (topicMatches(index.topics[i], query)) found.push_back(i);
  }
  if (found.empty()) {
    *err += "veldix-show: no topic for " + describeQuery(query) + "\n";
    return kShowFailed;
  }
  // Most specific first; topics that give as many registers keep their order.
  std::stable_sort(found.begin(), found.end(), [&](size_t a, size_t b) {
    return std::popcount(givenMask(index.topics[a])) >
           std::popcount(givenMask(index.topics[b]));
  });
  List list;
  if (!openList(platform, options.list, &list, err)) return kShowFailed;
  for (size_t i : found) {
    if (!appendTopic(list, index, i, out, err)) {
      out->clear();
      return kShowFailed;
    }
  }
  return kShowOk;
}

int showTable(FileSystem& platform, const Options& options, std::string* out,
              std::string* err) {
  const std::string& text = options.table;
  bool digits = !text.empty() && text.size() <= 9 &&
                std::all_of(text.begin(), text.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    return usageError("not a decimal table number: " + displayName(text), err);
  }
  int64_t number = std::stoll(text);
  if (number < 1) return usageError("tables are numbered from 1", err);
  Index index;
  if (!openIndex(platform, options.index, &index, err)) return kShowFailed;
  TableEntry table;
  if (number > index.tableRecords) {
    *err += "veldix-show: the list has no table " + std::to_string(number) +
            "\n";
    return kShowFailed;
  }
  if (!readTableRecord(index, number - 1, &table, err)) return kShowFailed;
  if (isFiller(table)) {
    *err += "veldix-show: the list has no table " + std::to_string(number) +
            "\n";
    return kShowFailed;
  }
  List list;
  if (!openList(platform, options.list, &list, err)) return kShowFailed;
  std::string prefix = mismatchPrefix(index, list) + "table " +
                       std::to_string(number) + " ";
  if (table.offset < 0 || table.offset >= list.file.size()) {
    *err += prefix + "starts at offset " + std::to_string(table.offset) +
            ", outside the list (" + sizeText(list.file.size()) + ")\n";
    return kShowFailed;
  }
  if (!looksLikeLineStart(list, table.offset)) {
    *err += prefix + "starts at offset " + std::to_string(table.offset) +
            ", not at the start of a line\n";
    return kShowFailed;
  }
  std::string problem;
  bool readFailed = false;
  if (!appendLines(list, table.offset, table.lineCount, out, &problem,
                   &readFailed)) {
    *err += readFailed ? readError(list) : prefix + problem + "\n";
    out->clear();
    return kShowFailed;
  }
  return kShowOk;
}

void appendTopicRecord(std::string* out, const TopicEntry& topic, size_t i,
                       bool json) {
  if (!json) {
    *out += describeTopic(topic) + "  offset " + std::to_string(topic.offset) +
            "  lines " + std::to_string(linesOf(topic)) + "\n";
    return;
  }
  uint16_t mask = givenMask(topic);
  *out += "{\"type\": \"topic\", \"record\": " + std::to_string(i + 1) +
          ", \"int\": " + std::to_string(topic.intNo) +
          ", \"regMask\": " + std::to_string(topic.regMask) + ", \"regs\": {";
  bool first = true;
  auto field = [&](const char* name, uint32_t value) {
    *out += std::string(first ? "" : ", ") + "\"" + name +
            "\": " + std::to_string(value);
    first = false;
  };
  for (int r = 0; r < kByteRegisters; ++r) {
    if (mask & (1u << r)) field(kByteNames[r], topic.regs[r]);
  }
  if (givesSi(mask)) field("SI", topic.si);
  if (givesDi(mask)) field("DI", topic.di);
  *out += "}, \"offset\": " + std::to_string(topic.offset) +
          ", \"lines\": " + std::to_string(linesOf(topic)) + "}";
}

void appendTableRecord(std::string* out, const TableEntry& table, bool json) {
  bool filler = isFiller(table);
  if (!json) {
    *out += "TABLE " + std::to_string(table.number) + "  offset " +
            std::to_string(table.offset) + "  lines " +
            std::to_string(table.lineCount) + (filler ? "  filler" : "") +
            "\n";
    return;
  }
  *out += "{\"type\": \"table\", \"table\": " + std::to_string(table.number) +
          ", \"offset\": " + std::to_string(table.offset) +
          ", \"lines\": " + std::to_string(table.lineCount) +
          ", \"filler\": " + (filler ? "true" : "false") + "}";
}

int listRecords(FileSystem& platform, const Options& options, std::string* out,
                std::string* err) {
  Index index;
  if (!openIndex(platform, options.index, &index, err)) return kShowFailed;
  bool json = options.json;
  bool first = true;
  // One object a line, so that the array also reads well.
  auto separate = [&]() {
    if (json) *out += first ? "[\n" : ",\n";
    first = false;
  };
  if (options.topics) {
    for (size_t i = 0; i < index.topics.size(); ++i) {
      separate();
      appendTopicRecord(out, index.topics[i], i, json);
    }
  }
  if (options.tables) {
    bool ok = forEachTable(index, err, [&](const TableEntry& table) {
      separate();
      appendTableRecord(out, table, json);
      return true;
    });
    if (!ok) {
      out->clear();
      return kShowFailed;
    }
  }
  if (json) *out += first ? "[]\n" : "\n]\n";
  return kShowOk;
}

// Where every line starts and which lines follow a separator line, from one
// pass over the list.
struct LineMap {
  std::vector<int64_t> starts;          // ascending
  std::vector<int64_t> afterSeparator;  // ascending
};

bool mapLines(List& list, LineMap* map) {
  LineReader reader(list.file, 0);
  std::string prefix;
  while (true) {
    int64_t start = reader.position();
    if (!reader.next(&prefix, kSeparatorKeep)) break;
    map->starts.push_back(start);
    if (opensTopic(prefix)) map->afterSeparator.push_back(reader.position());
  }
  return !reader.failed();
}

// The line number (0-based) of the line starting at `offset`, or -1; the end
// of the file (and the byte after it) count as the line after the last.
int64_t lineAt(const LineMap& map, int64_t offset, int64_t size) {
  if (offset >= size) return static_cast<int64_t>(map.starts.size());
  auto it = std::lower_bound(map.starts.begin(), map.starts.end(), offset);
  if (it == map.starts.end() || *it != offset) return -1;
  return it - map.starts.begin();
}

bool tableMarkerOnFirstLines(List& list) {
  LineReader reader(list.file, 0);
  std::string line;
  for (int i = 0; i < 2 && reader.next(&line); ++i) {
    if (line.find("(Table ") != std::string::npos) return true;
  }
  return false;
}

int checkIndex(FileSystem& platform, const Options& options, std::string* out,
               std::string* err) {
  Index index;
  if (!openIndex(platform, options.index, &index, err)) return kShowFailed;
  List list;
  if (!openList(platform, options.list, &list, err)) return kShowFailed;
  LineMap map;
  if (!mapLines(list, &map)) {
    *err += readError(list);
    return kShowFailed;
  }
  int64_t size = list.file.size();
  int64_t lines = static_cast<int64_t>(map.starts.size());
  std::string mismatch = mismatchPrefix(index, list);

  int64_t previous = -1;
  for (size_t i = 0; i < index.topics.size(); ++i) {
    const TopicEntry& topic = index.topics[i];
    std::string what = "topic " + std::to_string(i + 1) + " (" +
                       describeTopic(topic) + ") starts at offset " +
                       std::to_string(topic.offset);
    std::string problem;
    int64_t line = -1;
    if (!topicOffsetInside(topic, size)) {
      problem = ", outside the list (" + sizeText(size) + ")";
    } else if (!std::binary_search(map.afterSeparator.begin(),
                                   map.afterSeparator.end(), topic.offset)) {
      problem = ", not at the start of a line after a separator line";
    } else if (topic.offset <= previous) {
      problem = ", not after the topic before it";
    } else if ((line = lineAt(map, topic.offset, size)) + linesOf(topic) >
               lines) {
      problem = "; its " + std::to_string(linesOf(topic)) +
                " lines run past the end of the list";
    }
    if (!problem.empty()) {
      *err += mismatch + what + problem + "\n";
      return kShowFailed;
    }
    previous = topic.offset;
  }

  int64_t fillers = 0;
  std::string problem;
  bool ok = forEachTable(index, err, [&](const TableEntry& table) {
    if (isFiller(table)) {
      ++fillers;
      return true;
    }
    std::string what = "table " + std::to_string(table.number) +
                       " starts at offset " + std::to_string(table.offset);
    int64_t line = -1;
    if (table.offset < 0 || table.offset >= size) {
      problem = what + ", outside the list (" + sizeText(size) + ")";
    } else if ((line = lineAt(map, table.offset, size)) < 0) {
      problem = what + ", not at the start of a line";
    } else if (line + table.lineCount > lines) {
      problem = what + "; its " + std::to_string(table.lineCount) +
                " lines run past the end of the list";
    }
    return problem.empty();
  });
  if (!ok) {
    if (!problem.empty()) *err += mismatch + problem + "\n";
    return kShowFailed;
  }
  int64_t tables = index.tableRecords - fillers;
  // Every table found is written, so only a table that looks like a filler
  // (two lines at offset 0, so its marker on one of the first two lines)
  // can make the header count more.
  if (tables > index.tableCount ||
      (tables < index.tableCount && !tableMarkerOnFirstLines(list))) {
    *err += "veldix-show: index " + index.name + " holds " +
            count(tables, "table") + " besides fillers, its header gives " +
            std::to_string(index.tableCount) + "\n";
    return kShowFailed;
  }
  *out += "index " + index.name + " fits list " + list.name + ": " +
          count(static_cast<int64_t>(index.topics.size()), "topic") + ", " +
          count(tables, "table") + ", " + count(fillers, "filler") + ", " +
          count(lines, "line") + "\n";
  return kShowOk;
}

}  // namespace

void appendListLine(std::string* out, std::string_view line) {
  size_t column = 0;
  for (char c : line) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte == '\t') {
      do {
        out->push_back(' ');
        ++column;
      } while (column % 8 != 0);
      continue;
    }
    appendUtf8(out, cp437Glyph(byte));
    ++column;
  }
}

int runShow(const std::vector<std::string>& args, FileSystem& platform,
            std::string* out, std::string* err) {
  Options options;
  int status = parseOptions(args, &options, err);
  if (status >= 0) return status;
  if (options.help) {
    *out += kUsage;
    return kShowOk;
  }
  if (options.check) return checkIndex(platform, options, out, err);
  if (options.topics || options.tables) {
    return listRecords(platform, options, out, err);
  }
  if (options.tableGiven) return showTable(platform, options, out, err);
  return showTopics(platform, options, out, err);
}

}  // namespace veldix
