#include "player.hpp"

namespace player {

letterbox letterboxFor(std::uint32_t screenWidth, std::uint32_t screenHeight) {
    const double sx = screenWidth / double(piece::width);
    const double sy = screenHeight / double(piece::height);
    const double scale = sx > sy ? sy : sx;
    // scale <= w/width and <= h/height, so the products fit the screen and an unsigned.
    const auto width = static_cast<std::uint32_t>(piece::width * scale);
    const auto height = static_cast<std::uint32_t>(piece::height * scale);
    return {scale, width, height, (screenWidth - width) >> 1, (screenHeight - height) >> 1};
}

double seconds(std::int64_t elapsed) {
    return static_cast<double>(elapsed / 1'000'000'000) + static_cast<double>(elapsed % 1'000'000'000) / 1e9;
}

}  // namespace player
