/*
 * Feeds the device from the samples on the audio thread and turns the record of what it took into
 * the picture's time on the caller's thread. The two meet in the heard record, which the clock
 * reads under the device lock. Each frame shown also reports its delay, which shifts later
 * readings.
 */
#include "sound.hpp"

#include "score.hpp"
#include "player.hpp"

#include <algorithm>
#include <cstring>

namespace sdlhost {

namespace {
constexpr int frameBytes = 4;  // 16-bit stereo
}

void sound::listen(int bufferFrames, std::int64_t opened) {
    // With buffers of 1024 frames the listener is taken to be 3072 frames behind.
    heard.emplace(piece::rate, std::int64_t{buffersBehind} * bufferFrames, opened);
}

void SDLCALL sound::feed(void* self, Uint8* stream, int length) {
    auto& s = *static_cast<sound*>(self);
    // Read before the copying, so the copy's duration does not delay the noted time.
    const std::int64_t at = s.now();
    const std::size_t bytes = static_cast<std::size_t>(length);
    // handedOver never passes the size, so the subtraction cannot wrap; at the end copied is 0.
    const std::size_t copied = std::min(bytes, s.samples.size() - s.handedOver);
    std::memcpy(stream, s.samples.data() + s.handedOver, copied);
    std::memset(stream + copied, 0, bytes - copied);  // 0 is silence in S16
    s.handedOver += copied;
    if (s.heard) s.heard->took(length / frameBytes, at);
}

pictureClock::pictureClock(const sdlFunctions& sdl, SDL_AudioDeviceID device, sound& playing)
    : sdl_(sdl), device_(device), playing_(&playing) {}

double pictureClock::at(std::int64_t reading) {
    if (clock_.followsSound()) {
        // Where the frame of this reading will be on the screen: the median of the latest delays.
        std::array<std::int64_t, 15> recent = toScreen_;
        // Until 15 frames have been shown only the first n slots hold delays. nth_element
        // reorders, hence the copy of the ring.
        const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(shown_), recent.size()));
        std::nth_element(recent.begin(), recent.begin() + n / 2, recent.begin() + n);
        const std::int64_t onScreen = reading + (n > 0 ? recent[static_cast<std::size_t>(n / 2)] : 0);
        // Keeps feed from changing the record between the two reads; the lock is released before
        // any logging.
        sdl_.LockAudioDevice(device_);
        const player::heard& h = *playing_->heard;
        const bool usable = h.usable(reading);
        const std::optional<double> frames = h.at(onScreen);
        sdl_.UnlockAudioDevice(device_);
        if (usable) return clock_.heard(reading, onScreen, frames ? *frames / piece::rate : 0.0);
        const double t = clock_.system(reading);
        sdl_.LogMessage(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG,
                        "the audio device does not play in real time: the picture follows the system clock from "
                        "t = %.3f s",
                        t);
        return t;
    }
    return clock_.system(reading);
}

void pictureClock::shown(std::int64_t instant) {
    // The sixteenth delay overwrites the first. The clamp limits what one stalled present can add.
    toScreen_[static_cast<std::size_t>(shown_) % toScreen_.size()] =
        std::clamp<std::int64_t>(instant - clock_.lastReading(), 0, player::framePeriod);
    ++shown_;
}

}  // namespace sdlhost
