// pcm-match PLAYED.wav IMAGE.wav [TOLERANCE]
//
// Whether the 16-bit stereo sound a player wrote out (PLAYED) is the sound of a WAV image (IMAGE):
// every frame of the image, in order, with nothing else between them but silent frames that the
// player inserted when it ran dry. Samples may differ from the image's by at most TOLERANCE (0).
// Prints what it found; exit status 0 when they match, 1 when not, 2 for bad arguments or files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The 16-bit samples of a file's "data" chunk, up to the end of the file.
bool samples(const char* path, std::vector<std::int16_t>& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            out.resize((bytes.size() - at - 8) / 4 * 2);
            std::memcpy(out.data(), &bytes[at + 8], out.size() * 2);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int16_t> played, image;
    if (argc < 3 || argc > 4 || !samples(argv[1], played) || !samples(argv[2], image)) {
        std::fprintf(stderr, "usage: pcm-match PLAYED.wav IMAGE.wav [TOLERANCE]\n");
        return 2;
    }
    const int tolerance = argc == 4 ? std::atoi(argv[3]) : 0;
    std::size_t i = 0, j = 0, inserted = 0, differing = 0;
    int worst = 0;
    auto silent = [&](std::size_t k) { return played[k] == 0 && played[k + 1] == 0; };
    while (i < image.size() && j < played.size()) {
        if (played[j] == image[i] && played[j + 1] == image[i + 1]) {
            i += 2, j += 2;
        } else if (silent(j)) {
            ++inserted, j += 2;
        } else {
            for (int c = 0; c < 2; ++c) {
                int d = std::abs(played[j + c] - image[i + c]);
                differing += d != 0;
                worst = std::max(worst, d);
            }
            i += 2, j += 2;
        }
    }
    while (j < played.size() && silent(j)) ++inserted, j += 2;
    std::printf("%zu of %zu frames played, %zu silent frames inserted, %zu samples differ (at most by %d), "
                "%zu frames left over\n",
                i / 2, image.size() / 2, inserted, differing, worst, (played.size() - j) / 2);
    return i == image.size() && j == played.size() && worst <= tolerance ? 0 : 1;
}
