// The AVX2 forms of a ridge's rows and points (ridge.hpp): four columns a
// group, the same operations per lane as scene.cpp's rowAt(), point() and
// paintPair().
#include "ridge.hpp"

#include "blend_avx2.hpp"

#include <immintrin.h>

namespace piece::ridges {

namespace {

constexpr int rowBytes = 960 * 4;
constexpr double lastTop = 539;  // a point's upper pixel row must stay below this for both to be inside

}  // namespace

void pointsAvx2(const run& r, int lo, int hi) {
    const __m256d blue = _mm256_set1_pd(r.blue), green = _mm256_set1_pd(r.green), red = _mm256_set1_pd(r.red);
    const __m256d weight = _mm256_set1_pd(r.weight), one = _mm256_set1_pd(1), zero = _mm256_setzero_pd();
    int k = lo;
    for (; k + 3 <= hi; k += 4) {
        __m256d row = _mm256_loadu_pd(r.rows + k), horizon = _mm256_loadu_pd(r.horizon + k);
        __m256d hidden = _mm256_cmp_pd(row, _mm256_add_pd(horizon, _mm256_set1_pd(0.75)), _CMP_GT_OQ);
        __m256d inside = _mm256_and_pd(_mm256_cmp_pd(row, zero, _CMP_GE_OQ),
                                       _mm256_cmp_pd(row, _mm256_set1_pd(lastTop), _CMP_LT_OQ));
        __m256d number = _mm256_cmp_pd(row, row, _CMP_ORD_Q);
        // A visible point not wholly inside: the plain form takes the group.
        if (_mm256_movemask_pd(_mm256_andnot_pd(_mm256_or_pd(hidden, inside), number))) {
            for (int c = k; c < k + 4; c++) r.plain(r.ridge, c);
            continue;
        }
        // horizon = row < horizon ? row : horizon, where the point is not hidden.
        _mm256_storeu_pd(r.horizon + k, _mm256_blendv_pd(_mm256_min_pd(row, horizon), horizon, hidden));

        // Drawn lanes: visible and inside. The others blend with weight 0 on the
        // rows of the first drawn lane, inside the frame, which leaves their
        // pixels as they are.
        __m256d drawn = _mm256_andnot_pd(hidden, inside);
        int drawnLanes = _mm256_movemask_pd(drawn);
        if (drawnLanes == 0) continue;
        __m256d at = row;
        if (drawnLanes != 15)
            at = _mm256_blendv_pd(_mm256_set1_pd(r.rows[k + __builtin_ctz(unsigned(drawnLanes))]), row, drawn);
        __m128i r0 = _mm256_cvttpd_epi32(at);
        __m256d phi = _mm256_sub_pd(at, _mm256_cvtepi32_pd(r0));
        __m256d upper = _mm256_and_pd(_mm256_mul_pd(_mm256_sub_pd(one, phi), weight), drawn);
        __m256d lower = _mm256_and_pd(_mm256_mul_pd(phi, weight), drawn);

        // Each lane's two pixels word by word, whether or not the four share a row: which they do
        // changes from group to group, and a jump on it is mispredicted more often than it saves.
        alignas(16) int rows[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), r0);
        std::uint8_t* p[4];
        for (int c = 0; c < 4; c++) p[c] = r.bytes + rows[c] * rowBytes + (k + c) * 4;
        auto gather = [&](int offset) {
            int word[4];
            for (int c = 0; c < 4; c++) __builtin_memcpy(&word[c], p[c] + offset, 4);
            return _mm_setr_epi32(word[0], word[1], word[2], word[3]);
        };
        auto scatter = [&](int offset, __m128i pixels) {
            alignas(16) int word[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(word), pixels);
            for (int c = 0; c < 4; c++) __builtin_memcpy(p[c] + offset, &word[c], 4);
        };
        __m128i top = gather(0), bottom = gather(rowBytes);
        scatter(0, blendFour(top, blue, green, red, upper));
        scatter(rowBytes, blendFour(bottom, blue, green, red, lower));
    }
    for (; k <= hi; k++) r.plain(r.ridge, k);
}

void rowsAvx2(const span* spans, int count, double* rows) {
    // f = (k - xa) / (xb - xa), then ya + (yb - ya) * f.
    for (const span* s = spans; s < spans + count; s++) {
        const __m256d from = _mm256_set1_pd(s->xa), top = _mm256_set1_pd(s->ya), across = _mm256_set1_pd(s->xb - s->xa),
                      down = _mm256_set1_pd(s->yb - s->ya);
        for (int k = s->first; k <= s->last; k += 4) {
            __m256d column = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)));
            __m256d f = _mm256_div_pd(_mm256_sub_pd(column, from), across);
            _mm256_storeu_pd(rows + k, _mm256_add_pd(top, _mm256_mul_pd(down, f)));
        }
    }
}

}  // namespace piece::ridges
