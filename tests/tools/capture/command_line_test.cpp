// The command line, parsed in process: what each accepted form asks for.
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace capture;

namespace {

// Takes the vector by value so that a test can pass a braced list or a row's args alike. An
// accepted command line comes back as a request, a refused one as the message text.
std::variant<request, std::string> parsed(std::vector<std::string> args) { return parse(args); }

TEST(commandLine, AcceptedFormsAskForWhatTheySay) {
    struct {
        std::vector<std::string> args;
        action what;
        format kind;
        std::string out;
        int fps, scale;
        bool quiet;
    } cases[] = {
        {{"frame", "30", "a.png"}, action::frame, format::png, "a.png", 30, 1, false},
        {{"frame", "30", "A.PNG"}, action::frame, format::png, "A.PNG", 30, 1, false},
        {{"frame", "30", "a.Raw"}, action::frame, format::bgr0, "a.Raw", 30, 1, false},
        {{"frame", "30", "a.bgr0"}, action::frame, format::bgr0, "a.bgr0", 30, 1, false},
        {{"frame", "30", "-"}, action::frame, format::png, "-", 30, 1, false},
        {{"frame", "30", "/dev/null"}, action::frame, format::png, "/dev/null", 30, 1, false},
        {{"frame", "30", "/dev/null.raw"}, action::frame, format::bgr0, "/dev/null.raw", 30, 1, false},
        {{"sheet", "s.PnG"}, action::sheet, format::png, "s.PnG", 30, 1, false},
        {{"wav", "t.WAV"}, action::wav, format::wav, "t.WAV", 30, 1, false},
        {{"wav", "-"}, action::wav, format::wav, "-", 30, 1, false},
        {{"wav", "--", "-x.wav"}, action::wav, format::wav, "-x.wav", 30, 1, false},
        {{"raw"}, action::raw, format::png, "", 30, 1, false},
        {{"raw", "--fps", "00001"}, action::raw, format::png, "", 1, 1, false},
        {{"raw", "--fps=0030"}, action::raw, format::png, "", 30, 1, false},
        {{"raw", "--fps", "1000"}, action::raw, format::png, "", 1000, 1, false},
        {{"video", "v.mp4"}, action::video, format::mp4, "v.mp4", 30, 2, false},
        {{"video", "v.MKV"}, action::video, format::mkv, "v.MKV", 30, 1, false},
        {{"video", "--fps=60", "v.mp4", "--scale", "4", "--quiet"}, action::video, format::mp4, "v.mp4", 60, 4, true},
        {{"video", "v.mkv", "--scale=02", "--fps", "60", "--fps", "24"}, action::video, format::mkv, "v.mkv", 24, 2, false},
        {{"--help"}, action::help, format::png, "", 30, 1, false},
        {{"video", "bad.avi", "-h"}, action::help, format::png, "", 30, 1, false},
        {{"frame", "--version"}, action::version, format::png, "", 30, 1, false},
    };
    // Rows are checked field by field, so a mismatch names the field, and SCOPED_TRACE adds the
    // whole command line to the failure.
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto p = parsed(c.args);
        // Has to be an ASSERT: reading the request out of a variant that holds the message would
        // throw. The message is printed if the form was refused.
        ASSERT_TRUE(std::holds_alternative<request>(p)) << std::get<std::string>(p);
        const request& r = std::get<request>(p);
        EXPECT_EQ(r.what, c.what);
        EXPECT_EQ(r.out, c.out);
        // A row with an empty out, such as raw or --help, writes to no named file, so the
        // format::png in it is a filler that is not compared.
        if (!c.out.empty()) {
            EXPECT_EQ(r.kind, c.kind);
        }
        EXPECT_EQ(r.fps, c.fps);
        // Scale is compared for video alone, where the default depends on the container: 2 for
        // v.mp4, 1 for v.MKV. The 1 in the other rows is unchecked.
        if (c.what == action::video) {
            EXPECT_EQ(r.scale, c.scale);
        }
        EXPECT_EQ(r.quiet, c.quiet);
    }
    // Compared exactly, not nearly: the parsed text must give the same double as the literal in
    // the source.
    EXPECT_EQ(std::get<request>(parsed({"frame", "12.5e0", "a.png"})).t, 12.5);
    EXPECT_EQ(std::get<request>(parsed({"frame", "71.999", "a.png"})).t, 71.999);
}

TEST(commandLine, AFrameOutsideThePieceNamesTheRange) {
    // The range is half open, so 72 itself is refused however it is written, while 71.999 in the
    // test above is accepted.
    for (std::string t : {"72", "72.0", "100", "-1"}) {
        auto p = parsed({"frame", t, "a.png"});
        ASSERT_TRUE(std::holds_alternative<std::string>(p)) << t;
        EXPECT_NE(std::get<std::string>(p).find("[0, 72)"), std::string::npos) << std::get<std::string>(p);
    }
}

TEST(commandLine, UsageHasALineForEveryCommand) {
    for (std::string command : {"frame T OUT", "sheet OUT", "wav OUT", "raw [--fps N]", "video OUT"}) {
        // The newline and two spaces tie the match to the start of an indented line; a command
        // mentioned in the middle of a sentence does not count.
        std::size_t at = usage.find("\n  " + command);
        EXPECT_NE(at, std::string::npos) << command;
    }
}

}  // namespace
