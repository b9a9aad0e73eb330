// A file held in memory in place of one of the operating system's, for a tool that runs
// the program's statements in its own process: a deck given as bytes, a report kept
// or let go. The program itself opens no such file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aki {

class MemoryFile {
public:
    // Up to count bytes from offset on, as a read of a file gives them; 0 at the end.
    virtual std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) = 0;
    // Keeps the first length bytes: the cut before the first write.
    virtual void cut(std::int64_t length) = 0;
    // Adds bytes at the end, where the write position of a cut file stands.
    virtual void append(const void* bytes, std::size_t count) = 0;

protected:
    ~MemoryFile() = default;
};

}  // namespace aki
