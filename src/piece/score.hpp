// score — the music of Tuscabi, synthesized into a WAV image in memory.
//
//     std::vector<std::uint8_t> wav = soundtrack();   // 6,912,044 bytes
//
// Three stages, each callable on its own:
//
//   addVoice(mix, start, duration, frequency, gain, pan, kind)
//       renders one note and adds it into a mix buffer: interleaved stereo
//       doubles, left sample of frame k at 2k, right at 2k + 1, 24,000 frames
//       a second. It only adds; notes may overlap in any number and order.
//   play(note)
//       the score: 30 bars of 2.4 s from the tables below, 329 notes handed
//       one by one, in a fixed order, to note(start, duration, frequency,
//       gain, pan, kind), the arguments of addVoice after the buffer.
//   master(mix)
//       the bus: cross-channel echo fed back into the mix, tanh saturation,
//       master fade, rounding to 16-bit samples behind a RIFF/WAVE header.
//
// soundtrack() plays the score into a zeroed 72 s mix and returns master(mix),
// with the samples of addVoice and master, but without ever holding that mix:
// it works in blocks of 0.45 s, the echo's delay, adding into each block every
// note that sounds in it (in the score's order, so every sample's sum has the
// same terms in the same order) and mastering the block at once. What the
// notes of one kind and duration share (the pad's arch, the pluck's and the
// bass's decays, the whole kick) is computed once, and the sines of a stretch
// of frames go through maths.hpp together. The score repeats itself, so a
// note may take its values from the last note of the same kind, length and
// frequency, kept for it in the part of the image that the bus has not
// written yet and in an arena of 6 MB. It holds the image, two blocks, the
// shared envelopes and the arena: about 15 MB. The image is the
// same, byte for byte, on every call and every platform (its maths comes from
// maths.hpp).
//
// Where each part lives (score/, inside the piece library):
//
//   score/voice       a note's place, the shapes notes share, a note's values a stretch at a time
//   score/reuse       the planner: which notes keep or take values, and where they lie
//   score/bus         the echo, saturation, fade and rounding of a block; master()
//   score/wav_image   the image's header
//   score/soundtrack  the block mixing: soundtrack()
//
// Instruments. t = i / 24000 is the time since the note's first frame,
// u = 6.283185307179586 * frequency * t, and every value starts at 0 at t = 0:
//
//   pluck  min(1, t/0.013) * ((sin(u) e^-2.6t + 0.43 sin(2.01u) e^-5.1t) + 0.17 sin(4.09u) e^-8t)
//          stops dead at the end of its duration
//   bass   (min(1, t/0.06) * min(1, (duration - t)/0.17)) * e^-0.65t * (sin(u) + 0.22 sin(2u))
//   pad    ((0.64 sin(u) + 0.24 sin(1.003u)) + 0.1 sin(3u)) * sin(t pi / duration)^1.2
//   kick   min(1, t/0.004) e^-12t * sin(2 pi (1.6 (1 - e^-32t) + 48t)): 99.2 Hz falling
//          towards 48 Hz whatever the frequency
//
// A note's first frame is start * 24000 and its length duration * 24000
// frames, both truncated toward zero, so a start just below a round value
// lands a frame early. Pan is -1 (left) to +1 (right) under a constant-power
// law: left gain sqrt((1 - pan) * 0.5) * gain, right sqrt((1 + pan) * 0.5) * gain.
// A note is cut where the buffer ends; one that starts before the buffer
// (negative start) is cut there in the same way, its remaining frames keeping
// their time inside the note. An unknown kind, a duration of 0 or less, or a
// start at or past the end adds nothing.
//
// Master bus, for each frame i in order, t = i / 24000:
//
//   g      = fadeWindow(t, 0, 1, 68.3, 72 - 68.3)     fade in 1 s, out over the last 3.7 s
//            (piece.hpp, the same windows as the picture's)
//   echo   from frame 10,800 (0.45 s) on, each channel adds 0.24 times the
//          other channel 10,800 frames earlier, read after that frame's own
//          echo, so it bounces left-right losing 0.24 a bounce
//   sample round(30000 * (tanh(mix * 1.9) * g)), halves away from zero; it
//          always fits 16 bits, and a NaN in the mix (a pan beyond +-1 makes
//          one) gives 0
//
// The image is a 44-byte header (PCM, 2 channels, 24,000 Hz, 16 bits) and
// the samples, little-endian, left then right. The bus sizes the image from
// the mix it is given: 44 + 4 bytes a frame, 6,912,044 for the 72 s mix.
//
// All arithmetic is in doubles, in the order written. Build with
// -ffp-contract=off: a fused multiply-add in (offset * 0.6) + T moves a note
// by a frame.
#pragma once

#include "maths.hpp"
#include "piece.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace piece {

inline constexpr int rate = 24000;                       // frames a second
inline constexpr std::size_t mixLength = 3'456'000;      // doubles: 72 s of stereo
inline constexpr std::size_t wavHeaderSize = 44;         // bytes of the WAV image before its samples
inline constexpr std::size_t imageSize = 6'912'044;      // bytes of the WAV image
static_assert(imageSize == wavHeaderSize + mixLength * 2);

enum kind { pluck = 0, bass = 1, pad = 2, kick = 3 };

// Adds one note into an interleaved stereo mix buffer.
void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind);

// Frequency of a note number, 69 being 440 Hz, 12 steps an octave.
double hz(int note);

// The score. Bar b starts at T = (b * 4) * 0.6 s; its root and chord are
// roots[b % 8] and chords[b % 8], chord tones as semitones above the root.
inline constexpr int bars = 30;
inline constexpr int roots[8] = {38, 34, 41, 36, 38, 34, 31, 33};
inline constexpr int chords[8][4] = {{0, 7, 14, 15}, {0, 7, 12, 16}, {0, 7, 14, 16}, {0, 7, 12, 17},
                                     {0, 7, 12, 15}, {0, 7, 14, 16}, {0, 7, 12, 15}, {0, 7, 12, 14}};
// Arpeggio: chord-tone indices, and each step's offset from the bar's start in beats of 0.6 s.
inline constexpr int pattern[6] = {2, 1, 3, 0, 1, 2};
inline constexpr double offsets[6] = {0, 0.75, 1.5, 2.5, 3, 3.5};
// Pads sound the first three chord tones, each at its own place.
inline constexpr double padPans[3] = {-0.48, 0.39, 0.12};

// Hands every note of the piece to note(start, duration, frequency, gain,
// pan, kind), bar after bar, in this order within bar b:
//
//   pads      j = 0..2   (j * 0.045) + T   3.5 s  hz(root + 12 + chord[j])  0.047  padPans[j]
//   bass                 T                 1.9 s  hz(root)                  0.2    0
//   kicks     bars 4-25  T                 0.48 s                           0.22   0
//                        1.5 + T           0.44 s                           0.13   0
//   fifth     bars 9-25  1.8 + T           0.53 s hz(root + 7)              0.14   0.08  (bass)
//   plucks    s = 0..5   (offsets[s] * 0.6) + T  1.6 s  hz(root + 24 + chord[p])
//                                                  0.19 - (s * 0.014)  0.58 * sin(b + s)
//
// where p = pattern[(b / 4 + s) % 6], so the arpeggio turns by one every four
// bars; the last step of every fourth bar (b % 4 == 3) leaps an octave higher;
// and bars without drums play only steps 0 and 3.
template <class Note>
void play(Note&& note) {
    for (int b = 0; b < bars; ++b) {
        const double T = (b * 4.0) * 0.6;
        const int root = roots[b % 8];
        const int* chord = chords[b % 8];
        const bool drums = b >= 4 && b <= 25;
        for (int j = 0; j < 3; ++j)
            note((j * 0.045) + T, 3.5, hz(root + 12 + chord[j]), 0.047, padPans[j], pad);
        note(T, 1.9, hz(root), 0.2, 0.0, bass);
        if (drums) {
            note(T, 0.48, 0.0, 0.22, 0.0, kick);
            note(1.5 + T, 0.44, 0.0, 0.13, 0.0, kick);
        }
        if (drums && b > 8) note(1.8 + T, 0.53, hz(root + 7), 0.14, 0.08, bass);
        for (int s = 0; s < 6; ++s) {
            if (!drums && s % 3 != 0) continue;
            const int p = pattern[(b / 4 + s) % 6];
            const int octave = b % 4 == 3 && s == 5 ? 36 : 24;
            note((offsets[s] * 0.6) + T, 1.6, hz(root + octave + chord[p]), 0.19 - (s * 0.014),
                 0.58 * maths::sin(double(b + s)), pluck);
        }
    }
}

// A WAV image of `frames` stereo frames: the header written, every sample 0.
std::vector<std::uint8_t> wavImage(std::size_t frames);

// The master bus: adds the echo into mix in place and returns the WAV image
// of its frames (mix.size() / 2 of them).
std::vector<std::uint8_t> master(std::span<double> mix);

// The finished WAV image of the whole piece.
std::vector<std::uint8_t> soundtrack();

}  // namespace piece
