// The statement being executed, as run-time messages name it.
#pragma once

#include <cstdint>
#include <string_view>

namespace aki {

struct Connection;

// The statement being executed, as named in error messages.
enum class StatementKind : std::uint8_t {
    None = 0,
    Close = 1,  // only the closing of every unit at the end of the run
    Write = 2,
    Open = 6,
    Read = 7,
};

struct IoContext {
    StatementKind kind = StatementKind::None;
    // The connection of the executing statement; its file name is shown in messages.
    const Connection* connection = nullptr;
    // For an open statement, the name given to the open (already trimmed).
    std::string_view openName;
    // No statement of this program catches its own errors or end of file, so every
    // error is printed and ends the run.
    bool catchesErrors = false;
    bool catchesEndOfFile = false;
};

// Process-wide, set on entry to each statement.
IoContext& ioContext();

}  // namespace aki
