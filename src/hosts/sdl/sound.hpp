// sound — the soundtrack as the audio device pulls it, and the picture's
// clock, which follows what has been heard of it.
//
//     sound s{samples, now};                      // S16LE stereo at piece::rate
//     wanted.callback = sound::feed; wanted.userdata = &s;   // SDL_OpenAudioDevice, then:
//     s.listen(obtained.samples, now());          // before the device is unpaused
//     pictureClock c(sdl, device, s);             // t follows the sound heard
//     player::run(stage, c);
//
// feed() runs on SDL's audio thread: it copies the next bytes of the
// samples, then silence once they are all handed over (so the device's
// position keeps counting past the end), and notes how many frames the
// device took and when. Everything else runs on the caller's thread and reads
// those notes with the device locked.
//
// The latency is estimated from the obtained buffer size: SDL's drivers give
// the device two buffers of that size and ask for the next as soon as one
// has room, so when the device asks for a buffer the listener is three
// buffers behind its end (player/heard.hpp). SDL 2 reports no latency of its
// own and gives no way to reach the driver's figure.
//
// The clock follows the sound heard (player/follow.hpp) at the instant the
// frame will be on the screen: the reading plus the time frames take from
// their reading to being shown (shown()), the median of the latest few, at
// most a frame period.
// When the device is
// found not to play in real time (a driver that writes to a file as fast as
// it can, or one that stopped), it says so in a debug line and follows the
// system clock from the time reached, for the rest of the run.
#pragma once

#include "host.hpp"

#include "follow.hpp"
#include "heard.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sdlhost {

struct sound {
    static constexpr int buffersBehind = 3;

    std::span<const std::uint8_t> samples;
    std::int64_t (*now)();
    std::size_t handedOver = 0;         // bytes of samples
    std::optional<player::heard> heard;  // set by listen()

    void listen(int bufferFrames, std::int64_t opened);
    bool allHandedOver() const { return handedOver == samples.size(); }

    static void SDLCALL feed(void* self, Uint8* stream, int length);
};

class pictureClock {
public:
    pictureClock(const sdlFunctions& sdl, SDL_AudioDeviceID device, sound& playing);

    double at(std::int64_t reading);  // player::clock
    void shown(std::int64_t instant);  // the frame of the latest reading is on the screen
    bool followsSound() const { return clock_.followsSound(); }

private:
    const sdlFunctions& sdl_;
    SDL_AudioDeviceID device_;
    sound* playing_;
    player::soundThenSystem clock_;
    std::array<std::int64_t, 15> toScreen_{};  // ns from a reading to its frame shown, the latest ones
    int shown_ = 0;                             // frames shown
};

}  // namespace sdlhost
