// The capture tool, run as a separate process the way a person or a script runs it.
#include "scene.hpp"
#include "score.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using namespace piece;

namespace {

struct result {
    int status;
    std::string err;
};

class capture : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("capture-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool through the shell; `tail` is appended to the command line (pipes, redirections).
    result run(const std::string& arguments, const std::string& tail = "") {
        fs::path err = dir / "stderr";
        std::string command = std::string(CAPTURE_TOOL) + " " + arguments + " 2>'" + err.string() + "'" + tail;
        int status = std::system(command.c_str());
        result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(err)};
        fs::remove(err);
        return r;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static bytes readBytes(const fs::path& path) {
        std::string s = read(path);
        return {s.begin(), s.end()};
    }
};

bytes frame(double t) {
    bytes buffer(screen::size);
    screen{buffer.data()}.draw(t);
    return buffer;
}

struct picture {
    unsigned width = 0, height = 0;
    bytes rgb;
};

picture readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    EXPECT_EQ(image.format, unsigned(PNG_FORMAT_RGB)) << "an 8-bit RGB file";
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) p.width = image.width, p.height = image.height;
    return p;
}

TEST_F(capture, FrameIsTheBufferDrawIntoAFreshBufferPaints) {
    for (double t : {0.0, 5.0, 12.5, 30.0, 67.5, 1e300}) {  // any finite time has a frame
        SCOPED_TRACE(t);
        bytes expected = frame(t);
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.17g", t);

        ASSERT_EQ(run(std::string("frame ") + arg + " '" + (dir / "f.raw").string() + "'").status, 0);
        EXPECT_EQ(readBytes(dir / "f.raw"), expected);

        ASSERT_EQ(run(std::string("frame ") + arg + " '" + (dir / "f.png").string() + "'").status, 0);
        picture png = readPng(dir / "f.png");
        ASSERT_EQ(png.width, 960u);
        ASSERT_EQ(png.height, 540u);
        bytes rgb;
        for (std::size_t p = 0; p < expected.size(); p += 4)
            rgb.insert(rgb.end(), {expected[p + 2], expected[p + 1], expected[p]});
        EXPECT_EQ(png.rgb, rgb);
    }
}

TEST_F(capture, RawStreamsEveryFrameBelowTheEnd) {
    ASSERT_EQ(run("raw --fps 1", " > '" + (dir / "piece.raw").string() + "'").status, 0);
    bytes stream = readBytes(dir / "piece.raw");
    ASSERT_EQ(stream.size(), 72 * screen::size);  // t = 0, 1, ..., 71
    for (int k : {0, 1, 35, 71})
        EXPECT_TRUE(std::equal(stream.begin() + k * screen::size, stream.begin() + (k + 1) * screen::size,
                               frame(k).begin()))
            << "frame " << k;
}

TEST_F(capture, RawEndsQuietlyWhenTheReaderLeaves) {
    fs::path err = dir / "stderr";
    std::FILE* pipe = popen((std::string(CAPTURE_TOOL) + " raw 2>'" + err.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<char> part(screen::size + 1000);  // a frame and a bit, then the reader goes away
    ASSERT_EQ(std::fread(part.data(), 1, part.size(), pipe), part.size());
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read(err), "");
}

TEST_F(capture, WavIsTheSoundtrackUnchanged) {
    ASSERT_EQ(run("wav '" + (dir / "t.wav").string() + "'").status, 0);
    EXPECT_EQ(readBytes(dir / "t.wav"), soundtrack());
}

TEST_F(capture, SheetIsAGridOfShrunkFrames) {
    ASSERT_EQ(run("sheet '" + (dir / "s.png").string() + "'").status, 0);
    picture sheet = readPng(dir / "s.png");
    ASSERT_EQ(sheet.width, 6 * 240u + 7 * 4);
    ASSERT_EQ(sheet.height, 4 * 135u + 5 * 4);
    // The first cell is the frame at 1.5 s; its top-left pixel averages that frame's top-left 4x4 block.
    bytes first = frame(1.5);
    for (int channel = 0; channel < 3; ++channel) {
        int sum = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) sum += first[(y * 960 + x) * 4 + (2 - channel)];
        EXPECT_EQ(sheet.rgb[(4 * sheet.width + 4) * 3 + channel], sum / 16);
    }
}

TEST_F(capture, BadArgumentsGetAMessageAndStatus2) {
    std::string out = (dir / "out.png").string();
    out.insert(out.begin(), '\'');
    out.push_back('\'');
    const std::string cases[] = {
        "",
        "film 5 " + out,
        "frame",
        "frame 5",
        "frame 5 " + out + " extra",
        "frame -1 " + out,
        "frame -0.5 " + out,
        "frame nan " + out,
        "frame inf " + out,
        "frame 1e999 " + out,
        "frame 0x10 " + out,
        "frame 5s " + out,
        "frame '' " + out,
        "frame . " + out,
        "raw 30",
        "raw --fps",
        "raw --fps 0",
        "raw --fps 2.5",
        "raw --fps x",
        "raw --fps 30 more",
        "sheet",
        "sheet a.png b.png",
        "wav",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        result r = run(arguments, " > /dev/null");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tuscabi-capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

TEST_F(capture, UnwritableOutputGetsStatus1AndLeavesNoFile) {
    fs::create_directories(dir / "taken" / "inside");  // a non-empty directory cannot be replaced by a file
    const fs::path targets[] = {dir / "missing" / "f.png", dir / "taken"};
    for (const fs::path& target : targets)
        for (std::string command : {"frame 5 ", "wav "}) {
            SCOPED_TRACE(command + target.string());
            result r = run(command + "'" + target.string() + "'");
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"taken"}) << "no temporary file is left behind";
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
}

}  // namespace
