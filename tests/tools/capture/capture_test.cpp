// The capture tool run as a separate process: what it writes, its command line, and its files in the
// face of odd targets, limits and signals.
#include "tool.hpp"

#include "sanitized.hpp"

#include "scene.hpp"
#include "score.hpp"

#include <png.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace piece;

extern char** environ;

namespace {

class capture : public toolTest {};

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
    for (double t : {0.0, 5.0, 12.5, 30.0, 67.5, 71.999}) {  // every time of the piece has a frame
        SCOPED_TRACE(t);
        bytes expected = frame(t);
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.17g", t);

        ASSERT_EQ(run(std::string("frame ") + arg + " " + quote(dir / "f.raw")).status, 0);
        EXPECT_EQ(readBytes(dir / "f.raw"), expected);

        ASSERT_EQ(run(std::string("frame ") + arg + " " + quote(dir / "f.png")).status, 0);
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
    ASSERT_EQ(run("raw --fps 1", " > " + quote(dir / "piece.raw")).status, 0);
    bytes stream = readBytes(dir / "piece.raw");
    ASSERT_EQ(stream.size(), 72 * screen::size);  // t = 0, 1, ..., 71
    for (int k : {0, 1, 35, 71})
        EXPECT_TRUE(std::equal(stream.begin() + k * screen::size, stream.begin() + (k + 1) * screen::size,
                               frame(k).begin()))
            << "frame " << k;
}

TEST_F(capture, RawEndsQuietlyWhenTheReaderLeaves) {
    fs::path err = dir / "stderr";
    std::FILE* pipe = popen((std::string(CAPTURE_TOOL) + " raw 2>" + quote(err)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<char> part(screen::size + 1000);  // a frame and a bit, then the reader goes away
    ASSERT_EQ(std::fread(part.data(), 1, part.size(), pipe), part.size());
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read(err), "");
}

TEST_F(capture, WavIsTheSoundtrackUnchanged) {
    ASSERT_EQ(run("wav " + quote(dir / "t.wav")).status, 0);
    EXPECT_EQ(readBytes(dir / "t.wav"), soundtrack());
}

TEST_F(capture, SheetIsAGridOfShrunkFrames) {
    ASSERT_EQ(run("sheet " + quote(dir / "s.png")).status, 0);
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

// "-" writes to standard output exactly what a file of that format gets; a reader that leaves early
// ends it quietly, as with raw.
TEST_F(capture, StandardOutputGetsWhatAFileGets) {
    for (std::string command : {"frame 30 ", "wav ", "sheet "}) {
        SCOPED_TRACE(command);
        std::string name = command == "wav " ? "x.wav" : "x.png";
        ASSERT_EQ(run(command + quote(dir / name)).status, 0);
        ASSERT_EQ(run(command + "-", " > " + quote(dir / "stdout")).status, 0);
        EXPECT_EQ(read(dir / "stdout"), read(dir / name));
        result early = run(command + "-", " | head -c 10 > /dev/null");
        EXPECT_EQ(early.status, 0);
        EXPECT_EQ(early.err, "");
    }
}

TEST_F(capture, HelpAndVersionGoToStandardOutput) {
    const std::string cases[] = {"--help", "-h", "frame --help", "video out.mp4 -h", "wav bad.txt --help",
                                 "raw --fps 0 -h", "--version", "video --version"};
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        result r = run(arguments, " > " + quote(dir / "stdout"));
        std::string out = read(dir / "stdout");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (arguments.ends_with("--version")) {
            EXPECT_EQ(out.rfind("tuscabi-capture ", 0), 0u) << out;
        } else {
            EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
            for (std::string command : {"frame", "sheet", "wav", "raw", "video"})
                EXPECT_NE(out.find("\n  " + command + " "), std::string::npos) << command;
        }
    }
}

TEST_F(capture, BadArgumentsGetAMessageAndStatus2BeforeAnyWork) {
    std::string out = quote(dir / "out.png");
    const std::string cases[] = {
        "",
        "film 5 " + out,
        "--fps 30",
        // operands
        "frame",
        "frame 5",
        "frame 5 " + out + " extra",
        "frame -1 " + out,
        "frame -0.5 " + out,
        "frame nan " + out,
        "frame inf " + out,
        "frame 1e999 " + out,
        "frame 72 " + out,
        "frame 72.0 " + out,
        "frame 100 " + out,
        "frame 0x10 " + out,
        "frame 5s " + out,
        "frame '' " + out,
        "frame . " + out,
        "sheet",
        "sheet a.png b.png",
        "wav",
        "video",
        "raw 30",
        // extensions and names
        "frame 5 " + quote(dir / "out.txt"),
        "frame 5 " + quote(dir / "out"),
        "frame 5 " + quote(dir / "png"),
        "frame 5 " + quote(dir / ".png"),
        "frame 5 " + quote(dir / "out.png.tmp"),
        "frame 5 ''",
        "frame 5 " + quote(dir) + "/",
        "sheet " + quote(dir / "out.jpg"),
        "sheet " + quote(dir / "out.raw"),
        "wav " + quote(dir / "out.png"),
        "wav ''",
        "video " + quote(dir / "out.avi"),
        "video " + quote(dir / "out.wav"),
        "video " + quote(dir / "out"),
        "video -",
        "video /dev/null",
        "video ''",
        // options
        "raw --fps",
        "raw --fps=",
        "raw --fps 0",
        "raw --fps 0000",
        "raw --fps 1001",
        "raw --fps 2.5",
        "raw --fps -30",
        "raw --fps +30",
        "raw --fps x",
        "raw --fps 30 more",
        "raw --scale 2",
        "raw --quiet",
        "frame --fps 30 5 " + out,
        "video " + quote(dir / "out.mp4") + " --scale 0",
        "video " + quote(dir / "out.mp4") + " --scale 5",
        "video " + quote(dir / "out.mp4") + " --scale=",
        "video " + quote(dir / "out.mp4") + " --fps 99999999999999999999",
        "video " + quote(dir / "out.mp4") + " --quiet=yes",
        "video " + quote(dir / "out.mp4") + " --verbose",
        "video " + quote(dir / "out.mp4") + " --fps",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        result r = run(arguments, " > " + quote(dir / "stdout"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tuscabi-capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_EQ(read(dir / "stdout"), "");
        EXPECT_EQ(listing(), std::vector<std::string>{"stdout"}) << "nothing written";
    }
}

// Each command that writes a file, as the fault cases below run it: the arguments before OUT, the
// extension, what follows OUT, and what goes before the command. These cases are about the file, not
// the video's length: the video is its timeline's first frames (TUSCABI_VIDEO_FRAMES), as many as
// are drawn ahead, so that every encoder runs.
struct writer {
    std::string before, extension, after, environment = "";
};
const writer writers[] = {
    {"frame 30 ", ".png", ""},
    {"sheet ", ".png", ""},
    {"wav ", ".wav", ""},
    {"video ", ".mkv", " --fps 30 --quiet", "TUSCABI_VIDEO_FRAMES=8 "},
};

// A target in d whose whole path is `length` bytes: folders of long names, then the file.
fs::path pathOfLength(const fs::path& d, std::size_t length, const std::string& extension) {
    fs::path folder = d;
    for (std::size_t rest; (rest = length - folder.string().size() - 1) > NAME_MAX;)
        folder /= std::string(std::min<std::size_t>(200, rest - 100), 'd');
    fs::create_directories(folder);
    return folder / (std::string(length - folder.string().size() - 1 - extension.size(), 'n') + extension);
}

// Targets that are not plain new files: none is ever replaced by something else, none is left
// partial, and no temporary stays behind.
TEST_F(capture, OddTargetsAreWrittenInPlaceOrRefusedNeverReplaced) {
    const std::string old = "old contents";
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    auto mode = [](const fs::path& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // A file holding `old` with these permission bits
    auto existing = [&](int bits) {
        return [&, bits](const fs::path& d, const std::string& e) {
            write(d / ("existing" + e), old);
            chmod((d / ("existing" + e)).c_str(), mode_t(bits));
            return d / ("existing" + e);
        };
    };
    struct fault {
        std::string name;
        std::function<fs::path(const fs::path& dir, const std::string& extension)> target;  // makes it
        int status;
        std::function<void(const fs::path& target)> check;  // of what is left
    };
    const fault faults[] = {
        {"a FIFO gets the stream",
         [](const fs::path& d, const std::string& e) {
             fs::path fifo = d / ("fifo" + e);
             mkfifo(fifo.c_str(), 0644);
             return fifo;
         },
         0,
         [&](const fs::path& t) {
             EXPECT_TRUE(fs::is_fifo(t));
             EXPECT_GT(fs::file_size(t.parent_path() / "copy"), 40u);
         }},
        {"a link to /dev/full: the device's error",
         [](const fs::path& d, const std::string& e) {
             fs::create_symlink("/dev/full", d / ("full" + e));
             return d / ("full" + e);
         },
         1, [](const fs::path& t) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
        {"a link to a file: the file replaced, the link kept",
         [&](const fs::path& d, const std::string& e) {
             fs::create_directory(d / "real");
             write(d / "real" / ("file" + e), old);
             fs::create_symlink("real/file" + e, d / ("link" + e));
             return d / ("link" + e);
         },
         0,
         [&](const fs::path& t) {
             EXPECT_TRUE(fs::is_symlink(t));
             std::string now = read(t.parent_path() / "real" / ("file" + t.extension().string()));
             EXPECT_GT(now.size(), 40u);
             EXPECT_EQ(mode(t.parent_path() / "real" / ("file" + t.extension().string())), 0644);
         }},
        {"a link to nothing",
         [](const fs::path& d, const std::string& e) {
             fs::create_symlink("nowhere" + e, d / ("dangling" + e));
             return d / ("dangling" + e);
         },
         1, [](const fs::path& t) { EXPECT_FALSE(fs::exists(t.parent_path() / ("nowhere" + t.extension().string()))); }},
        {"a write-protected file is kept", existing(0444), 1,
         [&](const fs::path& t) {
             EXPECT_EQ(read(t), old);
             EXPECT_EQ(mode(t), 0444);
         }},
        {"a replaced file keeps its mode", existing(0640), 0,
         [&](const fs::path& t) {
             EXPECT_NE(read(t), old);
             EXPECT_EQ(mode(t), 0640);
         }},
        {"a name of 248 bytes", [](const fs::path& d, const std::string& e) { return d / (std::string(248 - e.size(), 'n') + e); },
         0, [](const fs::path& t) { EXPECT_GT(fs::file_size(t), 40u); }},
        {"a name of 255 bytes", [](const fs::path& d, const std::string& e) { return d / (std::string(255 - e.size(), 'n') + e); },
         0, [](const fs::path& t) { EXPECT_GT(fs::file_size(t), 40u); }},
        {"a name of 256 bytes", [](const fs::path& d, const std::string& e) { return d / (std::string(256 - e.size(), 'n') + e); },
         1, [](const fs::path&) {}},
        // The temporary's path is 8 bytes longer than the target's, beyond what a path may be
        {"a path of 4,088 bytes", [](const fs::path& d, const std::string& e) { return pathOfLength(d, 4088, e); },
         0, [](const fs::path& t) { EXPECT_GT(fs::file_size(t), 40u); }},
        {"a path of 4,095 bytes", [](const fs::path& d, const std::string& e) { return pathOfLength(d, 4095, e); },
         0, [](const fs::path& t) { EXPECT_GT(fs::file_size(t), 40u); }},
        {"a path of 4,096 bytes", [](const fs::path& d, const std::string& e) { return pathOfLength(d, 4096, e); },
         1, [](const fs::path&) {}},
        {"a folder",
         [](const fs::path& d, const std::string& e) {
             fs::create_directories(d / ("folder" + e) / "inside");
             return d / ("folder" + e);
         },
         1, [](const fs::path& t) { EXPECT_TRUE(fs::is_directory(t / "inside")); }},
        {"a missing folder", [](const fs::path& d, const std::string& e) { return d / "missing" / ("f" + e); }, 1,
         [](const fs::path& t) { EXPECT_FALSE(fs::exists(t.parent_path())); }},
    };
    for (const writer& w : writers)
        for (const fault& f : faults) {
            SCOPED_TRACE(w.before + "... " + f.name);
            fs::path target = f.target(dir, w.extension);
            std::vector<std::string> before = listing();
            // a reader for the FIFO, waited for before the status is taken
            std::error_code unnamed;  // a name too long to look at
            std::string head = fs::is_fifo(target, unnamed) ? "cat " + quote(target) + " > " + quote(dir / "copy") + " & " : "";
            std::string tail = head.empty() ? "" : "; s=$?; wait; exit $s";
            result r = run(w.before + quote(target) + w.after, tail, head + w.environment);
            EXPECT_EQ(r.status, f.status) << r.err;
            if (f.status != 0) {
                EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
            }
            f.check(target);
            std::vector<std::string> after = listing();
            std::erase(after, "copy");
            if (f.status != 0) {
                EXPECT_EQ(after, before) << "nothing new";
            }
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
            for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        }
    EXPECT_EQ(run("wav /dev/full").status, 1);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// An mp4's index comes last, so it cannot be streamed: a FIFO or device named .mp4 is refused while the
// command line is checked, at once, without waiting for a reader and before any work.
TEST_F(capture, Mp4IntoAPipeOrDeviceIsABadArgument) {
    mkfifo((dir / "fifo.mp4").c_str(), 0644);
    fs::create_symlink("/dev/null", dir / "null.mp4");
    for (const char* name : {"fifo.mp4", "null.mp4"}) {
        SCOPED_TRACE(name);
        result r = run("video " + quote(dir / name) + " --fps 1 --quiet", "", "timeout 20 ");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("seekable"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.mp4"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"fifo.mp4", "null.mp4"}));
}

// A file size limit (SIGXFSZ) fails the write like a full disk: status 1, no file, no temporary.
TEST_F(capture, FileSizeLimitLeavesNoFile) {
    for (const writer& w : writers) {
        SCOPED_TRACE(w.before);
        std::ofstream(dir / ("out" + w.extension)) << "old";
        result r = run(w.before + quote(dir / ("out" + w.extension)) + w.after, "", "ulimit -f 20; " + w.environment);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(listing(), std::vector<std::string>{"out" + w.extension});
        EXPECT_EQ(read(dir / ("out" + w.extension)), "old");
        fs::remove(dir / ("out" + w.extension));
    }
}

// Interrupted while writing the video by a signal that ends a program (from a terminal, a timer, a
// CPU-time limit, another program, an abort): the tool dies of the signal, and only what was there
// before is left.
TEST_F(capture, InterruptedVideoLeavesNoFile) {
    const rlimit noCore{0, 0};  // SIGQUIT, SIGXCPU and SIGABRT would leave one
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    // Every signal has the same clean-up, so an existing file is tried with the first three only.
    const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                       SIGABRT, SIGRTMIN + 1}) {
        for (bool existing : {false, true}) {
            if (existing && std::find(std::begin(interrupts), std::end(interrupts), signal) == std::end(interrupts))
                continue;
            SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", over an existing file" : ", a new file"));
            fs::path out = dir / "piece.mkv";
            if (existing) std::ofstream(out) << "old";
            std::vector<std::string> before = listing();

            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, signal);  // whatever this test was started with
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
            std::string tool = CAPTURE_TOOL, command = "video", name = out.string();
            char* argv[] = {tool.data(), command.data(), name.data(), nullptr};
            pid_t pid;
            ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, &attributes, argv, environ), 0);
            posix_spawnattr_destroy(&attributes);

            // Once the temporary has its header, the encoding is under way
            bool writing = false;
            for (int wait = 0; wait < 3000 && !writing; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                for (const auto& entry : fs::directory_iterator(dir))
                    writing = writing || (entry.path().filename().string().starts_with(".piece.mkv.") &&
                                          fs::file_size(entry.path()) > 0);
            }
            EXPECT_TRUE(writing);
            kill(pid, signal);
            int status;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(listing(), before);
            if (existing) {
                EXPECT_EQ(read(out), "old");
            }
            fs::remove(out);
        }
    }
}

// A CPU-time limit reached while the video is encoded: the tool dies of SIGXCPU and leaves nothing.
TEST_F(capture, CpuTimeLimitLeavesNoFile) {
    result r = run("video " + quote(dir / "piece.mkv") + " --quiet", "", "ulimit -c 0; ulimit -S -t 1; ");
    EXPECT_EQ(r.status, 128 + SIGXCPU) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Memory running out anywhere, from loading the tool to writing the file, under a range of address
// space limits: a message and status 1, or the whole file, and never a temporary left behind. The
// limits where the program cannot even be loaded (status 127) are below it.
TEST_F(capture, OutOfMemoryFailsTheWriteAndLeavesNoFile) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit here";
    struct sweep {
        writer w;
        std::vector<int> kilobytes;  // of address space
    };
    std::vector<int> fine;
    for (int k = 5'000; k < 40'000; k += 5'000) fine.push_back(k);  // the tool alone is small now
    for (int k = 40'000; k <= 400'000; k += 20'000) fine.push_back(k);
    const sweep sweeps[] = {
        {writers[2], fine},  // wav
        {writers[3], {150'000, 200'000, 300'000, 500'000, 800'000}},  // video, with its threads
    };
    for (const sweep& s : sweeps) {
        int ranOut = 0;
        for (int limit : s.kilobytes) {
            SCOPED_TRACE(s.w.before + "under ulimit -v " + std::to_string(limit));
            fs::path out = dir / ("out" + s.w.extension);
            result r = run(s.w.before + quote(out) + s.w.after, "",
                           "ulimit -c 0; ulimit -v " + std::to_string(limit) + "; " + s.w.environment);
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 127) << r.status << ": " << r.err;
            if (r.status == 1) {
                EXPECT_NE(r.err.find("tuscabi-capture: cannot write " + out.string() + ": "), std::string::npos) << r.err;
                bool said = r.err.find("out of memory") != std::string::npos ||
                            r.err.find("Cannot allocate memory") != std::string::npos ||
                            r.err.find("a thread could not start") != std::string::npos;
                EXPECT_TRUE(said) << r.err;
                ranOut += said;
            }
            EXPECT_EQ(listing(), r.status == 0 ? std::vector<std::string>{out.filename()} : std::vector<std::string>{});
            fs::remove(out);
        }
        EXPECT_GT(ranOut, 0) << s.w.before << "never ran out of memory";
    }
}

// The progress line and the summary appear on a terminal only, and not with --quiet.
TEST_F(capture, ProgressShowsOnATerminalOnly) {
    // The whole piece once, for the count and the summary; where nothing may show, a few frames do
    auto onTerminal = [&](std::vector<std::string> args, bool whole) {
        args.insert(args.begin(), {CAPTURE_TOOL, "video", (dir / "p.mkv").string(), "--fps=2"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int terminal;
        pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (!whole) setenv("TUSCABI_VIDEO_FRAMES", "8", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        std::string seen;
        char buffer[4096];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(n));
        close(terminal);
        int status;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
        return seen;
    };
    std::string shown = onTerminal({}, true);
    EXPECT_NE(shown.find("%  144/144 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("fps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r" + (dir / "p.mkv").string() + ", "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB, 960x540, 2 fps, 72.0 s, written in "), std::string::npos) << shown;
    EXPECT_EQ(onTerminal({"--quiet"}, false), "");
    EXPECT_EQ(run("video " + quote(dir / "p.mkv") + " --fps 2", "", "TUSCABI_VIDEO_FRAMES=8 ").err, "");
}

}  // namespace
