/*
 * Passes bytes to standard output and keeps the write's result in failure_, which finish() turns
 * into its message.
 */
#include "apps/tool_output/standard_output.h"

#include "apps/tool_output/output_file.h"

namespace aki::tool {

bool StandardOutputBuffer::deliver(std::string_view bytes) {
    wroteAny_ = true;
    failure_ = os::writeAll(os::standardOutput(), bytes.data(), bytes.size()).failure;
    return failure_ == os::Failure::None;
}

std::string StandardOutputBuffer::finish() {
    if (finished_) return {};
    drain();
    stop();
    finished_ = true;
    const os::Failure closed = os::closeChecked(os::standardOutput());
    // A failed close counts only if something was delivered and no write error is already held.
    if (failure_ == os::Failure::None && wroteAny_) failure_ = closed;
    if (failure_ == os::Failure::None) return {};
    return "cannot write standard output: " + std::string(failureText(failure_));
}

}  // namespace aki::tool
