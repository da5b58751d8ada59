#include "output.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary to remove if an interrupt ends the program; only set while the interrupts are blocked.
char pendingTemporary[PATH_MAX];
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

extern "C" void removePendingTemporary(int signal) {
    if (pending.load()) unlink(pendingTemporary);
    raise(signal);  // the handler was reset: the program now ends of the signal, as it would have
}

// Interrupts held back while a temporary comes into being or goes away, so none of it is missed.
struct interruptsHeld {
    sigset_t previous;
    interruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : interrupts) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~interruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// `.NAME.XXXXXX` beside the target; mkstemp adds 8 bytes to NAME, so a long NAME is cut to fit NAME_MAX.
std::string temporaryBeside(const std::string& path) {
    std::string directory = directoryOf(path);
    std::string name = path.substr(directory.size());
    return directory + "." + name.substr(0, NAME_MAX - 8) + ".XXXXXX";
}

// Writes into the open stream, then flushes and closes it; the reason of the first failure, or "".
std::string fillAndClose(std::FILE* file, const std::string& path, const writer& fill, bool toDisk) {
    std::string why = fill({file, path});
    if (why.empty() && (std::fflush(file) != 0 || std::ferror(file))) why = std::strerror(errno);
    if (why.empty() && toDisk && fsync(fileno(file)) != 0) why = std::strerror(errno);
    if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno);
    return why;
}

// A stream that already exists: standard output, a device, a FIFO. Written where it is.
int writeInPlace(const std::string& target, const writer& fill) {
    bool standardOutput = target == "-";
    int fd = standardOutput ? dup(STDOUT_FILENO) : open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannotWrite(target, std::strerror(errno));
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return cannotWrite(target, std::strerror(errno));
    }
    std::string why = fillAndClose(file, standardOutput ? "/dev/stdout" : target, fill, false);
    if (standardOutput && why == std::strerror(EPIPE)) return 0;  // the reader has what it wanted
    return why.empty() ? 0 : cannotWrite(target, why);
}

// A regular file, new or replaced: through a temporary beside it and a rename.
int writeBeside(const std::string& target, const std::string& file, const struct stat* existing,
                const writer& fill) {
    std::string temporary = temporaryBeside(file);
    int fd;
    {
        interruptsHeld held;
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return cannotWrite(target, std::strerror(errno));
        if (temporary.size() < sizeof pendingTemporary) {
            std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
            pending = true;
        }
    }
    auto discard = [&](const std::string& why) {
        interruptsHeld held;
        unlink(temporary.c_str());
        pending = false;
        return cannotWrite(target, why);
    };

    mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file private; the result gets what a new file gets, or what the old one had
    if (fchmod(fd, existing ? existing->st_mode & 07777 : 0666 & ~mask) != 0) {
        close(fd);
        return discard(std::strerror(errno));
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        return discard(std::strerror(errno));
    }
    std::string why = fillAndClose(stream, temporary, fill, true);
    if (!why.empty()) return discard(why);

    interruptsHeld held;
    if (std::rename(temporary.c_str(), file.c_str()) != 0) return discard(std::strerror(errno));
    pending = false;
    return 0;
}

}  // namespace

void prepareSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    for (int s : interrupts) {
        struct sigaction action {}, previous{};
        sigaction(s, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // as under nohup: the caller wants it ignored
        action.sa_handler = removePendingTemporary;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

int cannotWrite(const std::string& target, const std::string& why) {
    std::fprintf(stderr, "tuscabi-capture: cannot write %s: %s\n", target.c_str(), why.c_str());
    return 1;
}

int writeOutput(const std::string& target, const writer& fill) {
    if (target == "-") return writeInPlace(target, fill);
    if (target.empty() || target.back() == '/') return cannotWrite(target, "not a file name");

    struct stat link, st;
    if (lstat(target.c_str(), &link) != 0) {
        if (errno != ENOENT) return cannotWrite(target, std::strerror(errno));
        return writeBeside(target, target, nullptr, fill);
    }
    if (stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return cannotWrite(target, "a symbolic link to nothing");
        return cannotWrite(target, std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return cannotWrite(target, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return writeInPlace(target, fill);

    std::string file = target;
    if (S_ISLNK(link.st_mode)) {
        char* real = realpath(target.c_str(), nullptr);
        if (!real) return cannotWrite(target, std::strerror(errno));
        file = real;
        std::free(real);
    }
    // Root may write anything, so the mode itself is looked at, not only access()
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return cannotWrite(target, "it is write-protected (remove it first to replace it)");
    return writeBeside(target, file, &st, fill);
}

}  // namespace capture
