// tuscabi-capture — the piece rendered to files instead of a screen and a loudspeaker.
//
//   tuscabi-capture frame T OUT     the frame at T seconds (a decimal number from 0 up), drawn into a fresh
//                                   zero-filled buffer: OUT ending in .png gets an 8-bit RGB PNG of 960x540,
//                                   any other OUT the raw 2,073,600-byte buffer (bgr0, rows top to bottom)
//   tuscabi-capture raw [--fps N]   every frame t = k/N (N = 30) while t < 72, raw, one after another, to
//                                   standard output: the stream a video encoder reads, for example
//                                     tuscabi-capture raw | ffmpeg -f rawvideo -pix_fmt bgr0 -s 960x540
//                                       -r 30 -i - -i tuscabi.wav -pix_fmt yuv420p tuscabi.mp4
//   tuscabi-capture sheet OUT.png   a contact sheet: 24 frames at evenly spaced times, at a quarter of their
//                                   size, in a grid of 6 by 4
//   tuscabi-capture wav OUT.wav     the soundtrack's WAV image, byte for byte as the piece plays it
//
// Exit status 0 when done, 1 when an output could not be written, 2 for bad arguments. A file is written
// beside its target and renamed into place, so a failure never leaves a partial file behind. A reader that
// closes the raw stream early ends it quietly with status 0.
#include "scene.hpp"
#include "score.hpp"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace piece;

namespace {

constexpr std::string_view usage =
    "usage: tuscabi-capture frame T OUT        frame at T seconds (.png or raw bgr0)\n"
    "       tuscabi-capture raw [--fps N]      every frame below 72 s, raw bgr0, to standard output\n"
    "       tuscabi-capture sheet OUT.png      contact sheet of the piece\n"
    "       tuscabi-capture wav OUT.wav        the soundtrack\n";

constexpr double length = 72;  // seconds of the piece

using bytes = std::vector<std::uint8_t>;

// Joins the pieces of a message.
std::string text(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (std::string_view piece : pieces) joined.append(piece);
    return joined;
}

int badArguments(const std::string& why) {
    std::fprintf(stderr, "tuscabi-capture: %s\n%.*s", why.c_str(), int(usage.size()), usage.data());
    return 2;
}

int cannotWrite(const std::string& target, const std::string& why) {
    std::fprintf(stderr, "tuscabi-capture: cannot write %s: %s\n", target.c_str(), why.c_str());
    return 1;
}

// A decimal number: digits with an optional fraction and exponent, no sign, no hex, no inf or nan.
std::optional<double> decimal(std::string_view text) {
    std::size_t i = 0, digits = 0;
    auto run = [&] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
        return n;
    };
    digits += run();
    if (i < text.size() && text[i] == '.') ++i, digits += run();
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (run() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bytes frame(double t) {
    bytes buffer(screen::size);
    screen{buffer.data()}.draw(t);
    return buffer;
}

// Writes through `fill` into a fresh file beside `target`, then renames it into place.
int writeFile(const std::string& target, const std::function<bool(std::FILE*)>& fill) {
    namespace fs = std::filesystem;
    fs::path path(target);
    if (path.filename().empty()) return cannotWrite(target, "not a file name");
    std::string temporary = (path.parent_path() / text({".", path.filename().string(), ".XXXXXX"})).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0) return cannotWrite(target, std::strerror(errno));
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // mkstemp makes the file private; the result should not be

    std::FILE* file = fdopen(fd, "wb");
    bool written = file != nullptr && fill(file) && std::fflush(file) == 0 && !std::ferror(file);
    int error = errno;
    if (file ? std::fclose(file) != 0 : close(fd) != 0) written = false, error = errno;
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) written = false, error = errno;
    if (!written) {
        std::remove(temporary.c_str());
        return cannotWrite(target, error ? std::strerror(error) : "write failed");
    }
    return 0;
}

bool putBytes(std::FILE* file, const bytes& data) {
    return std::fwrite(data.data(), 1, data.size(), file) == data.size();
}

// An 8-bit RGB PNG of an image given as bgr0 pixels.
bool putPng(std::FILE* file, const std::uint8_t* bgr0, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    bytes rgb(std::size_t(width) * height * 3);
    for (std::size_t p = 0; p < std::size_t(width) * height; ++p) {
        rgb[3 * p + 0] = bgr0[4 * p + 2];
        rgb[3 * p + 1] = bgr0[4 * p + 1];
        rgb[3 * p + 2] = bgr0[4 * p + 0];
    }
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

int captureFrame(double t, const std::string& out) {
    bytes buffer = frame(t);
    if (endsWith(out, ".png"))
        return writeFile(out, [&](std::FILE* f) { return putPng(f, buffer.data(), screen::width, screen::height); });
    return writeFile(out, [&](std::FILE* f) { return putBytes(f, buffer); });
}

int captureRaw(int fps) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as EPIPE, which ends the stream quietly
    bytes buffer(screen::size);     // one buffer serves every frame: each draw repaints it whole
    for (long k = 0;; ++k) {
        double t = double(k) / fps;
        if (!(t < length)) break;
        screen{buffer.data()}.draw(t);
        for (std::size_t done = 0; done < buffer.size();) {
            ssize_t n = write(STDOUT_FILENO, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EPIPE) return 0;
            if (n < 0) return cannotWrite("standard output", std::strerror(errno));
            done += std::size_t(n);
        }
    }
    return 0;
}

// Frames at the middle of 24 equal spans of the piece, each shrunk to a quarter by averaging 4x4 pixels.
int captureSheet(const std::string& out) {
    constexpr int columns = 6, rows = 4, shrink = 4, gap = 4;
    constexpr int cellWidth = screen::width / shrink, cellHeight = screen::height / shrink;
    constexpr int width = columns * cellWidth + (columns + 1) * gap;
    constexpr int height = rows * cellHeight + (rows + 1) * gap;
    bytes sheet(std::size_t(width) * height * 4);
    for (int n = 0; n < columns * rows; ++n) {
        bytes buffer = frame(length * (n + 0.5) / (columns * rows));
        int left = gap + (n % columns) * (cellWidth + gap), top = gap + (n / columns) * (cellHeight + gap);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    int sum = 0;
                    for (int dy = 0; dy < shrink; ++dy)
                        for (int dx = 0; dx < shrink; ++dx)
                            sum += buffer[((y * shrink + dy) * screen::width + x * shrink + dx) * 4 + channel];
                    sheet[(std::size_t(top + y) * width + left + x) * 4 + channel] =
                        std::uint8_t(sum / (shrink * shrink));
                }
    }
    return writeFile(out, [&](std::FILE* f) { return putPng(f, sheet.data(), width, height); });
}

int captureWav(const std::string& out) {
    bytes image = soundtrack();
    return writeFile(out, [&](std::FILE* f) { return putBytes(f, image); });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return badArguments("no command given");
    const std::string& command = args[0];
    auto arity = [&](std::size_t operands) {
        return args.size() == operands + 1 ? std::optional<int>{}
               : args.size() < operands + 1 ? badArguments(text({command, ": missing argument"}))
                                            : badArguments(text({command, ": unexpected argument '", args[operands + 1], "'"}));
    };

    if (command == "frame") {
        if (auto status = arity(2)) return *status;
        std::optional<double> t = decimal(args[1]);
        if (!t) return badArguments(
                      text({"frame: T must be a finite decimal number of seconds from 0 up, not '", args[1], "'"}));
        return captureFrame(*t, args[2]);
    }
    if (command == "raw") {
        if (args.size() == 1) return captureRaw(30);
        if (args[1] != "--fps") return badArguments(text({"raw: unexpected argument '", args[1], "'"}));
        if (auto status = arity(2)) return *status;
        const std::string& n = args[2];
        bool whole = !n.empty() && n.size() <= 4 && n.find_first_not_of("0123456789") == std::string::npos;
        int fps = whole ? std::atoi(n.c_str()) : 0;
        if (fps < 1 || fps > 1000) return badArguments(text({"raw: --fps takes a whole number from 1 to 1000, not '", n, "'"}));
        return captureRaw(fps);
    }
    if (command == "sheet") {
        if (auto status = arity(1)) return *status;
        return captureSheet(args[1]);
    }
    if (command == "wav") {
        if (auto status = arity(1)) return *status;
        return captureWav(args[1]);
    }
    return badArguments(text({"unknown command '", command, "'"}));
}
