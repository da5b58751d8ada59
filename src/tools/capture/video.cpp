#include "video.hpp"

#include "frames_ahead.hpp"
#include "piece.hpp"
#include "scene.hpp"
#include "score.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

namespace capture {

namespace {

using piece::screen;

failure failed(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, text, sizeof text);
    return failure(what + ": " + text);
}

// How the work is laid out over the cores for one size of picture: frames in flight and encoders.
struct plan {
    int slots = 2;          // frames drawn ahead of the muxer
    int workers = 0;        // drawing them; 0: one a core, at most one a slot
    int encoderThreads = 0; // of each picture encoder; 0: the encoder's own choice
};

// What differs between the two containers, each in one place.
struct container {
    const char* muxer;          // FFmpeg's name of the format
    const char* pictureCodec;   // FFmpeg's name of the encoder
    const char* pictureName;    // as a person knows it
    AVPixelFormat pixels;
    AVCodecID soundCodec;
    const char* soundName;
    AVSampleFormat samples;
    int sampleRate;
    const char* muxerOptions;   // "key=value:..." for the header
    // The index written last, at the front: only a seekable file takes it.
    bool needsSeekable;
    // Every frame a key frame: encoders that never saw each other's frames write the same stream, so
    // each worker encodes its frames with an encoder of its own and the muxer gets packets.
    bool framesEncodedApart;
    plan (*planFor)(std::size_t pixels, int cores);
    void (*setPicture)(AVCodecContext* c, int fps, const plan& p);
    void (*setSound)(AVCodecContext* c);
};

// mp4: each frame in flight holds a drawn frame and its YUV picture; x264 is the slower side, and a few
// frames ahead keep it fed. x264 keeps its own count of threads, half as many again as cores, and its
// lookahead: 1920x1080 peaks at 525 MiB, most of it x264's pictures (about 65 bytes a pixel for its
// lookahead and references, 10 more for each frame thread). Within 300 MiB it would need 4 threads and
// no frames buffered for a threaded lookahead (289 MiB, the same bytes), but took 2.5 times as long.
plan h264Plan(std::size_t pixels, int cores) {
    plan p;
    const std::size_t slot = screen::size + pixels * 3 / 2;
    p.slots = int(std::clamp<std::size_t>((48u << 20) / slot, 2, std::size_t(2 * cores)));
    return p;
}

void h264Picture(AVCodecContext* c, int fps, const plan& p) {
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->gop_size = 2 * fps;  // a key frame every 2 s, for seeking
    c->thread_count = p.encoderThreads;
    av_opt_set(c->priv_data, "preset", h264Preset, 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set_int(c->priv_data, "crf", h264Quality, 0);
}

void aacSound(AVCodecContext* c) {
    c->profile = FF_PROFILE_AAC_LOW;
    c->bit_rate = 192000;
}

// mkv: each worker's FFV1 encoder is what weighs: it zero-fills a packet buffer for the worst case,
// about 157 bytes a pixel (81.5 MB at 960x540, measured), so fewer encoders code their 4 slices each on
// more threads; the slots hold only drawn frames and packets.
plan ffv1Plan(std::size_t pixels, int cores) {
    plan p;
    p.workers = int(std::clamp<std::size_t>((200u << 20) / (pixels * (160 + 4)), 1, std::size_t(cores)));
    p.slots = std::min(2 * cores, 4 * p.workers);
    p.encoderThreads = std::clamp(cores / p.workers, 1, 4);  // one a slice
    return p;
}

void ffv1Picture(AVCodecContext* c, int, const plan& p) {
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_range = AVCOL_RANGE_JPEG;
    c->level = 3;  // a CRC on every slice
    c->gop_size = 1;
    c->thread_count = p.encoderThreads;  // frames are encoded side by side, each by this many threads
    c->thread_type = FF_THREAD_SLICE;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    av_opt_set_int(c->priv_data, "slices", 4, 0);
    av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
    av_opt_set(c->priv_data, "coder", "rice", 0);  // 4% larger than the range coder, twice as fast both ways
    av_opt_set_int(c->priv_data, "context", 1, 0);
}

void flacSound(AVCodecContext* c) { c->flags |= AV_CODEC_FLAG_BITEXACT; }

const container mp4 = {"mp4", "libx264", "libx264", AV_PIX_FMT_YUV420P, AV_CODEC_ID_AAC, "AAC", AV_SAMPLE_FMT_FLTP,
                       48000, "movflags=+faststart", true, false, h264Plan, h264Picture, aacSound};
const container mkv = {"matroska", "ffv1", "FFV1", AV_PIX_FMT_BGR0, AV_CODEC_ID_FLAC, "FLAC", AV_SAMPLE_FMT_S16,
                       piece::rate, "", false, true, ffv1Plan, ffv1Picture, flacSound};

const container& containerOf(format kind) { return kind == format::mp4 ? mp4 : mkv; }

struct freeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct freeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct freePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct freeResampler {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct freeScaler {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct freeFifo {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
// Closes the file, if it is open, and frees the muxer.
struct freeMuxer {
    void operator()(AVFormatContext* f) const {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using codecContext = std::unique_ptr<AVCodecContext, freeCodec>;
using frame = std::unique_ptr<AVFrame, freeFrame>;

frame pictureFrame(AVPixelFormat format, int width, int height) {
    frame f(av_frame_alloc());
    if (!f) return f;
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0) f.reset();
    return f;
}

// One encoder and the stream it feeds; packets go to the muxer interleaved with the other stream's.
struct track {
    codecContext codec;
    AVStream* stream = nullptr;
};

// Everything that turns frame buffers and the WAV image into packets in a file.
class encoder {
public:
    encoder(const videoSettings& settings, const plan& layout)
        : settings(settings), kind(containerOf(settings.kind)), layout(layout) {}

    failure open(const std::string& path);
    // Another picture encoder with the same settings, for encoding frames apart (framesEncodedApart).
    failure openPictureEncoder(codecContext& made) const;
    failure writeFrame(AVFrame* picture, long k);  // sends frame k, writes what comes out
    failure writePacket(AVPacket* p, long k);      // frame k, encoded elsewhere
    bool sameStream(const AVCodecContext* other) const;  // the other encoder's header is the stream's
    // The soundtrack's first inputFrames frames, once it is made, or at once when waiting for it.
    failure writeSoundUntil(long inputFrames, bool wait);
    failure finish(long frames);  // the sound up to the end of that many frames; flushes, closes the file

    int width() const { return screen::width * settings.scale; }
    int height() const { return screen::height * settings.scale; }

private:
    failure openPicture();
    failure openSound();
    failure drain(track& t);
    failure resample(const std::uint8_t* in, int count);
    failure encodeSound(bool last);

    videoSettings settings;
    const container& kind;
    plan layout;
    std::unique_ptr<AVFormatContext, freeMuxer> muxer;
    track picture, sound;
    std::unique_ptr<AVPacket, freePacket> packet{av_packet_alloc()};
    std::unique_ptr<SwrContext, freeResampler> resampler;
    std::unique_ptr<AVAudioFifo, freeFifo> resampled;
    frame soundFrame;
    // The soundtrack is made while the first frames are drawn and encoded; the muxer holds their
    // packets until the sound catches up.
    std::future<std::vector<std::uint8_t>> soundtrackMade = std::async(std::launch::async, piece::soundtrack);
    std::vector<std::uint8_t> wav;
    long soundFed = 0;     // frames of the WAV image given to the resampler
    std::int64_t soundSent = 0;  // samples given to the encoder
};

failure encoder::open(const std::string& path) {
    std::string url = "file:" + path;  // no other protocol, whatever the name looks like
    AVFormatContext* made = nullptr;
    if (int e = avformat_alloc_output_context2(&made, nullptr, kind.muxer, url.c_str()); e < 0)
        return failed("the container", e);
    muxer.reset(made);
    muxer->flags |= AVFMT_FLAG_BITEXACT;  // no library version or random identifier in the file
    for (const auto& [key, value] : videoTags) av_dict_set(&muxer->metadata, key, value, 0);
    if (!packet) return failed("memory", AVERROR(ENOMEM));

    if (failure f = openPicture()) return f;
    if (failure f = openSound()) return f;

    if (int e = avio_open(&muxer->pb, url.c_str(), AVIO_FLAG_WRITE); e < 0) return failed("opening", e);
    if (kind.needsSeekable && !(muxer->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return failure("an mp4 file needs to be seekable (its index is written last); .mkv can go to a pipe");
    AVDictionary* options = nullptr;
    if (int e = av_dict_parse_string(&options, kind.muxerOptions, "=", ":", 0); e < 0) {
        av_dict_free(&options);
        return failed("the container's options", e);
    }
    int e = avformat_write_header(muxer.get(), &options);
    av_dict_free(&options);
    if (e < 0) return failed("writing the header", e);
    avio_flush(muxer->pb);  // in the file at once: a full disk or a closed pipe shows before any frame is drawn
    return {};
}

failure encoder::openPictureEncoder(codecContext& made) const {
    const AVCodec* codec = avcodec_find_encoder_by_name(kind.pictureCodec);
    if (!codec) return failure(std::string("this FFmpeg has no ") + kind.pictureName + " encoder");
    made.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = made.get();
    if (!c) return failed("the video encoder", AVERROR(ENOMEM));
    c->width = width();
    c->height = height();
    c->pix_fmt = kind.pixels;
    c->time_base = {1, settings.fps};
    c->framerate = {settings.fps, 1};
    c->sample_aspect_ratio = {1, 1};
    c->color_primaries = AVCOL_PRI_BT709;
    kind.setPicture(c, settings.fps, layout);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int e = avcodec_open2(c, codec, nullptr); e < 0) return failed("opening the video encoder", e);
    return {};
}

failure encoder::openPicture() {
    if (failure f = openPictureEncoder(picture.codec)) return f;
    AVCodecContext* c = picture.codec.get();

    picture.stream = avformat_new_stream(muxer.get(), nullptr);
    if (!picture.stream) return failed("the video stream", AVERROR(ENOMEM));
    picture.stream->time_base = c->time_base;
    picture.stream->avg_frame_rate = c->framerate;
    picture.stream->r_frame_rate = c->framerate;
    if (int e = avcodec_parameters_from_context(picture.stream->codecpar, c); e < 0) return failed("the video stream", e);
    return {};
}

failure encoder::openSound() {
    const AVCodec* codec = avcodec_find_encoder(kind.soundCodec);
    if (!codec) return failure(std::string("this FFmpeg has no ") + kind.soundName + " encoder");
    sound.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = sound.codec.get();
    if (!c) return failed("the audio encoder", AVERROR(ENOMEM));
    c->sample_fmt = kind.samples;
    c->sample_rate = kind.sampleRate;
    c->time_base = {1, c->sample_rate};
    av_channel_layout_default(&c->ch_layout, 2);
    kind.setSound(c);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int e = avcodec_open2(c, codec, nullptr); e < 0) return failed("opening the audio encoder", e);

    sound.stream = avformat_new_stream(muxer.get(), nullptr);
    if (!sound.stream) return failed("the audio stream", AVERROR(ENOMEM));
    sound.stream->time_base = c->time_base;
    if (int e = avcodec_parameters_from_context(sound.stream->codecpar, c); e < 0) return failed("the audio stream", e);

    // The WAV image's 16-bit stereo at 24 kHz into what the encoder takes; for FLAC that is the same,
    // and the resampler copies the samples unchanged.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* made = nullptr;
    if (int e = swr_alloc_set_opts2(&made, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                                    AV_SAMPLE_FMT_S16, piece::rate, 0, nullptr);
        e < 0)
        return failed("the resampler", e);
    resampler.reset(made);
    if (int e = swr_init(made); e < 0) return failed("the resampler", e);
    int frameSize = c->frame_size > 0 ? c->frame_size : 4096;
    resampled.reset(av_audio_fifo_alloc(c->sample_fmt, 2, frameSize));
    soundFrame.reset(av_frame_alloc());
    if (!resampled || !soundFrame) return failed("the audio buffers", AVERROR(ENOMEM));
    soundFrame->format = c->sample_fmt;
    soundFrame->sample_rate = c->sample_rate;
    soundFrame->nb_samples = frameSize;
    if (int e = av_channel_layout_copy(&soundFrame->ch_layout, &c->ch_layout); e < 0) return failed("the audio buffers", e);
    if (int e = av_frame_get_buffer(soundFrame.get(), 0); e < 0) return failed("the audio buffers", e);
    return {};
}

// Writes every packet the encoder has ready.
failure encoder::drain(track& t) {
    for (;;) {
        int e = avcodec_receive_packet(t.codec.get(), packet.get());
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return {};
        if (e < 0) return failed("encoding", e);
        if (packet->duration == 0 && &t == &picture) packet->duration = 1;  // one frame, for the last one's sake
        av_packet_rescale_ts(packet.get(), t.codec->time_base, t.stream->time_base);
        packet->stream_index = t.stream->index;
        if (int e = av_interleaved_write_frame(muxer.get(), packet.get()); e < 0) return failed("writing", e);
    }
}

bool encoder::sameStream(const AVCodecContext* other) const {
    const AVCodecParameters* p = picture.stream->codecpar;
    return other->extradata_size == p->extradata_size &&
           (p->extradata_size == 0 || std::memcmp(other->extradata, p->extradata, std::size_t(p->extradata_size)) == 0);
}

failure encoder::writePacket(AVPacket* p, long k) {
    p->pts = p->dts = k;
    p->duration = 1;
    av_packet_rescale_ts(p, picture.codec->time_base, picture.stream->time_base);
    p->stream_index = picture.stream->index;
    if (int e = av_interleaved_write_frame(muxer.get(), p); e < 0) return failed("writing", e);
    return {};
}

failure encoder::writeFrame(AVFrame* f, long k) {
    f->pts = k;
    if (int e = avcodec_send_frame(picture.codec.get(), f); e < 0) return failed("encoding a frame", e);
    return drain(picture);
}

// Hands the resampled samples to the encoder a frame's worth at a time; the last, shorter one too.
failure encoder::encodeSound(bool last) {
    AVCodecContext* c = sound.codec.get();
    int frameSize = soundFrame->nb_samples;
    while (av_audio_fifo_size(resampled.get()) >= frameSize || (last && av_audio_fifo_size(resampled.get()) > 0)) {
        if (int e = av_frame_make_writable(soundFrame.get()); e < 0) return failed("the audio buffers", e);
        int n = av_audio_fifo_read(resampled.get(), reinterpret_cast<void**>(soundFrame->data), frameSize);
        if (n < 0) return failed("the audio buffers", n);
        soundFrame->nb_samples = n;
        soundFrame->pts = soundSent;
        soundSent += n;
        int e = avcodec_send_frame(c, soundFrame.get());
        soundFrame->nb_samples = frameSize;
        if (e < 0) return failed("encoding the sound", e);
        if (failure f = drain(sound)) return f;
    }
    return {};
}

// Resamples count frames of 16-bit stereo at in into the queue; no input flushes what the resampler holds.
failure encoder::resample(const std::uint8_t* in, int count) {
    int room = swr_get_out_samples(resampler.get(), count);
    if (room < 0) return failed("resampling", room);
    if (room == 0) return {};
    AVSampleFormat format = sound.codec->sample_fmt;
    bool planar = av_sample_fmt_is_planar(format);
    int bytes = av_samples_get_buffer_size(nullptr, planar ? 1 : 2, room, format, 1);
    if (bytes < 0) return failed("resampling", bytes);
    std::vector<std::uint8_t> left(static_cast<std::size_t>(bytes)), right(planar ? left.size() : 0);
    std::uint8_t* out[2] = {left.data(), right.data()};
    int got = swr_convert(resampler.get(), out, room, in ? &in : nullptr, count);
    if (got < 0) return failed("resampling", got);
    if (av_audio_fifo_write(resampled.get(), reinterpret_cast<void**>(out), got) < got)
        return failed("the audio buffers", AVERROR(ENOMEM));
    return {};
}

failure encoder::writeSoundUntil(long inputFrames, bool wait) {
    if (wav.empty()) {
        if (!wait && soundtrackMade.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
        wav = soundtrackMade.get();
    }
    long count = std::min(inputFrames, long(piece::mixLength / 2)) - soundFed;
    if (count <= 0) return {};
    failure f = resample(wav.data() + piece::wavHeaderSize + std::size_t(soundFed) * 4, int(count));
    soundFed += count;
    if (f) return f;
    return encodeSound(false);
}

failure encoder::finish(long frames) {
    if (failure f = writeSoundUntil(frames * piece::rate / settings.fps, true)) return f;
    if (failure f = resample(nullptr, 0)) return f;
    if (failure f = encodeSound(true)) return f;

    for (track* t : {&picture, &sound}) {
        if (int e = avcodec_send_frame(t->codec.get(), nullptr); e < 0) return failed("flushing", e);
        if (failure f = drain(*t)) return f;
    }
    if (int e = av_write_trailer(muxer.get()); e < 0) return failed("writing the index", e);
    if (muxer->pb->error < 0) return failed("writing", muxer->pb->error);
    if (int e = avio_closep(&muxer->pb); e < 0) return failed("closing", e);
    return {};
}

// What one slot of frames ahead holds: the drawn frame, and it made into what the muxer takes: a
// picture for the one encoder, or a packet from the worker's own encoder (framesEncodedApart: the
// worker's own picture, enlarged, goes in and is free again as soon as the packet is out).
struct slot {
    std::vector<std::uint8_t> drawn = std::vector<std::uint8_t>(screen::size);  // zero-filled, see scene.hpp
    frame picture;
    std::unique_ptr<SwsContext, freeScaler> scaler;
    std::unique_ptr<AVPacket, freePacket> packet;
};

// Each pixel as a block of scale x scale, bytes unchanged.
void enlarge(const std::uint8_t* bgr0, int scale, AVFrame* out) {
    std::vector<std::uint32_t> row(std::size_t(screen::width) * scale);
    for (int y = 0; y < screen::height; ++y) {
        for (int x = 0; x < screen::width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, bgr0 + (std::size_t(y) * screen::width + x) * 4, 4);
            for (int i = 0; i < scale; ++i) row[std::size_t(x) * scale + i] = pixel;
        }
        for (int i = 0; i < scale; ++i)
            std::memcpy(out->data[0] + std::ptrdiff_t(y * scale + i) * out->linesize[0], row.data(), row.size() * 4);
    }
}

// A slot for the one encoder: the drawn frame is converted into a picture of the encoder's format.
failure prepareConverter(slot& s, const encoder& out, AVPixelFormat pixels) {
    s.picture = pictureFrame(pixels, out.width(), out.height());
    if (!s.picture) return failed("the frame buffers", AVERROR(ENOMEM));
    // Nearest neighbour keeps every pixel a sharp block; at scale 1 the chroma is the 2x2 average.
    s.scaler.reset(sws_getContext(screen::width, screen::height, AV_PIX_FMT_BGR0, out.width(), out.height(), pixels,
                                  SWS_POINT, nullptr, nullptr, nullptr));
    if (!s.scaler) return failure("no converter from bgr0 to the encoder's pixels");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // RGB of full range in, BT.709 YUV of limited range out; brightness, contrast, saturation as they are
    if (sws_setColorspaceDetails(s.scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0)
        return failure("the converter has no BT.709");
    return {};
}

}  // namespace

failure encodeVideo(const videoSettings& settings, const std::string& path, progress& line) {
    av_log_set_level(AV_LOG_ERROR);  // the libraries' errors only: this tool tells the rest
    const container& kind = containerOf(settings.kind);
    const int cores = framesAhead::cores();
    const plan layout = kind.planFor(std::size_t(screen::width * settings.scale) * std::size_t(screen::height * settings.scale), cores);
    encoder out(settings, layout);
    if (failure f = out.open(path)) return f;

    const int workerCount = kind.framesEncodedApart ? layout.workers : 0;
    std::vector<slot> slots(static_cast<std::size_t>(layout.slots));
    std::vector<codecContext> ownEncoders(static_cast<std::size_t>(workerCount));
    std::vector<frame> ownPictures(static_cast<std::size_t>(workerCount));
    for (std::size_t w = 0; w < ownEncoders.size(); ++w) {
        if (failure f = out.openPictureEncoder(ownEncoders[w])) return f;
        if (!out.sameStream(ownEncoders[w].get())) return failure("the picture encoders disagree on the stream's header");
        ownPictures[w] = pictureFrame(kind.pixels, out.width(), out.height());
        if (!ownPictures[w]) return failed("the frame buffers", AVERROR(ENOMEM));
    }
    for (slot& s : slots) {
        if (kind.framesEncodedApart) {
            s.packet.reset(av_packet_alloc());
            if (!s.packet) return failed("the frame buffers", AVERROR(ENOMEM));
        } else if (failure f = prepareConverter(s, out, kind.pixels)) {
            return f;
        }
    }

    const long total = settings.frames > 0 ? std::min<long>(settings.frames, piece::frameCount(settings.fps))
                                           : piece::frameCount(settings.fps);
    framesAhead ahead(total, layout.slots, [&](long k, int index, int worker) -> failure {
        slot& s = slots[std::size_t(index)];
        screen{s.drawn.data()}.draw(double(k) / settings.fps);
        if (!kind.framesEncodedApart) {
            // The encoder may still hold this slot's last picture: then this one gets a buffer of its own
            if (int e = av_frame_make_writable(s.picture.get()); e < 0) return failed("the frame buffers", e);
            const std::uint8_t* in[1] = {s.drawn.data()};
            const int stride[1] = {screen::width * 4};
            sws_scale(s.scaler.get(), in, stride, 0, screen::height, s.picture->data, s.picture->linesize);
            return {};
        }
        AVFrame* picture = ownPictures[std::size_t(worker)].get();
        enlarge(s.drawn.data(), settings.scale, picture);
        picture->pts = k;
        AVCodecContext* own = ownEncoders[std::size_t(worker)].get();
        if (int e = avcodec_send_frame(own, picture); e < 0) return failed("encoding a frame", e);
        if (int e = avcodec_receive_packet(own, s.packet.get()); e < 0) return failed("encoding a frame", e);
        return {};
    }, workerCount);

    for (long k = 0; k < total; ++k) {
        int index = ahead.take(k);
        if (index < 0) return ahead.failed();
        slot& s = slots[std::size_t(index)];
        failure f = kind.framesEncodedApart ? out.writePacket(s.packet.get(), k) : out.writeFrame(s.picture.get(), k);
        ahead.release(k);
        if (f) return f;
        if (failure g = out.writeSoundUntil((k + 1) * piece::rate / settings.fps, false)) return g;
        line.update(k + 1);
    }
    return out.finish(total);
}

}  // namespace capture
