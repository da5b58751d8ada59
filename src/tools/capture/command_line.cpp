/*
 * Turns the argument list into either a request or one message saying what is wrong with it; the
 * file system is consulted only to learn whether an output is a stream. A table gives each command
 * its operand count, options and extensions, so one loop in parse() serves them all. That loop
 * sorts arguments into options and operands, and the operands are checked after it, because the
 * output's format decides both the default scale and whether a pipe is acceptable.
 */
#include "command_line.hpp"

#include "piece.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace capture {

const std::string_view usage =
    "usage: tuscabi-capture COMMAND ARGUMENTS\n"
    "  frame T OUT                      the frame at T seconds, 0 <= T < 72: OUT.png, or OUT.raw / OUT.bgr0\n"
    "  sheet OUT.png                    a contact sheet: 24 frames, shrunk, in a grid of 6 by 4\n"
    "  wav OUT.wav                      the soundtrack, byte for byte as the piece plays it\n"
    "  raw [--fps N]                    every frame below 72 s, raw bgr0, to standard output\n"
    "  video OUT [--fps N] [--scale K]  OUT.mp4 to share (H.264 + AAC) or OUT.mkv, lossless (FFV1 + FLAC)\n"
    "options:\n"
    "  --fps N, --fps=N   frames a second, 1 to 1000 (30); the video lasts 72 s whatever N is\n"
    "  --scale K          K times 960x540, 1 to 4, pixels as sharp blocks (mp4: 2, mkv: 1)\n"
    "  --quiet            no progress line\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "OUT may be - for standard output (frame: PNG) or an existing device or FIFO, except for video.\n"
    "Exit status: 0 done, 1 an output could not be written, 2 bad arguments.\n";

const std::string_view version = "tuscabi-capture 1.0\n";

namespace {

// The operand count includes the output name, which parse() takes to be the last operand whenever
// the count is above 0.
struct command {
    std::string_view name;
    action what;
    int operands;
    std::vector<std::string_view> options;  // each takes a value except --quiet
    std::vector<std::pair<std::string_view, format>> extensions;  // the first is the default
};

// An option added here needs its own branch in parse() too: a listed option that is neither
// --quiet nor --fps is read as --scale.
const command commands[] = {
    {"frame", action::frame, 2, {}, {{".png", format::png}, {".raw", format::bgr0}, {".bgr0", format::bgr0}}},
    {"sheet", action::sheet, 1, {}, {{".png", format::png}}},
    {"wav", action::wav, 1, {}, {{".wav", format::wav}}},
    {"raw", action::raw, 0, {"--fps"}, {}},
    {"video", action::video, 1, {"--fps", "--scale", "--quiet"}, {{".mp4", format::mp4}, {".mkv", format::mkv}}},
};

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q.append(text);
    q.push_back('\'');
    return q;
}

// A decimal number: digits with an optional fraction and exponent, no sign, no hex, no inf or nan.
std::optional<double> decimal(std::string_view text) {
    std::size_t i = 0, digits = 0;
    // Moves i past a run of digits and returns its length, so 0 tells that a required group is
    // missing.
    auto run = [&] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
        return n;
    };
    digits += run();
    if (i < text.size() && text[i] == '.') ++i, digits += run();
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "" stop here.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (run() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // The syntax is settled by now, so strtod never sees the spaces, signs or hex it would accept;
    // the copy supplies the terminating null a string_view may lack.
    double value = std::strtod(std::string(text).c_str(), nullptr);
    // "1e999" is well formed but overflows to infinity, and is refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A whole number from low to high, digits only; leading zeros do not count against its length.
std::optional<int> whole(std::string_view text, int low, int high) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // For "000" the search finds nothing and min() brings npos down to the length, leaving an
    // empty view that counts as 0.
    std::string_view significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // Nine digits reach at most 999,999,999, which a 32-bit int holds, so atoi cannot overflow.
    if (significant.size() > 9) return std::nullopt;
    int value = significant.empty() ? 0 : std::atoi(std::string(significant).c_str());
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Changes ASCII letters only, whatever the locale; the other bytes of a UTF-8 name pass through
// untouched.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// Standard output, or something that exists and is neither a regular file nor a directory.
bool isStream(const std::string& out) {
    struct stat st;
    // stat follows links, so a link to a FIFO counts as a stream; a path that does not exist does
    // not.
    return out == "-" || (stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

std::optional<format> formatOf(const command& c, const std::string& out) {
    std::string lower = lowerCase(out);
    std::size_t slash = lower.rfind('/');
    // Only the last path component is matched, and it must be longer than the extension:
    // "out/.png" has no stem and is refused.
    std::string_view name = std::string_view(lower).substr(slash == std::string::npos ? 0 : slash + 1);
    for (const auto& [extension, kind] : c.extensions)
        if (name.size() > extension.size() && name.ends_with(extension)) return kind;
    // front() needs a non-empty list: parse() calls this only for commands with operands, and each
    // of those has extensions.
    if (c.what != action::video && isStream(out)) return c.extensions.front().second;
    return std::nullopt;
}

// For frame this gives ".png, .raw or .bgr0".
std::string extensionList(const command& c) {
    std::string list;
    for (std::size_t i = 0; i < c.extensions.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == c.extensions.size() ? " or " : ", ") +
                std::string(c.extensions[i].first);
    return list;
}

request asking(action what) {
    request r;
    r.what = what;
    return r;
}

}  // namespace

std::variant<request, std::string> parse(std::span<const std::string> args) {
    // A pass of its own, ahead of every check, so help is given even when the command is unknown
    // or --help stands where a value should.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") return asking(action::help);
        if (arg == "--version") return asking(action::version);
    }
    if (args.empty()) return "no command given";
    const command* c = nullptr;
    for (const command& candidate : commands)
        if (args[0] == candidate.name) c = &candidate;
    if (!c) return "unknown command " + quoted(args[0]);
    const std::string name(c->name);

    request r = asking(c->what);
    std::optional<int> scale;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash does not make an option: "-" passes as an output name, and "-5" becomes an
        // operand that decimal() then refuses.
        if (optionsEnded || !arg.starts_with("--")) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Without an equals sign this is npos, and substr then takes the whole argument as the
        // option's name.
        std::size_t equals = arg.find('=');
        std::string option = arg.substr(0, equals);
        bool known = false;
        for (std::string_view o : c->options) known = known || o == option;
        if (!known) return name + ": unknown option " + quoted(arg);
        if (option == "--quiet") {
            if (equals != std::string::npos) return name + ": --quiet takes no value";
            r.quiet = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) value = arg.substr(equals + 1);
        else if (i + 1 < args.size()) value = args[++i];
        else return name + ": " + option + " needs a value";
        if (option == "--fps") {
            std::optional<int> fps = whole(value, 1, 1000);
            if (!fps) return name + ": --fps takes a whole number from 1 to 1000, not " + quoted(value);
            // A repeated option overwrites the earlier value: the last one wins.
            r.fps = *fps;
        } else {
            scale = whole(value, 1, 4);
            if (!scale) return name + ": --scale takes a whole number from 1 to 4, not " + quoted(value);
        }
    }

    if (operands.size() < std::size_t(c->operands)) return name + ": missing argument";
    if (operands.size() > std::size_t(c->operands))
        return name + ": unexpected argument " + quoted(operands[std::size_t(c->operands)]);
    if (c->what == action::frame) {
        // decimal() accepts no sign, so the value is never below 0 and only the upper bound is
        // left to test.
        std::optional<double> t = decimal(operands[0]);
        // The piece draws black before 0 and after its end: such a frame is a mistake, not a picture.
        if (!t || *t >= piece::length)
            return "frame: T must be a decimal number of seconds in [0, 72), not " + quoted(operands[0]);
        r.t = *t;
    }
    if (c->operands > 0) {
        r.out = operands.back();
        if (r.out.empty()) return name + ": the output name is empty";
        std::optional<format> kind = formatOf(*c, r.out);
        if (!kind) return name + ": " + quoted(r.out) + " needs a name ending in " + extensionList(*c);
        r.kind = *kind;
        // The index comes last and is written at the front: a pipe would block or fail only once the work is done
        if (r.kind == format::mp4 && isStream(r.out))
            return name + ": " + quoted(r.out) +
                   " is a pipe or device, and an mp4 file needs to be seekable (its index is written last); "
                   ".mkv can go to a pipe";
    }
    // Settled last because --scale may precede the output name: "video a.mp4" gets 2, "video
    // a.mkv" gets 1.
    r.scale = scale.value_or(r.kind == format::mp4 ? 2 : 1);
    return r;
}

}  // namespace capture
