// Lets a test call code that ends the run: the ending becomes a return with the exit
// status, and standard error is captured meanwhile.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "aki/in_process.h"
#include "tests/support/temp_dir.h"

namespace aki::testing {

// Captures what is written to one descriptor (standard error by default) while alive.
// The bytes go to a file of the object's own directory: tmpfile() cannot be used, as
// it fails on Windows when several test processes run at once.
class CapturedOutput {
public:
    explicit CapturedOutput(int descriptor = 2) : descriptor_(descriptor) {
        file_ = std::fopen((dir_ / "captured").string().c_str(), "w+b");
        if (file_ == nullptr) std::abort();
        saved_ = dup(descriptor_);
        dup2(fileno(file_), descriptor_);
    }
    ~CapturedOutput() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string bytes;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) bytes.push_back(static_cast<char>(c));
        return bytes;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        dup2(saved_, descriptor_);
        close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    int descriptor_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Runs body; returns the status it ended the run with, or -1 when it returned.
template <typename Body>
int endingStatus(Body&& body) {
    return endingOf(body).value_or(-1);
}

struct Ending {
    bool ended = false;
    int status = 0;
    std::string standardError;
};

// Runs body with standard error captured and the end of the process turned into a throw.
template <typename Body>
Ending runCapturingEnd(Body&& body) {
    CapturedOutput err;
    const int status = endingStatus(body);
    return {status != -1, status == -1 ? 0 : status, err.text()};
}

}  // namespace aki::testing
