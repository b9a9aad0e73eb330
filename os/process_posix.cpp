// Child processes on POSIX systems: fork and exec, with the ends of children and the
// interrupts held as blocked signals and taken with sigtimedwait, so one loop waits for
// both without a handler racing it.
#include <fcntl.h>
#include <signal.h>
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

// In the child between fork and exec: async-signal-safe calls only. Reports errno
// through the pipe and exits when anything fails.
[[noreturn]] void becomeChild(const ChildSpec& spec, int reportPipe) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int failed = 0;
    if (chdir(spec.workingDirectory) != 0) failed = errno;
    const int input = failed == 0 ? open("/dev/null", O_RDONLY) : -1;
    if (failed == 0 && input < 0) failed = errno;
    const int output =
        failed == 0 ? open(spec.standardOutputPath, O_WRONLY | O_CREAT | O_TRUNC, 0666) : -1;
    if (failed == 0 && output < 0) failed = errno;
    const int error = failed == 0 ? open(spec.standardErrorPath, O_WRONLY | O_CREAT | O_TRUNC, 0666) : -1;
    if (failed == 0 && error < 0) failed = errno;
    if (failed == 0 && (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0)) failed = errno;
    if (failed == 0) {
        ::close(input);
        ::close(output);
        ::close(error);
        execv(spec.program, const_cast<char* const*>(spec.arguments));
        failed = errno;
    }
    [[maybe_unused]] const ssize_t written = write(reportPipe, &failed, sizeof failed);
    _exit(127);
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
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) return {Child{}, failureOfStart(errno)};
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        ::close(reportPipe[0]);
        ::close(reportPipe[1]);
        return {Child{}, failureOfStart(error)};
    }
    if (pid == 0) becomeChild(spec, reportPipe[1]);
    // The parent sets the group too, so that a kill right after the start reaches it.
    setpgid(pid, pid);
    ::close(reportPipe[1]);
    int childError = 0;
    ssize_t got = 0;
    do {
        got = read(reportPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(reportPipe[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        waitpid(pid, &status, 0);
        return {Child{}, failureOfStart(childError)};
    }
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
