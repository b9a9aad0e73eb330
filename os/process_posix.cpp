// Child processes on Linux: posix_spawn, each child held by a pidfd, so that a thread
// waits for its own child by poll and a kill can never reach a process that took a
// reaped child's id. Interrupts are held as blocked signals and taken with sigtimedwait
// by the one thread that waits for them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "os/os.h"

namespace aki::os {
namespace {

std::atomic<bool> interrupted{false};

sigset_t heldSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

Failure failureOfStart(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Failure::NotFound;
        case EACCES:
        case EPERM:
            return Failure::AccessDenied;
        case EMFILE:
        case ENFILE:
        case EAGAIN:
            return Failure::TooManyOpen;
        default:
            return Failure::Other;
    }
}

int pidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSignal(int pidfd, int signalNumber) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

}  // namespace

void catchInterrupts() {
    const sigset_t set = heldSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A child that ends while it is written to is a failed write, not the end of this
    // process.
    signal(SIGPIPE, SIG_IGN);
}

bool waitForInterrupt(int milliseconds) {
    if (interrupted) return true;
    const sigset_t set = heldSignals();
    const timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    const int signalNumber = sigtimedwait(&set, nullptr, &wait);
    if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP) interrupted = true;
    return interrupted;
}

ChildStart startChild(const ChildLaunch& launch) {
    // posix_spawn, not fork: the parent's pages are not copied for a child that only
    // runs another program, and only the calling thread waits while the child loads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory);
    // The pipes: [0] the child reads, [1] this process writes; [2] this process reads,
    // [3] the child writes. Close-on-exec all, so that no other child started meanwhile
    // holds them; the child's own copies as 0 and 1 are not.
    int pipeEnds[4] = {-1, -1, -1, -1};
    const auto closePipes = [&pipeEnds] {
        for (int& end : pipeEnds) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    };
    if (pipe2(pipeEnds, O_CLOEXEC) != 0 || pipe2(pipeEnds + 2, O_CLOEXEC) != 0) {
        const int pipeError = errno;
        closePipes();
        posix_spawn_file_actions_destroy(&actions);
        return {Child{}, failureOfStart(pipeError), {}, {}};
    }
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[3], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t held = heldSignals();
    sigaddset(&held, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &held);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, launch.program, &actions, &attributes, const_cast<char* const*>(launch.arguments), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        closePipes();
        return {Child{}, failureOfStart(error), {}, {}};
    }
    const Handle toChild(pipeEnds[1]);
    const Handle fromChild(pipeEnds[2]);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[3]);
    // Nothing reaps the child but waitForChild, so its id is still its own here.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        const int openError = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ::close(pipeEnds[1]);
        ::close(pipeEnds[2]);
        return {Child{}, failureOfStart(openError), {}, {}};
    }
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return {Child{pid, pidfd}, Failure::None, toChild, fromChild};
}

bool waitForChild(Child child, int milliseconds, ChildEnd& end) {
    pollfd ready{static_cast<int>(child.handle), POLLIN, 0};
    const int polled = poll(&ready, 1, milliseconds);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return false;
    int status = 0;
    if (waitpid(static_cast<pid_t>(child.id), &status, 0) < 0) {
        end = {true, SIGKILL};
        return true;
    }
    if (WIFSIGNALED(status)) {
        end = {true, WTERMSIG(status)};
    } else {
        end = {false, WEXITSTATUS(status)};
    }
    return true;
}

void killChild(Child child) {
    if (child.id <= 0) return;
    // The group keeps its id while any of its processes lives, so the group's id cannot
    // have been taken by another; the child itself is reached through its pidfd.
    kill(-static_cast<pid_t>(child.id), SIGKILL);
    pidfdSignal(static_cast<int>(child.handle), SIGKILL);
}

void releaseChild(Child child) {
    if (child.handle >= 0) ::close(static_cast<int>(child.handle));
}

long readFromChild(Handle pipe, void* buffer, std::size_t count, int milliseconds) {
    pollfd ready{static_cast<int>(pipe.value()), POLLIN, 0};
    for (;;) {
        const int polled = poll(&ready, 1, milliseconds);
        if (polled == 0) return -1;
        if (polled < 0) {
            if (errno == EINTR) return -1;
            return 0;
        }
        const ssize_t got = ::read(static_cast<int>(pipe.value()), buffer, count);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR && errno != EAGAIN) return 0;
    }
}

TransferResult readSome(Handle handle, void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle.value()), buffer, count);
        if (got >= 0) return {static_cast<std::size_t>(got), Failure::None};
        if (errno != EINTR) return {0, failureOfStart(errno)};
    }
}

std::string abnormalEndText(int code) {
    return "signal " + std::to_string(code);
}

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace aki::os
