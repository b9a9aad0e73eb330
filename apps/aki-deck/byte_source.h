// The bytes of an input read front to back in blocks, so that an input of any size
// (a pipe that never ends included) is read in the memory of one block.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string_view>

namespace aki::deck {

// The advice for an input whose first bytes hold NULs: text of two or four bytes a
// character.
inline constexpr std::string_view kWideText = "UTF-16 or UTF-32 text? Save the file as UTF-8";

class ByteSource {
public:
    static constexpr int kEnd = -1;

    // The bytes of a stream; a failure to read is reported by failed().
    explicit ByteSource(std::istream& in) : in_(&in) {}
    // Bytes already in memory (tests, fuzzing).
    explicit ByteSource(std::string_view bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The next byte (0 to 255), or kEnd after the last.
    int get() {
        if (next_ == end_ && !refill()) return kEnd;
        return static_cast<unsigned char>(*next_++);
    }
    // The next byte without taking it.
    int peek() {
        if (next_ == end_ && !refill()) return kEnd;
        return static_cast<unsigned char>(*next_);
    }

    // Whether reading stopped on an error of the stream rather than at its end.
    bool failed() const { return failed_; }

private:
    bool refill();

    std::istream* in_ = nullptr;
    std::array<char, 1 << 16> block_{};
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    bool failed_ = false;
};

}  // namespace aki::deck
