// output — writing a result so that its target ends up whole or untouched.
//
//     int status = capture::writeOutput("shot.png", [&](const capture::destination& to) {
//         return putPng(to.file, ...) ? "" : std::strerror(errno);    // "" when all went well
//     });
//
// What happens depends on what the target is now:
//
//   missing, or a regular file   written into a temporary `.NAME.XXXXXX` beside it (NAME cut so the
//                                name stays within 255 bytes), flushed to disk, then renamed over it,
//                                each step by name in the open folder, so a target whose path is
//                                as long as a path may be is written like any other.
//                                A replaced file keeps its permission bits; one without any write bit,
//                                or not writable by this user, is refused and kept (as cp does without
//                                -f, even for root). A symbolic link to a regular file stays a link:
//                                the file it points to is the one replaced.
//   "-"                          standard output, in place. A reader that leaves early (EPIPE) ends the
//                                write quietly with success.
//   a device, FIFO or socket     written in place, directly or through a link, never replaced; its
//                                write errors are reported (/dev/full fails).
//   a directory, a link to       refused.
//   nothing, a missing folder
//
// The writer gets an open stream and the name of the file behind it, for a temporary /dev/fd/N (a
// writer that opens the file by name itself, as the video muxer does, writes there and leaves the
// stream alone). A writer that runs out of memory (std::bad_alloc) or cannot start a thread
// (std::system_error) fails the write with that reason.
//
// Any signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
// SIGXCPU, a crash's SIGSEGV or SIGABRT, the real-time signals, ...) removes a temporary that exists
// before the program dies of the signal; SIGKILL cannot be caught. A signal already ignored or handled
// when the program starts (nohup, a sanitizer) is left so. SIGXFSZ (a file size limit) is ignored, so
// hitting the limit fails the write like a full disk, and SIGPIPE likewise, so a closed pipe shows as
// EPIPE.
//
// Returns the exit status: 0 written, 1 not (after a message "tuscabi-capture: cannot write OUT: why"
// on standard error).
#pragma once

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <system_error>

namespace capture {

struct destination {
    std::FILE* file;   // open for writing, at its start
    std::string path;  // the file behind it: the temporary, the target itself, or /dev/stdout
};

// Returns "" when the writer succeeded, else the reason it did not.
using writer = std::function<std::string(const destination&)>;

int writeOutput(const std::string& target, const writer& fill);

// Ignores SIGXFSZ and SIGPIPE and makes the signals that end the program remove a pending temporary:
// call once, first.
void prepareSignals();

// Runs a program's body. Running out of memory or threads outside any output (an output says so itself
// and removes its temporary) ends it with a message and status 1 instead of an abort.
template <class Body>
int guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tuscabi-capture: out of memory\n");
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tuscabi-capture: a thread could not start: %s\n", e.code().message().c_str());
    }
    return 1;
}

// The folder part of a path, with its last slash; "" for a bare name.
std::string directoryOf(const std::string& path);

// Prints "tuscabi-capture: cannot write TARGET: WHY" and returns 1.
int cannotWrite(const std::string& target, const std::string& why);

}  // namespace capture
