/*
 * Pins down the synthesizer's output from single notes to the finished image, mostly by exact
 * frame numbers and sample values. Voices are rendered through addVoice into zeroed mixes, the
 * score is recorded by handing play a callback, and the bus gets hand-made mixes through master.
 * The last tests join the stages: play drives addVoice into one mix, master turns it into an
 * image, and soundtrack must give the same bytes. Mixes interleave left and right, so sample k
 * belongs to frame k / 2. master writes its echoes back into the mix it is given, and the echo
 * test reads them there.
 */
#include "score.hpp"
#include "score/soundtrack.hpp"

#include "fnv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace piece;

namespace {

using buffer = std::vector<double>;

// One recorded callback of play, with times in seconds and frequency in Hz. The fields stand in
// the callback's argument order because the tests fill them by position.
struct call {
    double start, duration, frequency, gain, pan;
    int kind;
};

// Replays the score on each call and keeps the calls in the order play makes them; the bar tests
// depend on that order.
std::vector<call> notes() {
    std::vector<call> out;
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        out.push_back({start, duration, frequency, gain, pan, kind});
    });
    return out;
}

// The cast drops the fraction: 2.445 s gives 58,679.99999999999 and so frame 58,679.
long long firstFrame(double start) { return static_cast<long long>(start * rate); }
// Inverse of the equal-tempered scale with 440 Hz as note 69: 220 Hz is one octave down, 69 - 12 =
// 57. The frequency must be above 0, since log2(0) has no finite value to round.
int pitch(double frequency) { return int(std::lround(69 + 12 * std::log2(frequency / 440))); }

// Frames [first, last] holding a nonzero sample in either channel; {-1, -1} if none.
std::array<long long, 2> sounding(const buffer& mix) {
    std::array<long long, 2> range{-1, -1};
    for (std::size_t k = 0; k < mix.size(); ++k)
        if (mix[k] != 0) {
            // Set only while still -1, so the first hit stays, whereas the last frame is
            // overwritten by every later hit.
            if (range[0] < 0) range[0] = static_cast<long long>(k / 2);
            range[1] = static_cast<long long>(k / 2);
        }
    return range;
}

// The mix starts as zeros, so whatever is nonzero afterwards came from this one note. The gain is
// fixed at 0.5; a test that adds the same note again must pass 0.5 too.
buffer voice(std::size_t frames, double start, double duration, double frequency, double pan, int kind) {
    buffer mix(2 * frames);
    addVoice(mix, start, duration, frequency, 0.5, pan, kind);
    return mix;
}

// Reads one 16-bit sample, low byte first, behind the 44-byte header; a frame takes 4 bytes. Bytes
// 0xF1, 0x8F combine to 36,849, which the cast turns into -28,687. There is no bounds check, so
// the frame must lie inside the image.
std::int16_t sample(const std::vector<std::uint8_t>& image, std::size_t frame, int channel) {
    const std::size_t at = 44 + 2 * (2 * frame + std::size_t(channel));
    return static_cast<std::int16_t>(image[at] | image[at + 1] << 8);
}

// --- voices ---

TEST(voice, firstFrameTruncatedAndLengthInFrames) {
    // Every kind is 0 at its first frame, so a note sounds from its second frame to its last.
    struct {
        int kind;
        double start, duration;
        // The frame the start truncates to, and the note's length: 3.5 s is 84,000 frames.
        long long first, frames;
    } cases[] = {
        {pad, 2.445, 3.5, 58'679, 84'000},  // 58,679.99999999999 frames, not 58,680
        {bass, 1, 1.9, 24'000, 45'600},
        {pluck, 1, 1.6, 24'000, 38'400},
        {bass, 1, 0.53, 24'000, 12'720},
        {kick, 1, 0.48, 24'000, 11'520},
        {kick, 1, 0.44, 24'000, 10'560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " duration " << c.duration);
        // 150,000 frames leave room for the latest end in the table, 58,679 + 84,000 = 142,679, so
        // no note is cut short here.
        const buffer mix = voice(150'000, c.start, c.duration, 220, 0, c.kind);
        const auto range = sounding(mix);
        EXPECT_EQ(range[0], c.first + 1);
        // The bass of 1.9 s fills frames 24,000 to 69,599, hence the - 1. A nonzero sample at
        // 69,600 would mean one frame too many.
        EXPECT_EQ(range[1], c.first + c.frames - 1);
    }
}

TEST(voice, panLaw) {
    // The right channel at pan +1 is the unpanned note times its gain, the left exactly 0.
    const buffer full = voice(30'000, 0, 1, 330, 1, pluck);
    struct {
        // The squares of the two shares add up to 1, so power stays equal across the pan range.
        // Pan 0.6 splits it into (1 - 0.6) / 2 = 0.2 and 0.8.
        double pan, left, right;  // shares of the full note
    } cases[] = {
        {1, 0, 1},
        {-1, 1, 0},
        {0, std::sqrt(0.5), std::sqrt(0.5)},
        {0.6, std::sqrt(0.2), std::sqrt(0.8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan);
        const buffer mix = voice(30'000, 0, 1, 330, c.pan, pluck);
        for (std::size_t i = 0; i < 30'000; ++i) {
            // Both channels are measured against the right one of the full note, as its left is
            // silent. The tolerance absorbs the rounding of the products.
            ASSERT_NEAR(mix[2 * i], c.left * full[2 * i + 1], 1e-15) << i;
            ASSERT_NEAR(mix[2 * i + 1], c.right * full[2 * i + 1], 1e-15) << i;
            // The tolerance above would let a tiny residue through, such as the cosine of a
            // rounded quarter turn; a hard-panned note must leave the other channel at exactly 0.
            if (c.left == 0) {
                ASSERT_EQ(mix[2 * i], 0) << i;
            }
            if (c.right == 0) {
                ASSERT_EQ(mix[2 * i + 1], 0) << i;
            }
            // At the centre both channels must agree to the last bit, not just closely.
            if (c.pan == 0) {
                ASSERT_EQ(mix[2 * i], mix[2 * i + 1]) << i;
            }
        }
    }
    EXPECT_EQ(sounding(full), (std::array<long long, 2>{1, 23'999}));
}

TEST(voice, cutAtTheBufferEnd) {
    // Sized exactly, so a write past the end is caught by the sanitizers.
    const std::size_t frames = 50'000;
    // Only 2,400 of the note's 12,000 frames fit before the end of the buffer.
    const double start = double(frames - 2'400) / rate;
    for (int kind : {pluck, bass, pad, kick}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const buffer cut = voice(frames, start, 0.5, 440, 0.3, kind);
        // frames has to stay a constant: the braces refuse to narrow a run-time size_t to long
        // long.
        EXPECT_EQ(sounding(cut), (std::array<long long, 2>{frames - 2'399, frames - 1}));
        // The extra 12,000 frames hold the entire note. Its opening must match the cut note sample
        // for sample, so the buffer's length must not influence the note's shape.
        const buffer whole = voice(frames + 12'000, start, 0.5, 440, 0.3, kind);
        EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    }
}

TEST(voice, kickIgnoresFrequency) {
    // Whole buffers are compared, so the frequency may not even change a rounding.
    EXPECT_EQ(voice(20'000, 0.1, 0.48, 0, 0, kick), voice(20'000, 0.1, 0.48, 440, 0, kick));
    EXPECT_EQ(voice(20'000, 0.1, 0.48, 0, 0, kick), voice(20'000, 0.1, 0.48, 55.5, 0, kick));
}

TEST(voice, notesAdd) {
    for (int kind : {pluck, bass, pad, kick}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const buffer once = voice(40'000, 0.2, 1.5, 196, -0.3, kind);
        buffer twice = once;
        // Same arguments as in voice, including its gain of 0.5. Adding x to x is exact in
        // floating point, so the sum can be compared with 2x without a tolerance.
        addVoice(twice, 0.2, 1.5, 196, 0.5, -0.3, kind);
        for (std::size_t k = 0; k < once.size(); ++k) ASSERT_EQ(twice[k], 2 * once[k]) << k;
        // Two silent buffers would pass the loop above, so the note must also be heard.
        EXPECT_NE(sounding(once)[0], -1);
    }
}

// Input that yields no frame must leave the mix untouched. 0.00004 s is 0.96 of a frame and
// truncates to none; 1 s is frame 24,000, one past the last of this buffer. The huge and NaN
// values have no integer frame number, so they must be caught before any conversion. The last case
// stays silent even though its nominal end lies far beyond the buffer.
TEST(voice, silentCalls) {
    const double nan = std::nan("");
    struct {
        const char* what;
        double start, duration;
        int kind;
    } cases[] = {
        {"kind -1", 0.1, 1, -1},
        {"kind 4", 0.1, 1, 4},
        {"kind 99", 0.1, 1, 99},
        {"duration 0", 0.1, 0, pluck},
        {"negative duration", 0.1, -1, bass},
        {"duration shorter than a frame", 0.1, 0.00004, pad},
        {"start at the end", 1, 1, pluck},
        {"start past the end", 5, 1, pad},
        {"start beyond any frame number", 1e300, 1, pad},
        {"NaN start", nan, 1, pad},
        {"NaN duration", 0.1, nan, pad},
        {"note over before the buffer starts", -3, 1, bass},
        {"start beyond any negative frame number", -1e300, 1e301, bass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A NaN left in the mix fails here as well, because it compares unequal to 0.
        EXPECT_EQ(voice(24'000, c.start, c.duration, 440, 0, c.kind), buffer(48'000));
    }
}

TEST(voice, negativeStartCutsTheNoteAtTheBufferStart) {
    // The frames inside the buffer are those of the whole note, moved.
    for (int kind : {pluck, bass, pad, kick}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const buffer early = voice(40'000, -0.25, 1.4, 262, 0.2, kind);
        const buffer whole = voice(46'000, 0, 1.4, 262, 0.2, kind);
        // -0.25 s is 6,000 frames, so sample k of the early note is sample k + 12,000 of the whole
        // one. The 46,000 frames are just enough for the 40,000 compared after that shift.
        EXPECT_TRUE(std::equal(early.begin(), early.end(), whole.begin() + 2 * 6'000));
    }
}

// --- score ---

TEST(score, hz) {
    // Whole octaves from 440 Hz are powers of two and must come out exact. Notes 31 and 83, the
    // lowest and highest in the bar table below, are irrational multiples and get a tolerance.
    struct {
        int note;
        double frequency;
    } cases[] = {{69, 440}, {81, 880}, {57, 220}, {45, 110}};
    for (const auto& c : cases) EXPECT_EQ(hz(c.note), c.frequency) << c.note;
    EXPECT_NEAR(hz(31), 48.9994, 1e-4);
    EXPECT_NEAR(hz(83), 987.767, 1e-3);
}

// Bass notes come in two roles told apart by duration: 1.9 s opens a bar, 0.53 s is the fifth. The
// numbers follow from 30 bars: 3 pads and 1 bass each, 2 kicks in each of the 22 drum bars, and 22
// * 6 + 8 * 2 = 148 plucks.
TEST(score, countsPerVoice) {
    int pads = 0, basses = 0, kicks = 0, fifths = 0, plucks = 0;
    for (const call& n : notes()) {
        pads += n.kind == pad;
        basses += n.kind == bass && n.duration == 1.9;
        fifths += n.kind == bass && n.duration == 0.53;
        kicks += n.kind == kick;
        plucks += n.kind == pluck;
    }
    EXPECT_EQ(pads, 90);
    EXPECT_EQ(basses, 30);
    EXPECT_EQ(kicks, 44);
    EXPECT_EQ(fifths, 17);
    EXPECT_EQ(plucks, 148);
    // The five counts add up to 329, so a call of another kind, or a bass of a third duration,
    // would show here.
    EXPECT_EQ(notes().size(), 329u);
}

TEST(score, bars) {
    // Pitches as note numbers; 0 is a silent step or no fifth.
    struct bar {
        int number;
        // Frame of the opening bass note. Bars are 2.4 s or 57,600 frames apart, and some products
        // land just below a whole frame: bar 3 starts at 172,799 instead of 172,800.
        long long first;
        int root, pads[3];
        bool drums;
        int fifth, plucks[6];
    };
    const bar table[] = {
        { 0,         0, 38, {50, 57, 64}, false,  0, {76, 0, 0, 62, 0, 0}},
        { 1,     57600, 34, {46, 53, 58}, false,  0, {70, 0, 0, 58, 0, 0}},
        { 2,    115200, 41, {53, 60, 67}, false,  0, {79, 0, 0, 65, 0, 0}},
        { 3,    172799, 36, {48, 55, 60}, false,  0, {72, 0, 0, 60, 0, 0}},
        { 4,    230400, 38, {50, 57, 62}, true ,  0, {69, 77, 62, 69, 74, 74}},
        { 5,    288000, 34, {46, 53, 60}, true ,  0, {65, 74, 58, 65, 72, 72}},
        { 6,    345599, 31, {43, 50, 55}, true ,  0, {62, 70, 55, 62, 67, 67}},
        { 7,    403200, 33, {45, 52, 57}, true ,  0, {64, 71, 57, 64, 69, 81}},
        { 8,    460800, 38, {50, 57, 64}, true ,  0, {77, 62, 69, 76, 76, 69}},
        { 9,    518399, 34, {46, 53, 58}, true , 41, {74, 58, 65, 70, 70, 65}},
        {10,    576000, 41, {53, 60, 67}, true , 48, {81, 65, 72, 79, 79, 72}},
        {11,    633600, 36, {48, 55, 60}, true , 43, {77, 60, 67, 72, 72, 79}},
        {12,    691199, 38, {50, 57, 62}, true , 45, {62, 69, 74, 74, 69, 77}},
        {13,    748800, 34, {46, 53, 60}, true , 41, {58, 65, 72, 72, 65, 74}},
        {14,    806400, 31, {43, 50, 55}, true , 38, {55, 62, 67, 67, 62, 70}},
        {15,    864000, 33, {45, 52, 57}, true , 40, {57, 64, 69, 69, 64, 83}},
        {16,    921600, 38, {50, 57, 64}, true , 45, {69, 76, 76, 69, 77, 62}},
        {17,    979199, 34, {46, 53, 58}, true , 41, {65, 70, 70, 65, 74, 58}},
        {18,   1036799, 41, {53, 60, 67}, true , 48, {72, 79, 79, 72, 81, 65}},
        {19,   1094400, 36, {48, 55, 60}, true , 43, {67, 72, 72, 67, 77, 72}},
        {20,   1152000, 38, {50, 57, 62}, true , 45, {74, 74, 69, 77, 62, 69}},
        {21,   1209600, 34, {46, 53, 60}, true , 41, {72, 72, 65, 74, 58, 65}},
        {22,   1267200, 31, {43, 50, 55}, true , 38, {67, 67, 62, 70, 55, 62}},
        {23,   1324800, 33, {45, 52, 57}, true , 40, {69, 69, 64, 71, 57, 76}},
        {24,   1382399, 38, {50, 57, 64}, true , 45, {76, 69, 77, 62, 69, 76}},
        {25,   1440000, 34, {46, 53, 58}, true , 41, {70, 65, 74, 58, 65, 70}},
        {26,   1497600, 41, {53, 60, 67}, false,  0, {79, 0, 0, 65, 0, 0}},
        {27,   1555200, 36, {48, 55, 60}, false,  0, {72, 0, 0, 60, 0, 0}},
        {28,   1612800, 38, {50, 57, 62}, false,  0, {69, 0, 0, 69, 0, 0}},
        {29,   1670399, 34, {46, 53, 60}, false,  0, {65, 0, 0, 65, 0, 0}},
    };
    // Every bar opens with its three pads and a bass note; the rest is read by kind.
    const std::vector<call> all = notes();
    // One cursor runs through the whole score, so a missing or extra call in one bar shifts what
    // the following bars read.
    std::size_t at = 0;
    for (const bar& b : table) {
        SCOPED_TRACE(testing::Message() << "bar " << b.number);
        // Everything not filled in below stays 0, matching the table's mark for a silent step or
        // no fifth.
        bar got{b.number, 0, 0, {}, false, 0, {}};
        for (int j = 0; j < 3; ++j, ++at) {
            // Stops the test at once, since every later read would be out of step.
            ASSERT_EQ(all[at].kind, pad);
            got.pads[j] = pitch(all[at].frequency);
        }
        ASSERT_EQ(all[at].kind, bass);
        // Taken from the bass because the pads of a bar do not all start together.
        got.first = firstFrame(all[at].start);
        got.root = pitch(all[at++].frequency);
        // Kicks come before the plucks; without them only steps 0 and 3 sound.
        int step = 0;
        // The next pad opens the next bar, so it ends this one.
        for (; at < all.size() && all[at].kind != pad; ++at) {
            const call& n = all[at];
            if (n.kind == kick) got.drums = true;
            // The opening bass is already consumed, so a bass met here can only be the fifth.
            if (n.kind == bass) got.fifth = pitch(n.frequency);
            if (n.kind != pluck) continue;
            got.plucks[step] = pitch(n.frequency);
            // With kicks the six plucks fill steps 0 to 5; without them two plucks land on 0 and
            // 3. This needs the kicks to come first: otherwise a drum bar's third pluck would go
            // to step 6, past the array.
            step += got.drums ? 1 : 3;
        }
        EXPECT_EQ(got.first, b.first);
        EXPECT_EQ(got.root, b.root);
        // Copied into vectors to compare the values; plain arrays would compare by address.
        EXPECT_EQ(std::vector<int>(got.pads, got.pads + 3), std::vector<int>(b.pads, b.pads + 3));
        EXPECT_EQ(got.drums, b.drums);
        EXPECT_EQ(got.fifth, b.fifth);
        EXPECT_EQ(std::vector<int>(got.plucks, got.plucks + 6), std::vector<int>(b.plucks, b.plucks + 6));
    }
    // No call may be left over after the last bar.
    EXPECT_EQ(at, all.size());
}

// The expected rows reuse call with other units: start is a frame number and frequency a note
// number, with 0 for the kicks.
TEST(score, callsOfADrumBarInOrder) {
    // Bar 9 starts at 21.599999999999998 s, so its notes on the bar's first beat start a frame early.
    const call expected[] = {
        {518'399, 3.5, 46, 0.047, -0.48, pad},
        {519'480, 3.5, 53, 0.047, 0.39, pad},
        {520'559, 3.5, 58, 0.047, 0.12, pad},
        {518'399, 1.9, 34, 0.2, 0, bass},
        {518'399, 0.48, 0, 0.22, 0, kick},
        {554'400, 0.44, 0, 0.13, 0, kick},
        {561'600, 0.53, 41, 0.14, 0.08, bass},
        {518'399, 1.6, 74, 0.19, 0.2390287214402188, pluck},
        {529'199, 1.6, 58, 0.176, -0.31553224431583443, pluck},
        {539'999, 1.6, 65, 0.162, -0.579994319799408, pluck},
        {554'400, 1.6, 70, 0.148, -0.3112122924402522, pluck},
        {561'600, 1.6, 70, 0.134, 0.24369688135945172, pluck},
        {568'800, 1.6, 65, 0.12, 0.5745522663030248, pluck},
    };
    const std::vector<call> all = notes();
    std::size_t at = 0;
    while (firstFrame(all[at].start) < 518'399) ++at;
    for (const call& e : expected) {
        // The cursor moves on before the trace is built, so the message counts calls from 1.
        const call& n = all[at++];
        SCOPED_TRACE(testing::Message() << "call " << at);
        EXPECT_EQ(firstFrame(n.start), static_cast<long long>(e.start));
        EXPECT_EQ(n.duration, e.duration);
        // A kick's frequency is not checked, and pitch could not convert a 0.
        EXPECT_EQ(n.kind == kick ? 0 : pitch(n.frequency), int(e.frequency));
        // Gain and pan may differ by a few units in the last place, while the duration above must
        // match exactly.
        EXPECT_DOUBLE_EQ(n.gain, e.gain);
        EXPECT_DOUBLE_EQ(n.pan, e.pan);
        EXPECT_EQ(n.kind, e.kind);
    }
}

TEST(score, startsAreTruncatedNotRounded) {
    int early = 0;
    for (const call& n : notes()) {
        const long long rounded = std::llround(n.start * rate);
        ASSERT_LE(rounded - firstFrame(n.start), 1);
        // A start counts as early when rounding would have put it one frame later, as with
        // 518,399.99 and 518,400. The total therefore changes if the score computes its start
        // times with differently rounded arithmetic.
        early += firstFrame(n.start) < rounded;
    }
    EXPECT_EQ(early, 80);
}

// --- master bus ---

// A mix of zeros holding the given left/right values at the given frames.
buffer mixOf(std::size_t frames, std::initializer_list<std::array<double, 3>> values) {
    buffer mix(2 * frames);
    // Frame and channel travel as doubles so that a triple fits one array; whole numbers of this
    // size convert back exactly. A repeated position keeps its last value.
    for (const auto& [frame, channel, value] : values) mix[2 * std::size_t(frame) + std::size_t(channel)] = value;
    return mix;
}

TEST(bus, header) {
    buffer mix(mixLength);
    const auto image = master(mix);
    const std::uint8_t expected[44] = {0x52, 0x49, 0x46, 0x46, 0x24, 0x78, 0x69, 0x00, 0x57, 0x41, 0x56,
                                       0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                       0x02, 0x00, 0xC0, 0x5D, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00, 0x04,
                                       0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x78, 0x69, 0x00};
    // Has to hold before the comparisons below, which read the first 44 bytes.
    ASSERT_EQ(image.size(), imageSize);
    EXPECT_TRUE(std::equal(expected, expected + 44, image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 44, image.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(bus, samplesWhereTheGainIsOne) {
    // m with 30000 * tanh(1.9 m) exactly 0.5 or 2.5 with the run-time maths library (volatile
    // keeps the compiler from folding tanh with its own, differently rounded, arithmetic).
    volatile double half = 0x1.26564dae9bedcp-17, twoAndHalf = 0x1.6febe127fa7d6p-15;
    // If the maths library rounds tanh differently, the test stops here, before the rounding cases
    // lose their meaning.
    ASSERT_EQ(30000 * std::tanh(half * 1.9), 0.5);
    ASSERT_EQ(30000 * std::tanh(twoAndHalf * 1.9), 2.5);
    // Exact halves go away from zero: 0.5 gives 1 and 2.5 gives 3, where rounding to even would
    // give 0 and 2. -3.5e-5 comes to about -1.995 and must give -2, which truncation would miss.
    struct {
        double mix;
        std::int16_t sample;
        std::uint8_t low, high;
    } cases[] = {
        {1, 28'687, 0x0F, 0x70},  {-1, -28'687, 0xF1, 0x8F}, {0, 0, 0, 0},          {-0.0, 0, 0, 0},
        {half, 1, 1, 0},          {-half, -1, 0xFF, 0xFF},   {twoAndHalf, 3, 3, 0}, {-twoAndHalf, -3, 0xFD, 0xFF},
        {-3.5e-5, -2, 0xFE, 0xFF}, {100, 30'000, 0x30, 0x75},
        {std::nan(""), 0, 0, 0},  // silence, not an out-of-range conversion
    };
    // At 1-1.45 s: fade-in done, no echo reaches these frames.
    buffer mix(2 * 35'000);
    // The cases sit in the left channel from frame 24,000 on. Their first echo falls on frame
    // 34,800, well after the last one checked.
    std::size_t frame = 24'000;
    for (const auto& c : cases) mix[2 * frame++] = c.mix;
    const auto image = master(mix);
    ASSERT_EQ(image.size(), 44u + 4 * 35'000);
    frame = 24'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix);
        EXPECT_EQ(sample(image, frame, 0), c.sample);
        // The raw bytes are checked too, so the byte order does not rest on the sample helper
        // alone.
        EXPECT_EQ(image[44 + 4 * frame], c.low);
        EXPECT_EQ(image[44 + 4 * frame + 1], c.high);
        // The frame advances in the last check of the pass, after the other reads have used it.
        EXPECT_EQ(sample(image, frame++, 1), 0);
    }
}

TEST(bus, echoBouncesBetweenChannels) {
    // Past the fade-in, so the gain is 1 and the samples show the echo alone.
    const std::size_t f = 30'000;
    for (int channel : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "impulse in channel " << channel);
        buffer mix = mixOf(80'000, {{double(f), double(channel), 1}});
        const auto image = master(mix);
        double level = 1;
        for (std::size_t bounce = 0; bounce < 4; ++bounce) {
            const std::size_t at = f + bounce * 10'800;
            // Each bounce swaps sides: an impulse in channel 1 returns in 0, then in 1 again.
            const int side = (channel + int(bounce)) % 2;
            // Read from the mix after master has run. The levels are 1, 0.24, 0.0576 and so on.
            EXPECT_EQ(mix[2 * at + std::size_t(side)], level) << bounce;
            EXPECT_EQ(mix[2 * at + std::size_t(1 - side)], 0) << bounce;
            EXPECT_EQ(sample(image, at, side), std::round(30000 * std::tanh(level * 1.9))) << bounce;
            // Multiplied step by step, as a power of 0.24 could round differently and break the
            // exact comparison.
            level = 0.24 * level;
        }
        // The echo feeds on the mix, never on the saturated samples; nothing else sounds.
        int sounding = 0;
        for (double v : mix) sounding += v != 0;
        // The next echo would fall on frame 84,000, outside the 80,000 of this mix.
        EXPECT_EQ(sounding, 5);  // frames f + 0, 10,800, ..., 43,200
    }
}

TEST(bus, fades) {
    // 100 saturates to tanh = 1, so each sample is round(30000 * g).
    buffer mix(mixLength, 100);
    const auto image = master(mix);
    // The end values fix the shape of the fade-out. A straight ramp over the 88,800 frames from
    // 68.3 s would still give about 71 at frame 1,727,790; the 1 expected there needs a curve that
    // flattens toward the end.
    struct {
        std::size_t frame;
        std::int16_t sample;
    } cases[] = {
        {0, 0},               // nothing at the first frame
        {12'000, 15'000},     // half-way up at 0.5 s
        {24'000, 30'000},     // full from 1 s
        {1'639'200, 30'000},  // 68.3 s
        {1'683'600, 15'000},  // half-way down, 70.15 s
        {1'727'790, 1},
        {1'727'791, 0},  // the last frames round to silence
        {1'727'999, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sample(image, c.frame, 0), c.sample) << c.frame;
        EXPECT_EQ(sample(image, c.frame, 1), c.sample) << c.frame;
    }
    // The OR is 0 only if both channels are.
    for (std::size_t i = 1'727'791; i < 1'728'000; ++i) ASSERT_EQ(sample(image, i, 0) | sample(image, i, 1), 0) << i;
}

// --- the whole piece ---

TEST(soundtrack, image) {
    const auto image = soundtrack();
    ASSERT_EQ(image.size(), imageSize);
    // Guards every byte against changes in the piece's maths and the order of sums.
    EXPECT_EQ(fnv1a::ofBytes(image), 0x576a955d209569a5u);
    // Whatever it keeps between notes, it sounds exactly like the score played through addVoice.
    buffer mix(mixLength);
    // Notes must be added in the order play gives them, because floating-point sums depend on it.
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        addVoice(mix, start, duration, frequency, gain, pan, kind);
    });
    EXPECT_TRUE(master(mix) == image);
}

TEST(soundtrack, everyReusePlanGivesTheSameImage) {
    // Other arenas move kept values between the image's free part and the arena, and to where the
    // bus writes soon after: a value overwritten before it is read changes the image.
    const auto image = soundtrack();
    // nullopt and 0 are separate cases: no arena at all, and an arena of 0.
    const std::optional<std::size_t> arenas[] = {std::nullopt, 0, 1'000'000, 12'000'000, 40'000'000};
    for (const auto& arena : arenas) {
        // Tests whether a value is present, so an arena of 0 is reported as 0 and not as none.
        SCOPED_TRACE(testing::Message() << "arena " << (arena ? std::to_string(*arena) : "none"));
        EXPECT_TRUE(synth::soundtrackWith(arena) == image);
    }
}

}  // namespace
