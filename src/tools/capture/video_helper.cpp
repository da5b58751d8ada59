/*
 * Locates the running program's folder, tries execv on each place the helper may be, and reaches
 * the message and status 1 only if none took over the process.
 */
#include "video_helper.hpp"

#include "output.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace capture {

namespace {

// The folder of the running program, "" when it cannot be told.
std::string ownFolder(const char* argv0) {
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is cut to n bytes; on failure argv[0] serves
    // instead.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return directoryOf(n > 0 ? std::string(path, std::size_t(n)) : std::string(argv0 ? argv0 : ""));
}

}  // namespace

int runVideoHelper(char** argv) {
    const std::string folder = ownFolder(argv[0]);
    std::string tried;
    if (!folder.empty()) {
        // Names are joined without a separator, so folder must already end in a slash.
        for (const std::string& candidate : {folder + videoHelperName,
                                             folder + VIDEO_HELPER_FROM_BIN + "/" + videoHelperName}) {
            execv(candidate.c_str(), argv);
            // execv returns only on failure; anything but ENOENT, such as EACCES, ends the search
            // and is reported.
            if (errno != ENOENT) {
                std::fprintf(stderr, "tuscabi-capture: cannot run %s: %s\n", candidate.c_str(), std::strerror(errno));
                return 1;
            }
            tried += "\n  " + candidate;
        }
    }
    std::fprintf(stderr,
                 "tuscabi-capture: this build has no video encoder: %s, built where FFmpeg's development "
                 "libraries are installed (scripts/setup.sh video), is not in its place%s%s\n",
                 videoHelperName, tried.empty() ? "" : ":", tried.c_str());
    return 1;
}

}  // namespace capture
