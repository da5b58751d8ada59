// video — the whole piece as one video file with its soundtrack, through FFmpeg's libraries.
//
//     if (failure f = encodeVideo({format::mp4, 30, 2}, "/tmp/.out.mp4.Ab12Cd", line)) ... f.why() ...
//
// Frames t = k / fps for every k with t < 72, so piece::frameCount(fps) frames lasting 1/fps each: 72 s
// whatever the rate. The soundtrack starts with frame 0. Frames are drawn on every core (frames_ahead.hpp)
// and the encoders run their own threads.
//
//   mp4  for sharing. H.264 (libx264, High profile, yuv420p, constant quality), each pixel of the frame
//        a sharp block of scale x scale, so at an even scale every block carries its own colour through
//        4:2:0; RGB to YUV with the BT.709 matrix into limited range, and tagged so. AAC-LC stereo at
//        192 kbit/s, resampled from 24 kHz to 48 kHz. The index at the front, for playing while loading.
//   mkv  an archive that loses nothing: FFV1 (version 3, a CRC per slice) of the exact bgr0 bytes,
//        nearest-neighbour scaled as above, and FLAC of the WAV image's samples at 24 kHz. Decoding it
//        gives back every frame of the piece and every sample of the soundtrack, to the byte.
//
// The file at `path` is written from its start (mp4 reads it back to move the index); it must be
// seekable for mp4. On failure the file holds something partial: the caller removes it.
#pragma once

#include "command_line.hpp"
#include "failure.hpp"
#include "progress.hpp"

#include <utility>

namespace capture {

struct videoSettings {
    format kind;  // mp4 or mkv
    int fps;
    int scale;    // 1-4 times the piece's frame
    long frames = 0;  // of the timeline, from its start; 0: all of them (a shorter run is for tests)
};

failure encodeVideo(const videoSettings& settings, const std::string& path, progress& line);

// What both containers say of the piece, as FFmpeg names the tags (mp4 and mkv each store them their way).
inline constexpr std::pair<const char*, const char*> videoTags[] = {
    {"title", "Tuscabi"},
    {"artist", "YUTOSHA"},
    {"date", "2026"},
    {"comment", "A 72-second audiovisual piece: every pixel and sample computed as it plays. "
                "Made with tuscabi-capture."},
};

// The H.264 encoder's constant-quality setting and speed preset.
inline constexpr int h264Quality = 18;
inline constexpr const char* h264Preset = "veryfast";

}  // namespace capture
