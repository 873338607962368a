#pragma once

// Forward search for a byte string in a window of several MiB. The readers
// scan whatever a file holds, so the search must stay fast on any content:
// library searches that step by the needle's first byte slow to one call
// per byte on runs of that byte (0xFF runs are common in image data). Here
// 64 starts at a time are filtered by the needle's first and last byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirval {

// Calls on_match(position) for each occurrence of needle starting at or
// after `from`, in increasing order, until it returns true; returns that
// position, or npos when none was accepted. Occurrences may overlap.
template <typename OnMatch>
std::size_t for_each_occurrence(std::string_view haystack, std::string_view needle,
                                std::size_t from, OnMatch&& on_match) {
  const std::size_t n = haystack.size();
  const std::size_t m = needle.size();
  if (m == 0 || n < m || from > n - m) return std::string_view::npos;
  const char* data = haystack.data();
  const char first = needle[0];
  const char last = needle[m - 1];
  const std::size_t last_start = n - m;
  auto matches_at = [&](std::size_t p) {
    return m <= 2 || std::memcmp(data + p + 1, needle.data() + 1, m - 2) == 0;
  };
  std::size_t p = from;
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  auto block_mask = [&](std::size_t at) -> std::uint64_t {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + m - 1));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
  };
  // 64 starts p .. p + 63 at a time; the last load ends at p + 63 + m - 1 <= n - 1.
  while (p <= last_start && last_start - p >= 63) {
    std::uint64_t mask = block_mask(p) | block_mask(p + 16) << 16 | block_mask(p + 32) << 32 |
                         block_mask(p + 48) << 48;
    while (mask != 0) {
      const std::size_t q = p + static_cast<std::size_t>(std::countr_zero(mask));
      if (matches_at(q) && on_match(q)) return q;
      mask &= mask - 1;
    }
    p += 64;
  }
#endif
  for (; p <= last_start; ++p) {
    if (data[p] == first && data[p + m - 1] == last && matches_at(p) && on_match(p)) return p;
  }
  return std::string_view::npos;
}

inline std::size_t find_bytes(std::string_view haystack, std::string_view needle,
                              std::size_t from = 0) {
  return for_each_occurrence(haystack, needle, from, [](std::size_t) { return true; });
}

}  // namespace mirval
