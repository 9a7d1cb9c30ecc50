#include "tests/site_stand_in.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "index/format.h"

namespace veldix {
namespace {

constexpr size_t kChunk = 64 * 1024;

// The list read at any offset through one buffer, lines framed as the
// compiler frames them: a line ends at a CR and the byte after it is
// skipped, whatever it is.
struct ListReader {
  std::unique_ptr<ReadFile> file;
  int64_t size = 0;
  std::string buffer;
  int64_t bufferStart = 0;
  bool failed = false;

  // Makes the buffer hold p, reading from `before` bytes ahead of it; false
  // past the end or on an error.
  bool fill(int64_t p, int64_t before = 0) {
    if (p >= bufferStart && p < bufferStart + static_cast<int64_t>(buffer.size()))
      return true;
    if (p >= size) return false;
    int64_t start = std::max<int64_t>(0, p - before);
    buffer.resize(kChunk);
    int64_t got = file->readAt(start, buffer.data(), kChunk);
    if (got <= p - start) {
      buffer.clear();
      return false;
    }
    buffer.resize(static_cast<size_t>(got));
    bufferStart = start;
    return true;
  }

  // The byte at p; -1 past the end or on an error. It is read backwards
  // too, so the buffer starts a little before it.
  int byteAt(int64_t p) {
    if (p < 0 || !fill(p, 512)) return -1;
    return static_cast<uint8_t>(buffer[static_cast<size_t>(p - bufferStart)]);
  }

  // The line at *p, and *p past it; false at the end. A last line without
  // a CR ends at the end of the file.
  bool line(int64_t* p, std::string* text) {
    text->clear();
    if (*p >= size) return false;
    int64_t q = *p;
    for (;;) {
      if (q >= size) {
        *p = size + 1;
        return true;
      }
      if (!fill(q)) {
        failed = true;  // fewer bytes than the size promised
        return false;
      }
      const char* begin = buffer.data() + (q - bufferStart);
      size_t available =
          static_cast<size_t>(bufferStart + static_cast<int64_t>(buffer.size()) - q);
      const void* cr = std::memchr(begin, '\r', available);
      size_t n =
          cr ? static_cast<size_t>(static_cast<const char*>(cr) - begin) : available;
      text->append(begin, n);
      q += static_cast<int64_t>(n);
      if (cr) {
        *p = q + 2;
        return true;
      }
    }
  }
};

uint16_t givenMask(const TopicEntry& topic) {
  return topic.regMask == kNoRegisters ? 0 : (topic.regMask & kNoRegisters);
}

void appendHex(std::string* out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xF]);
  }
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The topic a reference means: of the topics that give no register the
// reference does not ask for, and none with another value, the most specific;
// for an interrupt alone, its topic with the fewest registers.
// The topics of each interrupt number, so that a reference looks at its
// interrupt's topics only.
struct TopicsByInterrupt {
  std::vector<TopicEntry> topics;
  std::vector<SiteTopic> shown;
  std::vector<std::vector<size_t>> ofInterrupt = std::vector<std::vector<size_t>>(256);
  // By interrupt and AH, and by interrupt for the topics that give no AH:
  // a reference that gives AH looks at those two only.
  std::vector<std::vector<size_t>> ofFunction =
      std::vector<std::vector<size_t>>(256 * 256);
  std::vector<std::vector<size_t>> withoutAh = std::vector<std::vector<size_t>>(256);
};

std::optional<size_t> resolveReference(const TopicsByInterrupt& all, const Reference& ref,
                                       size_t from) {
  const std::vector<TopicEntry>& topics = all.topics;
  const std::vector<SiteTopic>& shown = all.shown;
  TopicEntry want;
  want.intNo = ref.sameInterrupt ? topics[from].intNo : ref.intNo;
  want.regMask = ref.regMask;
  want.regs = ref.regs;
  want.si = ref.si;
  want.di = ref.di;
  uint16_t fromMask = givenMask(topics[from]);
  if (ref.sameInterrupt && (want.regMask & kMaskAL) && !(want.regMask & kMaskAH) &&
      (fromMask & kMaskAH)) {
    want.regMask |= kMaskAH;
    want.regs[kAH] = topics[from].regs[kAH];
  }
  // The best fit by (registers more, registers matched less, list order),
  // and the best whose title holds the quoted name.
  using Rank = std::tuple<int, int, size_t>;
  std::optional<Rank> best, bestNamed;
  auto consider = [&](size_t i) {
    const TopicEntry& t = topics[i];
    uint16_t mask = givenMask(t);
    uint16_t both = mask & want.regMask;
    for (int r = 0; r < kByteRegisters; ++r) {
      if ((both & (1u << r)) && t.regs[r] != want.regs[r]) return;
    }
    if ((both & kMaskSI) && t.si != want.si) return;
    if ((both & kMaskDI) && t.di != want.di) return;
    // A topic that needs a register the reference does not give is another
    // function, unless the reference names the interrupt alone.
    if (want.regMask != 0 && (mask & ~want.regMask) != 0) return;
    Rank rank{std::popcount(static_cast<unsigned>(mask & ~want.regMask)),
              -std::popcount(static_cast<unsigned>(both)), i};
    if (!best || rank < *best) best = rank;
    if (!ref.name.empty() && (!bestNamed || rank < *bestNamed) &&
        containsIgnoringCase(shown[i].title, ref.name)) {
      bestNamed = rank;
    }
  };
  if (want.regMask & kMaskAH) {
    for (size_t i : all.ofFunction[want.intNo * 256 + want.regs[kAH]]) consider(i);
    for (size_t i : all.withoutAh[want.intNo]) consider(i);
  } else {
    for (size_t i : all.ofInterrupt[want.intNo]) consider(i);
  }
  if (bestNamed) return std::get<2>(*bestNamed);
  if (best) return std::get<2>(*best);
  return std::nullopt;
}

}  // namespace

std::string standInSelector(const TopicEntry& topic) {
  std::string out;
  appendHex(&out, topic.intNo, 2);
  uint16_t mask = givenMask(topic);
  if (mask & kMaskAH) {
    out += "/";
    appendHex(&out, topic.regs[kAH], 2);
    if (mask & kMaskAL) {
      out += "/";
      appendHex(&out, topic.regs[kAL], 2);
    }
  } else if (mask & kMaskAL) {
    out += " AL=";
    appendHex(&out, topic.regs[kAL], 2);
  }
  static const char* const kPairs[] = {"BX", "CX", "DX"};
  static const char* const kHalves[] = {"BH", "BL", "CH", "CL", "DH", "DL"};
  for (int p = 0; p < 3; ++p) {
    int high = kBH + 2 * p;
    bool h = mask & (1u << high);
    bool l = mask & (1u << (high + 1));
    if (h && l) {
      out += std::string(" ") + kPairs[p] + "=";
      appendHex(&out, topic.regs[high], 2);
      appendHex(&out, topic.regs[high + 1], 2);
    } else if (h || l) {
      int r = h ? high : high + 1;
      out += std::string(" ") + kHalves[r - kBH] + "=";
      appendHex(&out, topic.regs[r], 2);
    }
  }
  if (mask & kMaskSI) {
    out += " SI=";
    appendHex(&out, topic.si, 4);
  }
  if (mask & kMaskDI) {
    out += " DI=";
    appendHex(&out, topic.di, 4);
  }
  return out;
}

bool standInSite(FileSystem& fs, const std::string& listPath,
                 const std::string& indexPath, SiteInput* input, std::string* err) {
  int64_t indexSize = 0;
  std::unique_ptr<ReadFile> indexFile = fs.openForReading(indexPath, &indexSize);
  if (!indexFile) {
    *err += "cannot open index " + indexPath + "\n";
    return false;
  }
  std::string index(static_cast<size_t>(indexSize), '\0');
  if (indexSize > 0 && indexFile->readAt(0, index.data(), index.size()) != indexSize) {
    *err += "cannot read index " + indexPath + "\n";
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(index.data());
  if (index.size() < kHeaderBytes) {
    *err += "index too short\n";
    return false;
  }
  size_t topicCount = getU16(bytes);
  size_t tableStart = kHeaderBytes + topicCount * kTopicRecordBytes;
  if (tableStart > index.size() || (index.size() - tableStart) % kTableRecordBytes != 0) {
    *err += "index does not fit its counts\n";
    return false;
  }
  auto topics = std::make_shared<std::vector<TopicEntry>>();
  for (size_t i = 0; i < topicCount; ++i) {
    topics->push_back(decodeTopicRecord(bytes + kHeaderBytes + i * kTopicRecordBytes));
  }
  input->tables.clear();
  for (size_t n = 0; tableStart + (n + 1) * kTableRecordBytes <= index.size(); ++n) {
    TableEntry t = decodeTableRecord(bytes + tableStart + n * kTableRecordBytes);
    if (t.lineCount == 2 && t.offset == 0) continue;  // a filler
    input->tables.push_back(
        SiteTable{static_cast<uint32_t>(n + 1), t.offset, t.lineCount});
  }

  auto reader = std::make_shared<ListReader>();
  reader->file = fs.openForReading(listPath, &reader->size);
  if (!reader->file) {
    *err += "cannot open list " + listPath + "\n";
    return false;
  }
  input->topics.clear();
  std::string line;
  for (size_t i = 0; i < topics->size(); ++i) {
    const TopicEntry& t = (*topics)[i];
    SiteTopic topic;
    topic.selector = standInSelector(t);
    topic.intNo = t.intNo;
    topic.offset = t.offset;
    topic.lineCount = t.lineCount == 0xFFFF ? 0 : t.lineCount;
    // The category is the ninth byte of the separator, the line whose CR
    // stands two bytes before the topic's text.
    int64_t end = t.offset - 2;
    if (end > 8 && reader->fill(end - 1, 512) && end - 1 >= reader->bufferStart) {
      int64_t from = std::max(reader->bufferStart, end - 300);
      const char* base = reader->buffer.data() - reader->bufferStart;
      const void* cr = memrchr(base + from, '\r', static_cast<size_t>(end - from));
      int64_t start = cr ? static_cast<const char*>(cr) - base + 2 : from == 0 ? 0 : -1;
      if (start >= reader->bufferStart && start + 8 < end)
        topic.category = base[start + 8];
    }
    int64_t p = t.offset;
    if (t.lineCount != 0xFFFF && reader->line(&p, &line)) topic.title = line;
    input->topics.push_back(std::move(topic));
  }
  input->fetchLines = [reader](int64_t offset, uint32_t count, const LineSink& sink,
                               std::string* err) {
    std::string text;
    int64_t p = offset;
    for (uint32_t i = 0; i < count; ++i) {
      int64_t at = p;
      if (!reader->line(&p, &text)) {
        *err += reader->failed ? "cannot read the list\n"
                               : "list ends before the lines the index gives\n";
        return false;
      }
      sink(at, text);
    }
    return true;
  };
  auto all = std::make_shared<TopicsByInterrupt>();
  all->topics = *topics;
  all->shown = input->topics;
  for (size_t i = 0; i < topics->size(); ++i) {
    const TopicEntry& t = (*topics)[i];
    all->ofInterrupt[t.intNo].push_back(i);
    if (givenMask(t) & kMaskAH) {
      all->ofFunction[t.intNo * 256 + t.regs[kAH]].push_back(i);
    } else {
      all->withoutAh[t.intNo].push_back(i);
    }
  }
  input->resolve = [all](const Reference& ref, size_t from) {
    return resolveReference(*all, ref, from);
  };
  input->listName = listPath;
  return true;
}

}  // namespace veldix
