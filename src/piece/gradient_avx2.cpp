// The AVX2 form of the sea's gradient (gradient.hpp): eight pixels a store.
#include "gradient.hpp"

#include <immintrin.h>

namespace piece::gradient {

void fillAvx2(std::uint8_t* bytes, const std::uint32_t* rowColours) {
    constexpr int rowBytes = 960 * 4, height = 540;
    const __m256i fourth = _mm256_set1_epi32(int(0xFF000000u));
    for (int y = 0; y < height; y++) {
        const __m256i colour = _mm256_set1_epi32(int(rowColours[y]));
        auto* p = reinterpret_cast<__m256i*>(bytes + y * rowBytes);
        // A row is 120 stores, four to a pass.
        for (int x = 0; x < rowBytes / 32; x += 4) {
            for (int u = x; u < x + 4; u++)
                _mm256_storeu_si256(p + u, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p + u), fourth), colour));
        }
    }
}

}  // namespace piece::gradient
