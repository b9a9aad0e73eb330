// The operating-system layer on POSIX systems (Linux): file descriptors as handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "os/os.h"

namespace aki::os {
namespace {

Failure failureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Failure::NotFound;
        case EMFILE:
        case ENFILE:
            return Failure::TooManyOpen;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EBADF:
            return Failure::AccessDenied;
        case EEXIST:
            return Failure::Exists;
        case EINVAL:
        case EISDIR:
        case ESPIPE:
            return Failure::Invalid;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Failure::NoSpace;
        default:
            return Failure::Other;
    }
}

int flagsOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::ReadWrite:
            return O_RDWR;
        case OpenMode::ReadOnly:
            return O_RDONLY;
        case OpenMode::WriteOnly:
            return O_WRONLY;
    }
    return O_RDONLY;
}

TerminateHook terminateHook = nullptr;
IntegerDivideHandler integerDivideHandler = nullptr;

void onArithmeticSignal(int, siginfo_t* info, void*) {
    if (info->si_code == FPE_INTDIV && integerDivideHandler != nullptr) {
        integerDivideHandler();
    }
    // Anything else is not ours to explain: die of the signal as usual.
    signal(SIGFPE, SIG_DFL);
    raise(SIGFPE);
}

int descriptorOf(Handle handle) {
    return static_cast<int>(handle.value());
}

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

OpenResult opened(int descriptor) {
    if (descriptor < 0) return {Handle{}, failureOf(errno)};
    return {Handle{descriptor}, Failure::None};
}

}  // namespace

Handle standardInput() {
    return Handle{kStandardInput};
}
Handle standardOutput() {
    return Handle{kStandardOutput};
}
Handle standardError() {
    return Handle{kStandardError};
}

// POSIX streams carry bytes as they are.
void useBinaryStandardStreams() {}

void ensureStandardHandles() {
    for (int handle = kStandardInput; handle <= kStandardError; ++handle) {
        if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
        const int nullDevice = ::open("/dev/null", handle == kStandardInput ? O_RDONLY : O_WRONLY);
        if (nullDevice >= 0 && nullDevice != handle) {
            ::dup2(nullDevice, handle);
            ::close(nullDevice);
        }
    }
}

OpenResult openExisting(const char* name, OpenMode mode) {
    int handle;
    do {
        handle = ::open(name, flagsOf(mode) | O_CLOEXEC | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    return opened(handle);
}

bool exists(const char* name) {
    struct stat info;
    return ::stat(name, &info) == 0;
}

OpenResult createNew(const char* name) {
    int handle;
    do {
        handle = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (handle < 0 && errno == EINTR);
    return opened(handle);
}

TransferResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset) {
    for (;;) {
        ssize_t got = ::pread(descriptorOf(handle), buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return {static_cast<std::size_t>(got), Failure::None};
        if (errno != EINTR) return {0, failureOf(errno)};
    }
}

TransferResult writeAll(Handle handle, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(descriptorOf(handle), next + done, count - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put == 0) {
            return {done, Failure::NoSpace};
        } else if (errno != EINTR) {
            return {done, failureOf(errno)};
        }
    }
    return {done, Failure::None};
}

Failure truncateAt(Handle handle, std::int64_t length) {
    while (::ftruncate(descriptorOf(handle), static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return failureOf(errno);
    }
    if (::lseek(descriptorOf(handle), static_cast<off_t>(length), SEEK_SET) < 0) return failureOf(errno);
    return Failure::None;
}

void close(Handle handle) {
    if (handle.isOpen()) ::close(descriptorOf(handle));
}

Failure closeChecked(Handle handle) {
    if (!handle.isOpen()) return Failure::Invalid;
    // The descriptor is released even when close fails (EINTR included): never retried.
    if (::close(descriptorOf(handle)) != 0 && errno != EINTR) return failureOf(errno);
    return Failure::None;
}

Failure replaceFile(const char* from, const char* to) {
    if (std::rename(from, to) != 0) return failureOf(errno);
    return Failure::None;
}

Failure removeFile(const char* name) {
    if (::unlink(name) != 0) return failureOf(errno);
    return Failure::None;
}

void setTerminateHook(TerminateHook hook) {
    terminateHook = hook;
}

void terminate(int status) {
    if (terminateHook != nullptr) terminateHook(status);
    ::_exit(status & 0xFF);
}

void installIntegerDivideTrap(IntegerDivideHandler handler) {
    integerDivideHandler = handler;
    struct sigaction action {};
    action.sa_sigaction = onArithmeticSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    // A report or console on a closed pipe is a write error to report, not a reason
    // to die with the last block of the report unwritten.
    signal(SIGPIPE, SIG_IGN);
}

void removeTraps() {
    signal(SIGFPE, SIG_DFL);
    integerDivideHandler = nullptr;
}

struct SavedTraps::State {
    struct sigaction arithmetic {};
    IntegerDivideHandler integerDivide = nullptr;
};

SavedTraps::SavedTraps() : state_(std::make_unique<State>()) {
    sigaction(SIGFPE, nullptr, &state_->arithmetic);
    state_->integerDivide = integerDivideHandler;
}

SavedTraps::~SavedTraps() {
    sigaction(SIGFPE, &state_->arithmetic, nullptr);
    integerDivideHandler = state_->integerDivide;
}

}  // namespace aki::os
