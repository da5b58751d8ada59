// soundtrack — the sound side every host shares: the samples of the WAV
// image, and what a host says when it finds no audio output.
//
//     std::vector<std::uint8_t> wav = piece::soundtrack();
//     std::span<const std::uint8_t> s = player::samplesOf(wav);   // S16LE stereo at piece::rate
//
// The image is the piece's own (score.hpp): a fixed 44-byte header, then
// the samples, so nothing is parsed. A host that hands the whole image to
// its system (PlaySoundW) needs no samplesOf.
//
// The advice on a missing output is one sentence that each host ends its
// own way: a host that can play without sound says how.
//
//     noAudioAdvice(".")                                    // Windows
//     noAudioAdvice(", or launch it with --mute to ...")   // SDL
#pragma once

#include "piece.hpp"
#include "score.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

static_assert(piece::imageSize - piece::wavHeaderSize ==
                  std::size_t{piece::rate} * static_cast<std::size_t>(piece::length) * 4,
              "16-bit stereo samples for the whole piece after the header");

inline std::span<const std::uint8_t> samplesOf(std::span<const std::uint8_t> image) {
    return image.subspan(piece::wavHeaderSize);
}

inline constexpr char noAudioStem[] = "Enable an audio output device and launch Tuscabi again";

// Zero-terminated text, built while compiling: the exe has no heap to spare for it.
template <std::size_t N>
struct fixedText {
    char text[N];
    constexpr const char* c_str() const { return text; }
};

template <std::size_t N>
constexpr fixedText<sizeof noAudioStem + N - 1> noAudioAdvice(const char (&ending)[N]) {
    fixedText<sizeof noAudioStem + N - 1> advice{};
    std::size_t at = 0;
    for (std::size_t k = 0; k + 1 < sizeof noAudioStem; ++k) advice.text[at++] = noAudioStem[k];
    for (std::size_t k = 0; k < N; ++k) advice.text[at++] = ending[k];
    return advice;
}

}  // namespace player
