// Run-time I/O error messages. No error is ever returned to the calculation: a
// failing statement prints its message here and the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/io_context.h"
#include "recio/standard_streams.h"

namespace aki {

// The I/O message numbers this program can raise; printed as F6000 + number.
namespace msg {
inline constexpr int IntegerOverflow = 100;
inline constexpr int InvalidInteger = 101;
inline constexpr int RealIndefinite = 102;
inline constexpr int InvalidReal = 103;
inline constexpr int RealOverflow = 104;
inline constexpr int FormattedNotConsistent = 200;
inline constexpr int CharacterNeedsA = 205;
inline constexpr int RealNeedsEFDG = 206;
inline constexpr int IntegerNeedsI = 207;
inline constexpr int OpenParameterMismatch = 209;
inline constexpr int MultipleRadix = 302;
inline constexpr int IllegalRadix = 303;
inline constexpr int IllegalUnit = 314;
inline constexpr int ShareNotInstalled = 412;
inline constexpr int ConnectedToOtherUnit = 413;
inline constexpr int AccessNotAllowed = 414;
inline constexpr int FileExists = 415;
inline constexpr int FileNotFound = 416;
inline constexpr int TooManyOpenFiles = 417;
inline constexpr int TooManyUnits = 418;
inline constexpr int ReadOnlyFile = 421;
inline constexpr int NoSpace = 422;
inline constexpr int NotOpenForReading = 500;
inline constexpr int EndOfFile = 501;
inline constexpr int LiteralOnInput = 509;
inline constexpr int HeapExhausted = 700;
}  // namespace msg

// The text of an I/O message; a few numbers word their text differently for reads.
std::string_view messageText(int number, StatementKind kind);

// Collects one message in fixed storage, so that it reaches standard error in one
// write; text beyond its capacity is dropped.
class MessageText {
public:
    void add(std::string_view text) {
        for (char c : text) {
            if (length_ < sizeof(bytes_)) bytes_[length_++] = c;
        }
    }
    void addNumber(unsigned value) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) add(std::string_view(&digits[--count], 1));
    }
    std::string_view view() const { return {bytes_, length_}; }

private:
    char bytes_[512];
    std::size_t length_ = 0;
};

// Prints the I/O error message for number and ends the process with status 1.
[[noreturn]] void ioErrorStop(int number);

}  // namespace aki
