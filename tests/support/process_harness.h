// Runs the built program in a temporary directory of its own and collects everything
// it leaves behind: standard output, standard error, the exit status and the files.
//
// A program built for another system is started through the emulator of its build
// (qemu-user for aarch64, tools/wine-run for Windows). The whole-program tests of a
// Windows build run on Linux, so every file state is made the same way for both
// programs and each case expects the same bytes of both.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/source_file.h"
#include "tests/support/temp_dir.h"

namespace aki::testing {

struct RunOptions {
    // Run without privileges, so that file modes are obeyed also when the tests run
    // as root (root opens and writes read-only files regardless of their mode, and so
    // does a Windows program that Wine runs as root).
    bool unprivileged = false;
    bool stdoutToDevFull = false;
    bool stdoutClosed = false;
    std::vector<std::string> arguments;
};

struct RunResult {
    int status = -1;  // the exit status, or 1000 + the signal that ended the process
    std::string out;
    std::string err;
};

inline constexpr uid_t kUnprivilegedUser = 65534;

// The unprivileged user may not reach the build tree (a checkout under /root, say), so
// it runs a copy of the program kept in a directory of its own that anyone can read.
class ProgramCopies {
public:
    std::string reachable(const std::string& program) {
        if (!dir_) dir_ = std::make_unique<TempDir>(0755);
        const std::filesystem::path copy = *dir_ / std::filesystem::path(program).filename().string();
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(program, copy);
            ::chmod(copy.c_str(), 0755);
        }
        return copy.string();
    }

private:
    std::unique_ptr<TempDir> dir_;
};

inline ProgramCopies& programCopies() {
    static ProgramCopies copies;
    return copies;
}

inline RunResult runProgram(const TempDir& dir, const RunOptions& options = {},
                            const std::string& program = AKI_BINARY) {
    const std::string outPath = (dir.path().parent_path() / (dir.path().filename().string() + ".out")).string();
    const std::string errPath = (dir.path().parent_path() / (dir.path().filename().string() + ".err")).string();
    const bool dropPrivileges = options.unprivileged && geteuid() == 0;
    const std::string executable = dropPrivileges ? programCopies().reachable(program) : program;
    std::vector<std::string> emulator = emulatorWords();
    if (dropPrivileges && !emulator.empty()) emulator[0] = programCopies().reachable(emulator[0]);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(200);
        const int in = open("/dev/null", O_RDONLY);
        const int out = options.stdoutToDevFull ? open("/dev/full", O_WRONLY)
                                                : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0) _exit(201);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.stdoutClosed) close(1);
        if (dropPrivileges) {
            if (setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0) _exit(202);
        }
        alarm(60);  // a hang fails the test instead of stalling the suite
        // A program built for another system is run by its emulator.
        std::vector<char*> argv;
        for (const std::string& word : emulator) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(203);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (!options.stdoutToDevFull && !options.stdoutClosed) result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace aki::testing
