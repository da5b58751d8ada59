// tuscabi-wav OUT: writes the soundtrack's WAV image, as this build's maths computes it, to OUT.
// Exit status 0 when written, 1 when not, 2 without exactly one argument.
#include <cstdio>

#include "score.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<std::uint8_t> wav = piece::soundtrack();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    bool written = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}
