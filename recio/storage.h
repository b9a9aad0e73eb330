// Where a connection's bytes are kept, chosen once when the unit is connected: the
// file the open names, the console's standard streams, or a storage the caller
// supplies (a tool that runs the program's statements in its own process: a deck
// given as bytes, a report kept or let go, a source that streams). The transfers call
// these operations and never ask which kind they have; a failure ends the run inside
// the operation, with the run-time message of what failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/os.h"

namespace aki {

class Storage {
public:
    // Up to count bytes from offset on, as a read of a file gives them; 0 at the end.
    virtual std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) = 0;
    // Keeps the first length bytes, and the writes go on from there: the cut before
    // the first write.
    virtual void cut(std::int64_t length) = 0;
    // Adds bytes at the write position.
    virtual void append(const void* bytes, std::size_t count) = 0;
    // The unit is closed. A storage the caller supplies keeps its bytes for the
    // caller, so by default nothing happens.
    virtual void close() {}

protected:
    ~Storage() = default;
};

// The named file, through the operating system's handle.
class FileStorage final : public Storage {
public:
    void attach(os::Handle handle) { handle_ = handle; }

    // A failed read: F6500.
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override;
    // A file opened read-only or locked: F6421; a full disk: F6422. A device or a pipe
    // cannot be cut, and writing to it simply goes on.
    void cut(std::int64_t length) override;
    // A write refused: F6421; any other failure: F6422.
    void append(const void* bytes, std::size_t count) override;
    // The file stays on disk.
    void close() override;

private:
    os::Handle handle_;
};

// The console: records read from standard input, written to standard output (or to
// the capture that takes it). The standard handles are never closed, and a console is
// never cut.
Storage& consoleStorage();

}  // namespace aki
