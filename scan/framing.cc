#include "scan/framing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "scan/line_ends.h"

namespace veldix {
namespace {

// Line ends and markers are listed this many bytes at a time, a stretch
// whose lists stay in the first-level cache.
constexpr size_t kListedBytes = 4096;

}  // namespace

void frameLines(const ListBytes& bytes, const FramingRange& range, FramedLines* out) {
  out->events.clear();
  const char* const data = bytes.data;
  const int64_t base = bytes.base;
  const int64_t available = bytes.base + bytes.length;
  const int64_t size = bytes.fileSize;
  const int64_t until = range.until;
  const uint32_t lineLimit = range.lineLimit;
  const int pollShift = std::countr_zero(std::max<uint64_t>(range.pollBytes, 1));

  uint32_t ends[kListedBytes + kListSlack];
  uint32_t markers[kListedBytes];
  size_t endCount = 0;
  size_t nextEnd = 0;
  size_t markerCount = 0;
  size_t nextMarker = 0;
  int64_t listedTo = 0;  // everything from the last listing's start to here is listed

  int64_t pos = range.from;
  int64_t prevPos = range.prevPos;
  uint32_t line = 0;
  // An empty line changes nothing unless a table may be open: after a
  // separator or another empty line none is, until the next marker.
  bool tableMayBeOpen = true;
  FramingEnd end;
  while (true) {
    if (pos >= until) {
      end = FramingEnd::kUntil;
      break;
    }
    if (pos >= size) {
      end = FramingEnd::kEndOfList;
      break;
    }
    if (line == lineLimit) {
      end = FramingEnd::kLineLimit;
      break;
    }
    const int64_t got = std::min<int64_t>(kWindowBytes, size - pos);
    if (pos + got > available) {
      end = FramingEnd::kNeedsBytes;
      break;
    }
    if (pos + got > listedTo) {
      size_t from = static_cast<size_t>(pos - base);
      size_t to =
          static_cast<size_t>(std::min<int64_t>(available, pos + kListedBytes) - base);
      Listed listed = listLineEnds(data, from, to, static_cast<size_t>(available - base),
                                   ends, markers);
      endCount = listed.lineEnds;
      markerCount = listed.markers;
      nextEnd = 0;
      nextMarker = 0;
      listedTo = base + static_cast<int64_t>(to);
    }
    const size_t at = static_cast<size_t>(pos - base);
    // A carriage return before `at` is the byte skipped after the last one.
    while (nextEnd < endCount && ends[nextEnd] < at) ++nextEnd;
    // A short read at the end of the list has its last byte taken as the
    // terminator: a last line without a line end loses its last character.
    const size_t searched =
        static_cast<size_t>(got < static_cast<int64_t>(kWindowBytes) ? got - 1 : got);
    size_t length;
    if (nextEnd < endCount && ends[nextEnd] - at < searched) {
      length = ends[nextEnd] - at;
      ++nextEnd;
    } else if (got < static_cast<int64_t>(kWindowBytes)) {
      length = searched;
    } else {
      end = FramingEnd::kTooLong;
      break;
    }

    if (prevPos != kUnknownPos && (pos >> pollShift) != (prevPos >> pollShift)) {
      out->events.push_back(LineEvent{LineKind::kPoll, 0, 0, line, pos, prevPos});
    }
    if (length == 0) {
      if (tableMayBeOpen)
        out->events.push_back(LineEvent{LineKind::kEmpty, 0, 0, line, pos, prevPos});
      tableMayBeOpen = false;
    } else if (isSeparatorLine(std::string_view(data + at, length))) {
      out->events.push_back(LineEvent{LineKind::kSeparator, static_cast<uint8_t>(length),
                                      0, line, pos, prevPos});
      tableMayBeOpen = false;
    } else {
      while (nextMarker < markerCount && markers[nextMarker] < at) ++nextMarker;
      if (nextMarker < markerCount &&
          markers[nextMarker] + kTableMarker.size() <= at + length) {
        out->events.push_back(LineEvent{LineKind::kMarker, static_cast<uint8_t>(length),
                                        static_cast<uint8_t>(markers[nextMarker] - at),
                                        line, pos, prevPos});
        tableMayBeOpen = true;
      }
    }
    prevPos = pos;
    // The byte after the carriage return is skipped whatever it is.
    pos += static_cast<int64_t>(length) + 2;
    ++line;
  }
  out->lines = line;
  out->lastPos = prevPos;
  out->nextPos = pos;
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
      return cr + 2;
    pos = cr + 1;
  }
  return kNoLine;
}

}  // namespace veldix
