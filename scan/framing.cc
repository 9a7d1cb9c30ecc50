#include "scan/framing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "scan/line_ends.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace veldix {
namespace {

constexpr int64_t kBlockBytes = 64;
constexpr uint64_t kTopBit = uint64_t{1} << 63;
// Where a block's lines and the line before the first of them can start:
// the open line starts at most a longest line before the block (or its
// block would have no return in reach), the line before it at most a
// framed line before that.
constexpr int64_t kPollReach =
    kBlockBytes + static_cast<int64_t>(kLongestLine + kLongestFramedLine) + 16;
// Masks are made this many blocks at a time, a stretch whose masks stay in
// the first-level cache.
constexpr size_t kMaskedBlocks = 64;
// A block is framed by its masks only when the full windows of the lines
// that start in it, and the byte after it that its marker mask reads, lie
// in the bytes and before the list's end.
constexpr int64_t kBlockReach = kBlockBytes + static_cast<int64_t>(kWindowBytes);

struct Framer {
  const char* data;
  int64_t base;
  int64_t available;
  int64_t size;
  const FramingRange& range;
  int pollShift;
  FramedLines* out;
  int64_t pos;
  int64_t prevPos;
  uint32_t line = 0;
  // An empty line changes nothing unless a table may be open: after a
  // separator or another empty line none is, until the next marker.
  bool tableMayBeOpen = true;
};

// Appends the events of the line of `length` bytes at f.pos, whose first
// "(Table " starts at `marker` (npos: none), and moves on to the next line.
void takeLine(Framer& f, size_t length, size_t marker) {
  const int64_t pos = f.pos;
  std::vector<LineEvent>& events = f.out->events;
  if (f.prevPos != kUnknownPos && crossesPollPoint(f.prevPos, pos, f.pollShift)) {
    events.push_back(LineEvent{LineKind::kPoll, 0, 0, f.line, pos, f.prevPos});
  }
  if (length == 0) {
    if (f.tableMayBeOpen)
      events.push_back(LineEvent{LineKind::kEmpty, 0, 0, f.line, pos, f.prevPos});
    f.tableMayBeOpen = false;
  } else if (isSeparatorLine(std::string_view(f.data + (pos - f.base), length))) {
    events.push_back(LineEvent{LineKind::kSeparator, static_cast<uint8_t>(length), 0,
                               f.line, pos, f.prevPos});
    f.tableMayBeOpen = false;
  } else if (marker != std::string_view::npos) {
    events.push_back(LineEvent{LineKind::kMarker, static_cast<uint8_t>(length),
                               static_cast<uint8_t>(marker), f.line, pos, f.prevPos});
    f.tableMayBeOpen = true;
  }
  f.prevPos = pos;
  // The byte after the carriage return is skipped whatever it is.
  f.pos = lineAfterReturn(pos + static_cast<int64_t>(length));
  ++f.line;
}

// Frames the line at f.pos by the window rule; false, with `end` set, when
// framing ends before it.
bool frameOneLine(Framer& f, FramingEnd* end) {
  const int64_t pos = f.pos;
  if (pos >= f.range.until) {
    *end = FramingEnd::kUntil;
    return false;
  }
  if (pos >= f.size) {
    *end = FramingEnd::kEndOfList;
    return false;
  }
  if (f.line == f.range.lineLimit) {
    *end = FramingEnd::kLineLimit;
    return false;
  }
  const int64_t got = std::min<int64_t>(kWindowBytes, f.size - pos);
  if (pos + got > f.available) {
    *end = FramingEnd::kNeedsBytes;
    return false;
  }
  const char* text = f.data + (pos - f.base);
  const size_t searched = windowSearched(static_cast<size_t>(got));
  const void* cr = std::memchr(text, '\r', searched);
  size_t length;
  if (cr != nullptr) {
    length = static_cast<size_t>(static_cast<const char*>(cr) - text);
  } else if (got < static_cast<int64_t>(kWindowBytes)) {
    length = searched;  // the last line, without a line end
  } else {
    *end = FramingEnd::kTooLong;
    return false;
  }
  takeLine(f, length, std::string_view(text, length).find(kTableMarker));
  return true;
}

// The masks of the blocks from `first` on, as far as they are made.
struct MaskedBlocks {
  const BlockMasks* masks;
  int64_t first;
  size_t count;
};

// Frames the line at f.pos as frameOneLine does, through the masks: its
// return is the first at or after its start, and a "(Table " can only
// start at a "(T". False when the masks do not reach its return or the
// line is too long; frameOneLine then frames it. Needs the line's whole
// window in the bytes, before the list's end and `until`.
bool frameLineByMasks(Framer& f, const MaskedBlocks& m) {
  const int64_t pos = f.pos;
  if (pos < m.first) return false;
  const size_t first = static_cast<size_t>((pos - m.first) / kBlockBytes);
  const int offset = static_cast<int>((pos - m.first) % kBlockBytes);
  size_t at = first;
  uint64_t returns = m.masks[at].returns & (~uint64_t{0} << offset);
  while (returns == 0) {
    // A line and its return lie within the window, at most three blocks.
    if (++at == m.count || at > first + 2) return false;
    returns = m.masks[at].returns;
  }
  const int64_t end =
      m.first + static_cast<int64_t>(at) * kBlockBytes + std::countr_zero(returns);
  const size_t length = static_cast<size_t>(end - pos);
  if (length > kLongestLine) return false;
  size_t marker = std::string_view::npos;
  // A marker must end within the line.
  const int64_t lastMarker = end - static_cast<int64_t>(kTableMarker.size());
  for (size_t k = first; k <= at && marker == std::string_view::npos; ++k) {
    uint64_t candidates = m.masks[k].markers;
    if (k == first) candidates &= ~uint64_t{0} << offset;
    for (; candidates != 0; candidates &= candidates - 1) {
      const int64_t p =
          m.first + static_cast<int64_t>(k) * kBlockBytes + std::countr_zero(candidates);
      if (p > lastMarker) break;
      if (std::memcmp(f.data + (p - f.base), kTableMarker.data(), kTableMarker.size()) ==
          0) {
        marker = static_cast<size_t>(p - pos);
        break;
      }
    }
  }
  takeLine(f, length, marker);
  return true;
}

// Frames whole blocks of 64 bytes by their masks, from the block that
// holds f.pos on, for as long as no line in them can matter: a block in
// which every line end is a carriage return and no line starts with a
// hyphen, holds "(T", is empty while a table may be open or polls only
// counts its carriage returns. At a block that may matter, the lines that
// start in it are framed one by one. Returns when a block would reach
// past the bytes, the list's end or `until`; f.pos is then a line start,
// and every line before it is framed.
//
// From block to block only the last two line ends and the returns that
// end the block are carried, so that the next block's work hardly waits
// for this one's. Inlined into one form for each instruction set, as it
// counts bits at every block.
[[gnu::always_inline]] inline void frameBlocksIn(Framer& f) {
  if (f.prevPos < 0 || f.range.lineLimit != UINT32_MAX) return;
  BlockMasks masks[kMaskedBlocks];
  // The lines that start in a block must start before `until`.
  const int64_t reach = std::min(
      {f.available, f.size, std::min(f.range.until, f.size) + kBlockReach - kBlockBytes});
  const int shift = f.pollShift;
  uint32_t line = f.line;
  bool mayBeOpen = f.tableMayBeOpen;  // unchanged by a block that only counts
  // The line ends before the open line and the one before it, as the
  // positions two bytes before their starts.
  int64_t lastEnd = returnBefore(f.pos);
  int64_t beforeEnd = returnBefore(f.prevPos);
  // Blocks lie on a grid from the bytes' start, so that a block framed
  // line by line is followed by the block that holds the next line start.
  int64_t block = f.pos - ((f.pos - f.base) & (kBlockBytes - 1));
  // The line start that the block before hands on (bit 0 or 1), and the
  // byte skipped after its last return; on entry, the open line's start
  // and the bytes before it, framed already.
  uint64_t carriedStart = uint64_t{1} << (f.pos - block);
  uint64_t skipped = carriedStart - 1;
  while (block + kBlockReach <= reach) {
    // As many blocks as lie before the reach, the byte after the last included.
    const size_t count = static_cast<size_t>(std::min<int64_t>(
        (reach - kBlockReach - block) / kBlockBytes + 1, kMaskedBlocks));
    maskBlocks(f.data + (block - f.base), count, masks);
    const int64_t masked = block;
    size_t at = 0;
    while (at < count) {
      const BlockMasks& m = masks[at];
      const uint64_t returns = m.returns & ~skipped;
      const uint64_t starts = carriedStart | (returns << 2);
      const uint64_t hazards = (starts & m.hyphens) | (m.markers & ~skipped) |
                               (mayBeOpen ? starts & returns : 0) |
                               (returns & (returns >> 1));
      // The first return ends the open line within the longest line (a
      // block without one ends no line, and its end must lie within it).
      // A poll comes before a line that starts in another stretch than the
      // line before it; the lines that start here and the one before the
      // first of them all start within kPollReach before the block's end.
      const int64_t firstEnd = block + std::countr_zero(returns);
      const bool quiet = hazards == 0 &&
                         firstEnd - lastEnd <= int64_t{kLongestFramedLine} &&
                         ((block + kBlockBytes - kPollReach) >> shift) ==
                             ((block + kBlockBytes - 1) >> shift);
      if (quiet) [[likely]] {
        // Without branches on how many lines end here: none, one or more
        // are about as common where lines are as long as a block.
        const int ends = std::popcount(returns);
        const uint64_t before = returns & ~(kTopBit >> std::countl_zero(returns | 1));
        const int64_t last = block + 63 - std::countl_zero(returns);
        const int64_t second = block + 63 - std::countl_zero(before);
        beforeEnd = ends >= 2 ? second : ends == 1 ? lastEnd : beforeEnd;
        lastEnd = ends >= 1 ? last : lastEnd;
        line += static_cast<uint32_t>(ends);
        carriedStart = returns >> 62;
        skipped = returns >> 63;
        block += kBlockBytes;
        ++at;
        continue;
      }
      // The lines that start in this block, one by one.
      f.pos = lineAfterReturn(lastEnd);
      f.prevPos = lineAfterReturn(beforeEnd);
      f.line = line;
      const MaskedBlocks made{masks, masked, count};
      FramingEnd end;
      while (f.pos < block + kBlockBytes) {
        if (frameLineByMasks(f, made)) continue;
        if (!frameOneLine(f, &end)) return;  // the caller's step finds the same end
      }
      line = f.line;
      mayBeOpen = f.tableMayBeOpen;
      lastEnd = returnBefore(f.pos);
      beforeEnd = returnBefore(f.prevPos);
      block = f.pos - ((f.pos - f.base) & (kBlockBytes - 1));
      carriedStart = uint64_t{1} << (f.pos - block);
      skipped = carriedStart - 1;
      at = static_cast<size_t>((block - masked) / kBlockBytes);
    }
  }
  f.pos = lineAfterReturn(lastEnd);
  f.prevPos = lineAfterReturn(beforeEnd);
  f.line = line;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Asked of cpuid itself: clang's __builtin_cpu_supports does not know the
// name. LZCNT is bit 5 of ECX in leaf 0x80000001.
bool hasLzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

__attribute__((target("popcnt,lzcnt,bmi"))) void frameBlocksBmi(Framer& f) {
  frameBlocksIn(f);
}
#endif
void frameBlocksPlain(Framer& f) { frameBlocksIn(f); }

void frameBlocks(Framer& f) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool bmi =
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && hasLzcnt();
  if (bmi) return frameBlocksBmi(f);
#endif
  frameBlocksPlain(f);
}

}  // namespace

void frameLines(const ListBytes& bytes, const FramingRange& range, FramedLines* out) {
  out->events.clear();
  Framer f{bytes.data,
           bytes.base,
           bytes.base + bytes.length,
           bytes.fileSize,
           range,
           std::countr_zero(std::max<uint64_t>(range.pollBytes, 1)),
           out,
           range.from,
           range.prevPos};
  FramingEnd end;
  while (true) {
    if (!frameOneLine(f, &end)) break;
    frameBlocks(f);
  }
  out->lines = f.line;
  out->lastPos = f.prevPos;
  out->nextPos = f.pos;
  out->end = end;
}

int64_t firstSureLineStart(const ListBytes& bytes, int64_t at, int64_t end) {
  const int64_t available = bytes.base + bytes.length;
  end = std::min(end, available);
  for (int64_t pos = at; pos < end;) {
    const char* found = static_cast<const char*>(std::memchr(
        bytes.data + (pos - bytes.base), '\r', static_cast<size_t>(end - pos)));
    if (found == nullptr) return kNoLine;
    int64_t cr = bytes.base + (found - bytes.data);
    // A line that reaches a carriage return ends there unless the return is
    // the byte skipped after another; after a byte that is none, every
    // framing ends a line at it.
    if (cr == 0 || (cr > bytes.base && bytes.data[cr - 1 - bytes.base] != '\r'))
      return lineAfterReturn(cr);
    pos = cr + 1;
  }
  return kNoLine;
}

}  // namespace veldix
