// Inside the AVX2 files only (ridge_avx2.cpp, stroke_avx2.cpp): their shared
// blend, with internal linkage so that no copy compiled for AVX2 can stand in
// for code the other files run.
#pragma once

#include <immintrin.h>

namespace piece {
namespace {

// Four pixels, one per lane, blended toward one colour channel by channel:
// (c - old) * w + old, truncated, as scene.cpp's paintPair() does it per pixel.
// Tamed weights and colours keep each result within 0-255; the fourth bytes
// pass through as they are.
inline __m128i blendFour(__m128i pixels, __m256d blue, __m256d green, __m256d red, __m256d w) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift, __m256d value) {
        __m256d old = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(pixels, shift), byte));
        __m128i blended = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(value, old), w), old));
        return _mm_slli_epi32(blended, shift);
    };
    __m128i fourth = _mm_and_si128(pixels, _mm_set1_epi32(int(0xFF000000u)));
    return _mm_or_si128(_mm_or_si128(channel(0, blue), channel(8, green)), _mm_or_si128(channel(16, red), fourth));
}

}  // namespace
}  // namespace piece
