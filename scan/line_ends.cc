#include "scan/line_ends.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELDIX_LIST_AVX2 1
#endif

namespace veldix {
namespace {

// The top bit keeps the count of trailing zeros defined for no bits left.
constexpr uint64_t kTopBit = uint64_t{1} << 63;

// Nine blocks of 64 bytes in ten end no line or one, and nearly all the
// rest two: two entries are written without a branch on how many there
// are, each counted only if it was one, and a loop takes the rest.
inline size_t listEnds(uint64_t bits, size_t from, uint32_t* ends, size_t count) {
  for (int k = 0; k < 2; ++k) {
    ends[count] = static_cast<uint32_t>(
        from + static_cast<size_t>(__builtin_ctzll(bits | kTopBit)));
    count += bits != 0;
    bits &= bits - 1;
  }
  for (; bits != 0; bits &= bits - 1) {
    ends[count++] =
        static_cast<uint32_t>(from + static_cast<size_t>(__builtin_ctzll(bits)));
  }
  return count;
}

// A '(' is rare: each one is looked at in place.
inline size_t listMarkers(const char* buffer, uint64_t parens, size_t from, size_t length,
                          uint32_t* markers, size_t count) {
  for (; parens != 0; parens &= parens - 1) {
    size_t at = from + static_cast<size_t>(__builtin_ctzll(parens));
    if (length - at >= kTableMarker.size() &&
        std::memcmp(buffer + at, kTableMarker.data(), kTableMarker.size()) == 0) {
      markers[count++] = static_cast<uint32_t>(at);
    }
  }
  return count;
}

Listed listTail(const char* buffer, size_t from, size_t to, size_t length, uint32_t* ends,
                uint32_t* markers, Listed listed) {
  for (; from < to; ++from) {
    if (buffer[from] == '\r') ends[listed.lineEnds++] = static_cast<uint32_t>(from);
    if (buffer[from] == '(') {
      listed.markers = listMarkers(buffer, 1, from, length, markers, listed.markers);
    }
  }
  return listed;
}

// Eight bytes at a time: 0x80 in each byte that is `c`, gathered into
// eight bits by one multiplication (the partial products never overlap).
uint64_t portableMask(const char* block, char c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word;
    std::memcpy(&word, block + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    uint64_t x = word ^ pattern;
    uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7);
    mask |= ((high * 0x0002040810204081ull) >> 56) << (8 * i);
  }
  return mask;
}

Listed listPortable(const char* buffer, size_t from, size_t to, size_t length,
                    uint32_t* ends, uint32_t* markers) {
  Listed listed{0, 0};
  for (; from + 64 <= to; from += 64) {
    listed.lineEnds =
        listEnds(portableMask(buffer + from, '\r'), from, ends, listed.lineEnds);
    uint64_t parens = portableMask(buffer + from, '(');
    if (parens != 0) {
      listed.markers = listMarkers(buffer, parens, from, length, markers, listed.markers);
    }
  }
  return listTail(buffer, from, to, length, ends, markers, listed);
}

#if defined(__SSE2__)
Listed listSse2(const char* buffer, size_t from, size_t to, size_t length, uint32_t* ends,
                uint32_t* markers) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i paren = _mm_set1_epi8('(');
  Listed listed{0, 0};
  for (; from + 64 <= to; from += 64) {
    uint64_t crs = 0;
    uint64_t parens = 0;
    for (int i = 0; i < 4; ++i) {
      __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + from + 16 * i));
      crs |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))}
             << (16 * i);
      parens |=
          uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, paren)))}
          << (16 * i);
    }
    listed.lineEnds = listEnds(crs, from, ends, listed.lineEnds);
    if (parens != 0) {
      listed.markers = listMarkers(buffer, parens, from, length, markers, listed.markers);
    }
  }
  return listTail(buffer, from, to, length, ends, markers, listed);
}
#endif

#if defined(VELDIX_LIST_AVX2)
__attribute__((target("avx2"))) inline uint64_t maskAvx2(__m256i low, __m256i high,
                                                         __m256i c) {
  return uint64_t{
             static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, c)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, c)))}
             << 32;
}

// Half the instructions of the SSE2 form for the masks, and tzcnt, blsr
// and popcnt for the entries: the listing is a large share of the scan's
// time.
__attribute__((target("avx2,bmi,popcnt"))) Listed listAvx2(const char* buffer,
                                                           size_t from, size_t to,
                                                           size_t length, uint32_t* ends,
                                                           uint32_t* markers) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i paren = _mm256_set1_epi8('(');
  Listed listed{0, 0};
  for (; from + 64 <= to; from += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + from));
    __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + from + 32));
    uint64_t crs = maskAvx2(low, high, cr);
    size_t found = static_cast<size_t>(_mm_popcnt_u64(crs));
    uint32_t* out = ends + listed.lineEnds;
    for (int k = 0; k < 2; ++k) {  // as listEnds does
      out[k] = static_cast<uint32_t>(from + _tzcnt_u64(crs));
      crs = _blsr_u64(crs);
    }
    for (size_t k = 2; k < found; ++k) {
      out[k] = static_cast<uint32_t>(from + _tzcnt_u64(crs));
      crs = _blsr_u64(crs);
    }
    listed.lineEnds += found;
    __m256i anyParen =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, paren), _mm256_cmpeq_epi8(high, paren));
    if (!_mm256_testz_si256(anyParen, anyParen)) {
      listed.markers = listMarkers(buffer, maskAvx2(low, high, paren), from, length,
                                   markers, listed.markers);
    }
  }
  return listTail(buffer, from, to, length, ends, markers, listed);
}

bool runsAvx2() {
  static const bool runs = __builtin_cpu_supports("avx2") &&
                           __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("popcnt");
  return runs;
}
#endif

}  // namespace

Listed listLineEnds(const char* buffer, size_t from, size_t to, size_t length,
                    uint32_t* ends, uint32_t* markers) {
#if defined(VELDIX_LIST_AVX2)
  if (runsAvx2()) return listAvx2(buffer, from, to, length, ends, markers);
#endif
#if defined(__SSE2__)
  return listSse2(buffer, from, to, length, ends, markers);
#else
  return listPortable(buffer, from, to, length, ends, markers);
#endif
}

std::vector<Lister> listers() {
  std::vector<Lister> all;
#if defined(VELDIX_LIST_AVX2)
  if (runsAvx2()) all.push_back(listAvx2);
#endif
#if defined(__SSE2__)
  all.push_back(listSse2);
#endif
  all.push_back(listPortable);
  return all;
}

}  // namespace veldix
