// tuscabi-capture video, its files read back with the same FFmpeg libraries it writes them with.
#include "tool.hpp"
#include "video.hpp"

#include "scene.hpp"
#include "score.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

using namespace piece;

namespace {

// Frames a second of the runs that go through the whole piece: every frame under the release build,
// fewer under the sanitizers, where drawing is many times slower.
constexpr int wholeFps = WHOLE_PIECE_FPS;

// Draws the piece at t seconds into a buffer of its own, four bytes a pixel in blue, green, red,
// unused order. This is the reference that decoded pictures are compared with; the archive test
// calls it from several threads at once, so it keeps no shared buffer.
bytes frame(double t) {
    bytes buffer(screen::size);
    screen{buffer.data()}.draw(t);
    return buffer;
}

struct closeInput {
    // FFmpeg takes the address of the pointer and nulls it; here that is the parameter, a local
    // copy, while unique_ptr forgets its own.
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct freeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// An opened file: its streams as the container states them.
struct media {
    // Null when the file could not be opened or its streams not read. The methods below use it
    // unchecked, so a test asserts it first.
    std::unique_ptr<AVFormatContext, closeInput> format;

    explicit media(const fs::path& path) {
        AVFormatContext* opened = nullptr;
        // A failed open leaves no context to close, so ownership is taken after this check; from
        // then on reset() closes the file.
        if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return;
        format.reset(opened);
        if (avformat_find_stream_info(opened, nullptr) < 0) format.reset();
    }
    const AVStream* stream(AVMediaType type) const {
        int i = av_find_best_stream(format.get(), type, -1, -1, nullptr, 0);
        return i < 0 ? nullptr : format->streams[i];
    }
    // The container's duration counts in units of 1/AV_TIME_BASE second: 72000000 gives 72.0.
    double seconds() const { return double(format->duration) / AV_TIME_BASE; }

    std::unique_ptr<AVCodecContext, freeCodec> decoder(const AVStream* s, int threads) const {
        std::unique_ptr<AVCodecContext, freeCodec> codec(avcodec_alloc_context3(avcodec_find_decoder(s->codecpar->codec_id)));
        if (avcodec_parameters_to_context(codec.get(), s->codecpar) < 0) return nullptr;
        // Must be set before the codec is opened. 0 lets FFmpeg choose the number of threads;
        // decodeApart passes 1, because a decoder with frame threads holds pictures back and would
        // have none ready straight after the first packet.
        codec->thread_count = threads;
        if (avcodec_open2(codec.get(), nullptr, nullptr) < 0) return nullptr;
        return codec;
    }

    // Decodes the frames of one stream in order into `take`, from the key frame at or before `from` (in
    // the stream's time base) until it returns false.
    void decode(AVMediaType type, const std::function<bool(const AVFrame*)>& take, std::int64_t from = 0) {
        const AVStream* s = stream(type);
        // A failed ASSERT leaves decode, not the calling test, which goes on with whatever take
        // has collected so far. The packet and frame are allocated after these checks, so an early
        // return leaks neither.
        ASSERT_NE(s, nullptr);
        ASSERT_GE(av_seek_frame(format.get(), s->index, from, AVSEEK_FLAG_BACKWARD), 0);
        auto codec = decoder(s, 0);
        ASSERT_TRUE(codec);
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        bool more = true;
        auto receive = [&] {
            // One packet may yield no frame or several, since frames can be stored out of display
            // order. The loop ends when the decoder wants more input, is drained, or take has had
            // enough.
            while (more && avcodec_receive_frame(codec.get(), decoded) >= 0) {
                more = take(decoded);
                av_frame_unref(decoded);
            }
        };
        while (more && av_read_frame(format.get(), packet) >= 0) {
            if (packet->stream_index == s->index) {
                EXPECT_GE(avcodec_send_packet(codec.get(), packet), 0);
                receive();
            }
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input is over, which releases the frames it
        // still holds; without it the last ones would be lost. If take already stopped, receive
        // does nothing.
        avcodec_send_packet(codec.get(), nullptr);
        receive();
        av_frame_free(&decoded);
        av_packet_free(&packet);
    }

    // Decodes a stream of key frames only, frame k on worker k % workers, each with a decoder of its
    // own, into take(k, frame) on that worker; returns the number of frames.
    long decodeApart(AVMediaType type, const std::function<void(long, const AVFrame*)>& take) {
        const AVStream* s = stream(type);
        // With stream -1 the position is in AV_TIME_BASE units, and 0 is the start. The -1
        // returned on failure cannot equal a caller's expected frame count.
        if (!s || av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) return -1;
        // hardware_concurrency may return 0 when the number is unknown, and at least one worker is
        // needed.
        const int workers = int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::unique_ptr<AVCodecContext, freeCodec>> decoders;
        for (int w = 0; w < workers; ++w) decoders.push_back(decoder(s, 1));
        std::vector<AVPacket*> batch;
        long first = 0;
        // first is the number of the batch's first frame. With 4 workers a full batch is 32
        // packets, so in the second batch packet 5 goes to worker 1 as frame 37, and 37 % 4 is
        // again 1.
        auto decodeBatch = [&] {
            std::vector<std::thread> threads;
            for (int w = 0; w < workers; ++w)
                threads.emplace_back([&, w] {
                    AVFrame* decoded = av_frame_alloc();
                    for (std::size_t i = std::size_t(w); i < batch.size(); i += std::size_t(workers)) {
                        // Each decoder sees one packet in every `workers`, so a frame that
                        // depended on its neighbours could not be decoded here.
                        EXPECT_TRUE(batch[i]->flags & AV_PKT_FLAG_KEY);
                        EXPECT_GE(avcodec_send_packet(decoders[std::size_t(w)].get(), batch[i]), 0);
                        EXPECT_GE(avcodec_receive_frame(decoders[std::size_t(w)].get(), decoded), 0);
                        // Runs on several threads at once and in no fixed order across workers, so
                        // take must guard anything its calls share.
                        take(first + long(i), decoded);
                        av_frame_unref(decoded);
                    }
                    av_frame_free(&decoded);
                });
            // The threads read batch and first by reference; both may change only after the join.
            for (std::thread& t : threads) t.join();
            first += long(batch.size());
            for (AVPacket*& p : batch) av_packet_free(&p);
            batch.clear();
        };
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format.get(), packet) >= 0) {
            if (packet->stream_index != s->index) {
                av_packet_unref(packet);
                continue;
            }
            // The filled packet passes to the batch, which frees it after decoding, and a fresh
            // one takes its place for the next read.
            batch.push_back(std::exchange(packet, av_packet_alloc()));
            if (batch.size() == std::size_t(8 * workers)) decodeBatch();
        }
        av_packet_free(&packet);
        // The last batch is usually not full; an empty one just starts threads that find nothing
        // to do.
        decodeBatch();
        return first;
    }
};

class video : public toolTest {};

TEST_F(video, ArchiveDecodesToEveryFrameAndEverySampleToTheByte) {
    fs::path out = dir / "piece.mkv";
    ASSERT_EQ(run("video " + quote(out) + " --fps " + std::to_string(wholeFps)).status, 0);
    media file(out);
    ASSERT_TRUE(file.format);
    EXPECT_NEAR(file.seconds(), 72.0, 0.001);

    const AVStream* picture = file.stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->codecpar->codec_id, AV_CODEC_ID_FFV1);
    EXPECT_EQ(av_q2d(picture->avg_frame_rate), wholeFps);
    // Counts differing frames, not rows, because the comparison breaks at the first bad row.
    // Atomic since the workers share it.
    std::atomic<long> wrong = 0;
    long frames = file.decodeApart(AVMEDIA_TYPE_VIDEO, [&](long k, const AVFrame* f) {
        ASSERT_EQ(f->format, AV_PIX_FMT_BGR0);
        ASSERT_EQ(f->width, screen::width);
        ASSERT_EQ(f->height, screen::height);
        bytes expected = frame(double(k) / wholeFps);
        // Rows are compared one at a time because FFmpeg may pad them: linesize can exceed width *
        // 4.
        for (int y = 0; y < screen::height; ++y)
            if (std::memcmp(f->data[0] + std::ptrdiff_t(y) * f->linesize[0], expected.data() + y * screen::width * 4,
                            screen::width * 4) != 0) {
                if (wrong++ < 10) ADD_FAILURE() << "frame " << k << " differs in row " << y;
                break;
            }
    });
    EXPECT_EQ(frames, 72L * wholeFps);
    EXPECT_EQ(wrong, 0);

    const AVStream* sound = file.stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecpar->codec_id, AV_CODEC_ID_FLAC);
    EXPECT_EQ(sound->codecpar->sample_rate, rate);
    bytes samples;
    file.decode(AVMEDIA_TYPE_AUDIO, [&](const AVFrame* f) {
        EXPECT_EQ(f->format, AV_SAMPLE_FMT_S16);
        EXPECT_EQ(f->ch_layout.nb_channels, 2);
        // Interleaved 16-bit stereo: 4 bytes for each sample pair, all in the first plane.
        samples.insert(samples.end(), f->data[0], f->data[0] + f->nb_samples * 4);
        return true;
    });
    bytes wav = soundtrack();
    // The decoded sound is held against what follows the 44-byte WAV header, length included.
    EXPECT_TRUE(samples == bytes(wav.begin() + 44, wav.end())) << samples.size() << " bytes of samples";
}

// The frame as 8-bit RGB from limited-range BT.709 YUV, each block of scale x scale averaged back to
// one pixel: what a viewer sees of the frame, at its own size.
bytes shrunkRgb(const AVFrame* f, int scale) {
    bytes rgb(std::size_t(screen::width) * screen::height * 3);
    for (int y = 0; y < screen::height; ++y)
        for (int x = 0; x < screen::width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    int X = x * scale + dx, Y = y * scale + dy;
                    // Limited range puts black at 16 and white at 235, so 235 gives (235 - 16) /
                    // 219 = 1. Chroma is centred on 128 and spans about -0.5 to 0.5.
                    double l = (f->data[0][Y * f->linesize[0] + X] - 16) / 219.0;
                    // In 4:2:0 the chroma planes have half the width and height, so a 2 x 2 block
                    // of luma shares one sample.
                    double cb = (f->data[1][Y / 2 * f->linesize[1] + X / 2] - 128) / 224.0;
                    double cr = (f->data[2][Y / 2 * f->linesize[2] + X / 2] - 128) / 224.0;
                    double r = l + 1.5748 * cr, b = l + 1.8556 * cb;
                    // Green follows from the luma equation l = 0.2126 r + 0.7152 g + 0.0722 b,
                    // once red and blue are known.
                    double g = (l - 0.2126 * r - 0.0722 * b) / 0.7152;
                    sum[0] += r, sum[1] += g, sum[2] += b;
                }
            // Clamped after averaging, so that overshoots within a block can still cancel out.
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * screen::width + x) * 3 + c] =
                    std::uint8_t(std::lround(std::clamp(sum[c] / (scale * scale), 0.0, 1.0) * 255));
        }
    return rgb;
}

TEST_F(video, SharedCopyIsH264AndAacAt1080pKeepingTheCoralLines) {
    fs::path out = dir / "piece.mp4";
    // At 30 frames a second the option is left out, which checks the default rate as well.
    std::string fps = wholeFps == 30 ? "" : " --fps " + std::to_string(wholeFps);
    ASSERT_EQ(run("video " + quote(out) + fps).status, 0);
    // An index near the start lets a player begin before it has the whole file.
    std::string head = read(out).substr(0, 64);
    EXPECT_NE(head.find("moov"), std::string::npos) << "the index comes first";
    media file(out);
    ASSERT_TRUE(file.format);
    EXPECT_NEAR(file.seconds(), 72.0, 0.001);

    const AVStream* picture = file.stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(picture, nullptr);
    const AVCodecParameters* p = picture->codecpar;
    EXPECT_EQ(p->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(p->profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(p->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(p->width, 1920);
    EXPECT_EQ(p->height, 1080);
    EXPECT_EQ(av_q2d(picture->avg_frame_rate), wholeFps);
    EXPECT_EQ(picture->nb_frames, 72 * wholeFps);
    EXPECT_EQ(p->color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(p->color_trc, AVCOL_TRC_BT709);
    EXPECT_EQ(p->color_space, AVCOL_SPC_BT709);
    EXPECT_EQ(p->color_range, AVCOL_RANGE_MPEG);

    const AVStream* sound = file.stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecpar->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(sound->codecpar->profile, FF_PROFILE_AAC_LOW);
    EXPECT_EQ(sound->codecpar->sample_rate, 48000);
    EXPECT_EQ(sound->codecpar->ch_layout.nb_channels, 2);
    EXPECT_GE(sound->codecpar->bit_rate, 192000);
    EXPECT_NEAR(double(sound->duration) * av_q2d(sound->time_base), 72.0, 0.001);

    // The frame at 30 s, decoded from the key frame before it and shrunk back, against the frame itself
    const std::int64_t wanted = av_rescale_q(30L * wholeFps, {1, wholeFps}, picture->time_base);
    bytes seen;
    file.decode(AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f) {
        if (f->best_effort_timestamp == wanted) seen = shrunkRgb(f, 2);
        // Frames arrive in display order, so decoding stops at the wanted one, or once past it if
        // its timestamp does not occur.
        return seen.empty() && f->best_effort_timestamp < wanted;
    }, wanted);
    ASSERT_FALSE(seen.empty()) << "no frame at 30 s";
    bytes original = frame(30);
    double squares = 0, coralBefore = 0, coralAfter = 0;
    long coral = 0;
    for (std::size_t i = 0; i < std::size_t(screen::width) * screen::height; ++i) {
        // Reorders the drawn blue, green, red bytes to match the RGB of seen.
        int before[3] = {original[4 * i + 2], original[4 * i + 1], original[4 * i]};
        for (int c = 0; c < 3; ++c) squares += std::pow(seen[3 * i + c] - before[c], 2);
        if (before[0] - before[2] > 40) {  // the pixels that the coral tint dominates
            ++coral;
            coralBefore += before[0] - before[2];
            coralAfter += seen[3 * i] - seen[3 * i + 2];
        }
    }
    // Peak signal-to-noise ratio from the mean squared error over all channels. The limit of 38 dB
    // allows a mean square of about 10.3, an error of roughly 3 levels out of 255.
    double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (screen::width * screen::height * 3.0)));
    // If no pixel counted as coral, this gives NaN and the last comparison fails, so the test
    // cannot pass without coral in the frame.
    coralBefore /= double(coral), coralAfter /= double(coral);
    std::cout << "frame at 30 s: PSNR " << psnr << " dB; red minus blue over " << coral << " coral pixels "
              << coralBefore << " in the frame, " << coralAfter << " in the video\n";
    EXPECT_GT(psnr, 38);
    EXPECT_GT(coralAfter, 0.9 * coralBefore);
}

// Both containers carry the title, the artist, the year and a comment, as a player shows them. The
// tags are written before any frame: the timeline's first frames are enough (TUSCABI_VIDEO_FRAMES),
// and they are what the file holds.
TEST_F(video, BothContainersCarryTheTags) {
    for (std::string name : {"piece.mp4", "piece.mkv"}) {
        SCOPED_TRACE(name);
        fs::path out = dir / name;
        // The assignment goes before the command, so the shell sets the variable for this one run.
        ASSERT_EQ(run("video " + quote(out) + " --quiet --fps 30 --scale 1", "", "TUSCABI_VIDEO_FRAMES=15 ").status, 0);
        media file(out);
        ASSERT_TRUE(file.format);
        EXPECT_NEAR(file.seconds(), 0.5, 0.05) << "15 frames at 30 fps, and their sound";
        long frames = 0;
        // The count is above zero from the first frame on, so this asks for more until the stream
        // ends.
        file.decode(AVMEDIA_TYPE_VIDEO, [&](const AVFrame*) { return ++frames > 0; });
        EXPECT_EQ(frames, 15);
        for (const auto& [key, value] : capture::videoTags) {
            // Flags of 0 make the lookup ignore case, so a container that stores its keys in
            // capitals still matches.
            const AVDictionaryEntry* tag = av_dict_get(file.format->metadata, key, nullptr, 0);
            ASSERT_NE(tag, nullptr) << key;
            EXPECT_STREQ(tag->value, value) << key;
        }
    }
}

// The rate sets the number of frames, never the length; the scale sets the size.
TEST_F(video, RateAndScaleSetFramesAndSize) {
    struct {
        std::string options;
        int frames, width, height;
    } cases[] = {
        {"--fps 60 --scale 1", 4320, 960, 540},
        {"--fps=1 --scale 4", 72, 3840, 2160},
        {"--fps 2 --scale 3", 144, 2880, 1620},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::path out = dir / "piece.mp4";
        // The rows share one file name, so the later runs also have to replace an existing file.
        ASSERT_EQ(run("video " + quote(out) + " --quiet " + c.options).status, 0);
        media file(out);
        ASSERT_TRUE(file.format);
        EXPECT_NEAR(file.seconds(), 72.0, 0.001);
        const AVStream* picture = file.stream(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->nb_frames, c.frames);
        // The last frame must carry its own duration: at 1 fps, 72 frames start at 0 to 71 s, and
        // without it the picture would end a second early.
        EXPECT_NEAR(double(picture->duration) * av_q2d(picture->time_base), 72.0, 0.001);
        EXPECT_EQ(picture->codecpar->width, c.width);
        EXPECT_EQ(picture->codecpar->height, c.height);
    }
}

}  // namespace
