/*
 * Sets the x87 and SSE units so that arithmetic errors raise flags instead of traps, and ends the
 * program with a run-time error message when one is reported. stopOnFlags picks one error from the
 * flags; both report functions build their text from a table, write it to standard error, clear
 * the flags and exit.
 */
#include "calc/arith.h"

#include <cstddef>
#include <cstdint>

#include "recio/errors.h"

namespace aki {
namespace {

// x87 control word: every exception masked (bits 0-5), 64-bit significand
// (precision control 11), round to nearest (rounding control 00).
constexpr std::uint16_t kExtendedControlWord = 0x037F;
// MXCSR: every exception masked, round to nearest, no flush-to-zero, subnormal
// operands kept, flags clear.
constexpr std::uint32_t kSseControl = 0x1F80;

struct FloatingPointMessage {
    FloatingPointError kind;
    // Completes the code begun by "M61": "03" gives M6103.
    std::string_view digits;
    std::string_view text;
};

constexpr FloatingPointMessage kFloatingPointMessages[] = {
    {FloatingPointError::Invalid, "01", "invalid"},
    {FloatingPointError::DivideByZero, "03", "divide by 0"},
    {FloatingPointError::Overflow, "04", "overflow"},
};

struct MathFunctionMessage {
    MathFunctionError kind;
    std::string_view digit;
    std::string_view text;
};

constexpr MathFunctionMessage kMathFunctionMessages[] = {
    {MathFunctionError::Domain, "1", ": DOMAIN error"},
    {MathFunctionError::Sing, "2", ": SING error"},
    {MathFunctionError::Overflow, "3", ": OVERFLOW error"},
};

}  // namespace

void setUpArithmetic() {
    std::uint16_t controlWord = kExtendedControlWord;
    std::uint32_t sseControl = kSseControl;
    // fldcw keeps the status flags, so fnclex first drops old ones; ldmxcsr loads control bits and
    // flags together.
    asm volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
    asm volatile("ldmxcsr %0" : : "m"(sseControl));
}

namespace ext {

namespace detail {

// With several flags set the first test wins: invalid plus divide-by-zero reports Invalid.
// Overflow is untested, so flags of 0 would also report it.
void stopOnFlags(unsigned flags) {
    if ((flags & InvalidFlag) != 0) reportFloatingPointError(FloatingPointError::Invalid);
    if ((flags & DivideByZeroFlag) != 0) reportFloatingPointError(FloatingPointError::DivideByZero);
    reportFloatingPointError(FloatingPointError::Overflow);
}

}  // namespace detail
}  // namespace ext

void reportFloatingPointError(FloatingPointError kind) {
    MessageText message;
    for (const FloatingPointMessage& entry : kFloatingPointMessages) {
        if (entry.kind != kind) continue;
        message.add("\r\nrun-time error M61");
        message.add(entry.digits);
        message.add(": MATH\r\n- floating-point error: ");
        message.add(entry.text);
        message.add("\r\n");
    }
    writeStandardError(message.view());
    // The exit procedures run in a clean environment.
    ext::clearFlags();
    // The status follows the enumerator's value, not the table's digits, so renumbering
    // FloatingPointError changes it.
    exitProgram(128 + static_cast<int>(kind));
}

// Sing with the name "LOG" gives "M6202: MATH", then "- LOG: SING error".
void reportMathFunctionError(MathFunctionError kind, std::string_view name) {
    MessageText message;
    for (const MathFunctionMessage& entry : kMathFunctionMessages) {
        if (entry.kind != kind) continue;
        message.add("\r\nrun-time error M620");
        message.add(entry.digit);
        message.add(": MATH\r\n- ");
        message.add(name);
        message.add(entry.text);
        message.add("\r\n");
    }
    writeStandardError(message.view());
    ext::clearFlags();
    exitProgram(1);
}

}  // namespace aki
