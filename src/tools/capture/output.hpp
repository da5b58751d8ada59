// output — writing a result so that its target ends up whole or untouched.
//
//     int status = capture::writeOutput("shot.png", [&](const capture::destination& to) {
//         return putPng(to.file, ...) ? "" : std::strerror(errno);    // "" when all went well
//     });
//
// What happens depends on what the target is now:
//
//   missing, or a regular file   written into a temporary `.NAME.XXXXXX` beside it (NAME cut so the
//                                name stays within 255 bytes), flushed to disk, then renamed over it.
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
// The writer gets an open stream and the name of the file behind it (a writer that opens the file by
// name itself, as the video muxer does, writes there and leaves the stream alone). An interrupt
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while a temporary exists removes it before the program dies of the
// signal. SIGXFSZ (a file size limit) is ignored, so hitting the limit fails the write like a full disk,
// and SIGPIPE likewise, so a closed pipe shows as EPIPE.
//
// Returns the exit status: 0 written, 1 not (after a message "tuscabi-capture: cannot write OUT: why"
// on standard error).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace capture {

struct destination {
    std::FILE* file;   // open for writing, at its start
    std::string path;  // the file behind it: the temporary, the target itself, or /dev/stdout
};

// Returns "" when the writer succeeded, else the reason it did not.
using writer = std::function<std::string(const destination&)>;

int writeOutput(const std::string& target, const writer& fill);

// Ignores SIGXFSZ and SIGPIPE and makes the interrupts remove a pending temporary: call once, first.
void prepareSignals();

// Prints "tuscabi-capture: cannot write TARGET: WHY" and returns 1.
int cannotWrite(const std::string& target, const std::string& why);

}  // namespace capture
