/*
 * Reads the arguments from left to right into one commandLine, which starts as a full-screen run
 * with sound. The first argument that cannot be accepted ends the reading, and its message is
 * returned instead. A size is split by readSize and each half checked by side; nothing is printed
 * here.
 */
#include "options.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace sdlhost {

const char* const usage =
    "usage: tuscabi [--window [WxH]] [--mute]\n"
    "Plays Tuscabi, 72 seconds of picture and sound, full screen on the primary display.\n"
    "Escape ends it early.\n"
    "  --window [WxH]  in a window that can be resized, WxH pixels (960x540), not full screen\n"
    "  --mute          without sound: needs no audio output\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "Exit status: 0 played or ended early, 1 no display or no audio output, 2 bad arguments.\n";

const char* const version = "tuscabi " TUSCABI_VERSION "\n";

namespace {

constexpr int smallest = 16, largest = 16384;

std::optional<int> side(std::string_view text) {
    int n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // A number too big for int sets error, and the end check refuses trailing text such as
    // "960px". A minus sign parses and is refused by the range check below.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '+') return std::nullopt;
    if (n < smallest || n > largest) return std::nullopt;
    return n;
}

// "WxH", both sides in range.
bool readSize(std::string_view text, options& how) {
    // The first x splits the text, so "20x30x40" leaves "30x40" for the height, which side
    // refuses. The options are written only when both sides pass.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h) return false;
    how.width = *w;
    how.height = *h;
    return true;
}

// Looks at the first character only: after --window, "960" is taken as a size and then refused by
// readSize, while "--mute" stays an argument of its own.
bool looksLikeSize(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

}  // namespace

std::variant<commandLine, std::string> parseOptions(std::span<const char* const> args) {
    commandLine c;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            c.what = request::help;
        } else if (arg == "--version") {
            // Help wins over version in either order, since this replaces only play.
            if (c.what == request::play) c.what = request::version;
        } else if (arg == "--mute") {
            if (c.how.mute) return "--mute given twice";
            c.how.mute = true;
        } else if (arg == "--window" || arg.starts_with("--window=")) {
            if (c.how.windowed) return "--window given twice";
            c.how.windowed = true;
            std::string_view size;
            // "--window=" with nothing after it gives an empty size, which is refused; a bare
            // --window keeps the default size.
            if (arg != "--window")
                size = arg.substr(9);
            else if (i + 1 < args.size() && looksLikeSize(args[i + 1]))
                size = args[++i];
            else
                continue;
            if (!readSize(size, c.how))
                return "--window takes WxH, each a whole number from 16 to 16384, not '" + std::string(size) + "'";
        } else {
            return "unknown argument '" + std::string(arg) + "'";
        }
    }
    return c;
}

}  // namespace sdlhost
