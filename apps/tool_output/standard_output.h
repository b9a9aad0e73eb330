// Standard output with every write checked and, at the end, a checked flush and close,
// so that a full disk or a closed pipe behind it is a message and a failing status,
// not a silent loss (as coreutils' close_stdout does for its programs).
#pragma once

#include <string>

#include "apps/tool_output/held_output.h"
#include "os/os.h"

namespace aki::tool {

// A stream buffer over the standard output handle: std::ostream out(&buffer). Once a
// write fails, the stream is bad and nothing further is written.
class StandardOutputBuffer final : public HeldOutputBuffer {
public:
    StandardOutputBuffer() = default;

    // Writes what is held back and closes standard output. Returns the message of the
    // first failure ("cannot write standard output: no space left on device"), empty
    // when every byte was written. A standard output that was closed from the start
    // fails only if something was to be written to it.
    std::string finish();

protected:
    bool deliver(std::string_view bytes) override;

private:
    os::Failure failure_ = os::Failure::None;
    bool wroteAny_ = false;
    bool finished_ = false;
};

}  // namespace aki::tool
