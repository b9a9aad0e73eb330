// Child processes on POSIX systems: posix_spawn, with the ends of children and the
// interrupts held as blocked signals and taken with sigtimedwait, so one loop waits for
// both without a handler racing it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "os/os.h"

namespace aki::os {
namespace {

bool interrupted = false;

sigset_t heldSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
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

void reap(std::vector<ChildEnd>& ended) {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (WIFSIGNALED(status)) {
            ended.push_back({Child{pid}, true, WTERMSIG(status)});
        } else if (WIFEXITED(status)) {
            ended.push_back({Child{pid}, false, WEXITSTATUS(status)});
        }
    }
}

}  // namespace

void catchInterruptsAndChildren() {
    const sigset_t set = heldSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

ChildStart startChild(const ChildSpec& spec) {
    // posix_spawn, not fork: the parent's pages are not copied for a child that only
    // runs another program, which counts when thousands of short runs are started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, spec.standardOutputPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 2, spec.standardErrorPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    const sigset_t held = heldSignals();
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &held);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, spec.program, &actions, &attributes,
                                  const_cast<char* const*>(spec.arguments), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return {Child{}, failureOfStart(error)};
    return {Child{pid}, Failure::None};
}

bool waitForChildren(int milliseconds, std::vector<ChildEnd>& ended) {
    const sigset_t set = heldSignals();
    const std::size_t before = ended.size();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        reap(ended);
        if (ended.size() > before || interrupted) return interrupted;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left <= 0) return interrupted;
        const timespec wait{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        const int signalNumber = sigtimedwait(&set, nullptr, &wait);
        if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP) interrupted = true;
    }
}

void killChild(Child child) {
    if (child.id <= 0) return;
    kill(-static_cast<pid_t>(child.id), SIGKILL);
    kill(static_cast<pid_t>(child.id), SIGKILL);
}

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace aki::os
