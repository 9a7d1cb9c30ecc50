/*
 * Compares 64-byte blocks with the sought characters and packs the results into one bit a byte, in
 * a portable form and up to three vector forms that must give identical masks. The form is picked
 * by what the build allows and the processor reports; maskBlocks keeps that pick, while maskers
 * lists each usable form.
 */
#include "scan/line_ends.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The wider forms are compiled through target attributes on single functions, so the build itself
// need not require AVX. Call them only after the matching processor check: elsewhere they are
// illegal instructions.
#define VELDIX_MASK_WIDE 1
#endif

namespace veldix {
namespace {

constexpr size_t kBlock = 64;

// Eight bytes at a time: 0x80 in each byte that is `c`, gathered into
// eight bits by one multiplication (the partial products never overlap).
uint64_t portableMask(const char* block, char c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word;
    std::memcpy(&word, block + 8 * i, 8);
    // Bit 0 must stand for the first byte in memory, so that byte has to be the lowest of the
    // word.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    uint64_t x = word ^ pattern;
    // A matching byte is 0 in x. Adding 0x7F sets the top bit of a byte whose low seven bits are
    // not all 0, and at most gives 0xFE, so no carry reaches the next byte.
    uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7);
    // A match in byte 2 is bit 23; the factor's bit 35 moves it to bit 58, and the shift leaves
    // bit 2.
    mask |= ((high * 0x0002040810204081ull) >> 56) << (8 * i);
  }
  return mask;
}

void masksPortable(const char* bytes, size_t count, BlockMasks* out) {
  for (size_t i = 0; i < count; ++i, bytes += kBlock) {
    out[i].returns = portableMask(bytes, '\r');
    out[i].hyphens = portableMask(bytes, '-');
    // Loading one byte further on puts the "T" on the bit of its "(", so a pair split between
    // bytes 63 and 64 still counts.
    out[i].markers = portableMask(bytes, '(') & portableMask(bytes + 1, 'T');
  }
}

#if defined(__SSE2__)
uint64_t sse2Mask(const char* block, __m128i c) {
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))}
            << (16 * i);
  }
  return mask;
}

void masksSse2(const char* bytes, size_t count, BlockMasks* out) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i hyphen = _mm_set1_epi8('-');
  const __m128i paren = _mm_set1_epi8('(');
  const __m128i t = _mm_set1_epi8('T');
  for (size_t i = 0; i < count; ++i, bytes += kBlock) {
    out[i].returns = sse2Mask(bytes, cr);
    out[i].hyphens = sse2Mask(bytes, hyphen);
    out[i].markers = sse2Mask(bytes, paren) & sse2Mask(bytes + 1, t);
  }
}
#endif

#if defined(VELDIX_MASK_WIDE)
__attribute__((target("avx2"))) inline uint64_t avx2Mask(const char* block, __m256i c) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  // With a match in byte 31 the movemask is a negative int; without the cast to 32 unsigned bits
  // its sign would fill the upper half.
  return uint64_t{
             static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, c)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, c)))}
             << 32;
}

__attribute__((target("avx2"))) void masksAvx2(const char* bytes, size_t count,
                                               BlockMasks* out) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i hyphen = _mm256_set1_epi8('-');
  const __m256i paren = _mm256_set1_epi8('(');
  const __m256i t = _mm256_set1_epi8('T');
  for (size_t i = 0; i < count; ++i, bytes += kBlock) {
    out[i].returns = avx2Mask(bytes, cr);
    out[i].hyphens = avx2Mask(bytes, hyphen);
    out[i].markers = avx2Mask(bytes, paren) & avx2Mask(bytes + 1, t);
  }
}

// One comparison a mask: the whole block is one register.
__attribute__((target("avx512f,avx512bw"))) void masksAvx512(const char* bytes,
                                                             size_t count,
                                                             BlockMasks* out) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i hyphen = _mm512_set1_epi8('-');
  const __m512i paren = _mm512_set1_epi8('(');
  const __m512i t = _mm512_set1_epi8('T');
  for (size_t i = 0; i < count; ++i, bytes += kBlock) {
    __m512i v = _mm512_loadu_si512(bytes);
    __m512i next = _mm512_loadu_si512(bytes + 1);
    out[i].returns = _mm512_cmpeq_epi8_mask(v, cr);
    out[i].hyphens = _mm512_cmpeq_epi8_mask(v, hyphen);
    out[i].markers = _mm512_cmpeq_epi8_mask(v, paren) & _mm512_cmpeq_epi8_mask(next, t);
  }
}

bool runsAvx2() {
  static const bool runs = __builtin_cpu_supports("avx2");
  return runs;
}
bool runsAvx512() {
  // Comparing bytes in 512-bit registers needs AVX512BW on top of AVX512F.
  static const bool runs =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return runs;
}
#endif

Masker widest() {
#if defined(VELDIX_MASK_WIDE)
  if (runsAvx512()) return masksAvx512;
  if (runsAvx2()) return masksAvx2;
#endif
#if defined(__SSE2__)
  return masksSse2;
#else
  return masksPortable;
#endif
}

}  // namespace

void maskBlocks(const char* bytes, size_t count, BlockMasks* out) {
  // Chosen once, on the first call; the language makes this initialization safe between threads.
  static const Masker masker = widest();
  masker(bytes, count, out);
}

// Widest first, as in widest(), so the first entry is the form maskBlocks uses.
std::vector<Masker> maskers() {
  std::vector<Masker> all;
#if defined(VELDIX_MASK_WIDE)
  if (runsAvx512()) all.push_back(masksAvx512);
  if (runsAvx2()) all.push_back(masksAvx2);
#endif
#if defined(__SSE2__)
  all.push_back(masksSse2);
#endif
  all.push_back(masksPortable);
  return all;
}

}  // namespace veldix
