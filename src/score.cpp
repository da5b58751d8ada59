#include "score.hpp"

// Placeholder until the synthesizer lands.
void addVoice(std::span<double>, double, double, double, double, double, int) {}
double hz(int) { return 0; }
std::vector<std::uint8_t> soundtrack() { return std::vector<std::uint8_t>(imageSize); }
