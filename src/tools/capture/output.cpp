#include "output.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {

// Every signal whose default action ends the program, SIGKILL and SIGSTOP aside (they cannot be
// caught) and SIGPIPE and SIGXFSZ, which are ignored instead so that they fail a write (see
// prepareSignals); the real-time signals are added where they are installed.
constexpr int endingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
    SIGTRAP, SIGABRT, SIGILL, SIGFPE, SIGSEGV, SIGBUS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals given the handler below: held back while a temporary comes into being or goes away.
sigset_t handled;

// The temporary to remove if a signal ends the program, by its name in its open folder; only set while
// the handled signals are blocked.
int pendingFolder = -1;
char pendingName[NAME_MAX + 1];
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

extern "C" void removePendingTemporary(int signal) {
    if (pending.load()) unlinkat(pendingFolder, pendingName, 0);
    raise(signal);  // the handler was reset: the program now ends of the signal, as it would have
}

// The handled signals held back, so none of them finds a temporary half made or half gone.
struct signalsHeld {
    sigset_t previous;
    signalsHeld() { pthread_sigmask(SIG_BLOCK, &handled, &previous); }
    ~signalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

// A folder open for the *at calls. O_PATH where there is one: it needs no read permission on the folder.
#ifdef O_PATH
constexpr int folderAccess = O_PATH;
#else
constexpr int folderAccess = O_RDONLY;
#endif

struct openFolder {
    int fd;
    explicit openFolder(const std::string& path)
        : fd(open(path.empty() ? "." : path.c_str(), folderAccess | O_DIRECTORY | O_CLOEXEC)) {}
    ~openFolder() {
        if (fd >= 0) close(fd);
    }
    openFolder(const openFolder&) = delete;
    openFolder& operator=(const openFolder&) = delete;
};

// A new file `.NAME.XXXXXX` in the folder, as mkstemp makes one, but by its name in the folder: the
// temporary's full path is 8 bytes longer than the target's and may be longer than a path may be. A
// long NAME is cut so the name stays within NAME_MAX. The open file, or -1 with errno set.
int createTemporary(int folder, const std::string& name, std::string& temporary) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string stem(1, '.');
    stem.append(name, 0, NAME_MAX - 8).push_back('.');
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem;
        for (int i = 0; i < 6; ++i) temporary += letters[random() % (sizeof letters - 1)];
        int fd = openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes into the open stream, then flushes and closes it; the reason of the first failure, or "".
std::string fillAndClose(std::FILE* file, const std::string& path, const writer& fill, bool toDisk) {
    std::string why;
    try {
        why = fill({file, path});
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (const std::system_error& e) {
        why = "a thread could not start: " + e.code().message();  // std::thread and std::async throw it
    }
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

// A regular file, new or replaced: through a temporary beside it and a rename, every step by name in
// the open folder.
int writeBeside(const std::string& target, const std::string& file, const struct stat* existing,
                const writer& fill) {
    const std::string folderPath = directoryOf(file);
    const std::string name = file.substr(folderPath.size());
    openFolder folder(folderPath);
    if (folder.fd < 0) return cannotWrite(target, std::strerror(errno));
    // Root may write anything, so the mode itself is looked at, not only access()
    if (existing && ((existing->st_mode & 0222) == 0 || faccessat(folder.fd, name.c_str(), W_OK, AT_EACCESS) != 0))
        return cannotWrite(target, "it is write-protected (remove it first to replace it)");

    std::string temporary;
    int fd;
    {
        signalsHeld held;
        fd = createTemporary(folder.fd, name, temporary);
        if (fd < 0) return cannotWrite(target, std::strerror(errno));
        pendingFolder = folder.fd;
        std::memcpy(pendingName, temporary.c_str(), temporary.size() + 1);
        pending = true;
    }
    auto discard = [&](const std::string& why) {
        signalsHeld held;
        unlinkat(folder.fd, temporary.c_str(), 0);
        pending = false;
        return cannotWrite(target, why);
    };

    mode_t mask = umask(0);
    umask(mask);
    // The temporary is private; the result gets what a new file gets, or what the old one had
    if (fchmod(fd, existing ? existing->st_mode & 07777 : 0666 & ~mask) != 0) {
        close(fd);
        return discard(std::strerror(errno));
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        return discard(std::strerror(errno));
    }
    // A writer that opens the file by name gets one as short as its descriptor's
    std::string why = fillAndClose(stream, "/dev/fd/" + std::to_string(fd), fill, true);
    if (!why.empty()) return discard(why);

    signalsHeld held;
    if (renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) return discard(std::strerror(errno));
    pending = false;
    return 0;
}

}  // namespace

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void prepareSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<int> signals(std::begin(endingSignals), std::end(endingSignals));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    sigemptyset(&handled);
    for (int s : signals) {
        struct sigaction action {}, previous{};
        sigaction(s, nullptr, &previous);
        // Ignored (as under nohup) or handled by someone else (a sanitizer's report of a crash): left so
        if (previous.sa_handler != SIG_DFL) continue;
        action.sa_handler = removePendingTemporary;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        if (sigaction(s, &action, nullptr) == 0) sigaddset(&handled, s);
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
    return writeBeside(target, file, &st, fill);
}

}  // namespace capture
