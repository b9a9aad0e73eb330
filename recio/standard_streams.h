// The run-time's standard output and standard error: the console's records, the stop
// message and every error message reach the process's streams through here. A tool that
// runs the program's code in its own process takes both with a capture, so that what
// the run would show never mixes with the tool's own output.
#pragma once

#include <cstddef>
#include <string_view>

#include "os/os.h"

namespace aki {

class StreamCapture {
public:
    virtual void output(std::string_view bytes) = 0;
    virtual void error(std::string_view bytes) = 0;

protected:
    ~StreamCapture() = default;
};

// nullptr gives the process's own streams back.
void setStreamCapture(StreamCapture* capture);

// Writes bytes to standard output; the failure, if any, is the caller's to report.
os::TransferResult writeStandardOutput(const void* bytes, std::size_t count);

// Writes bytes straight to standard error, ignoring failures: there is nowhere left
// to report them.
void writeStandardError(std::string_view bytes);

}  // namespace aki
