// Run-time errors and the ways the process ends. No error is ever returned to the
// calculation: a failing statement prints its message here and the process ends.
#pragma once

#include <cstddef>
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

IoContext& ioContext();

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

// Writes bytes straight to standard error, ignoring failures: there is nowhere left
// to report them.
void writeStandardError(std::string_view bytes);

// Prints the I/O error message for number and ends the process with status 1.
[[noreturn]] void ioErrorStop(int number);

// The stop statement: ends a pending console line, shows the stop message, exits 0.
[[noreturn]] void stopRun(std::string_view stopText = {});

// Runs the exit procedures, last registered first, and ends the process.
[[noreturn]] void exitProgram(int status);

// Adds an exit procedure; at most 32 are kept. Returns false when the list is full.
bool registerExitProcedure(void (*procedure)());

// Forgets every exit procedure, to start the run-time afresh in one process.
void clearExitProcedures();

// Prints one of the fatal R600n messages (number 0 to 9); the caller ends the process.
void fatalMessage(int number);

// Installs the integer-division trap, which ends the run with R6003 and status 255.
void installFatalTraps();

}  // namespace aki
