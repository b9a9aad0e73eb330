#include "extended/x87.h"

#include <cstdint>

#include "recio/messages.h"

namespace aki {
namespace {

// x87 control word: every exception masked (bits 0-5), 64-bit significand
// (precision control 11), round to nearest (rounding control 00).
constexpr std::uint16_t kExtendedControlWord = 0x037F;
// MXCSR: every exception masked, round to nearest, no flush-to-zero, subnormal
// operands kept, flags clear.
constexpr std::uint32_t kSseControl = 0x1F80;

// The words of each kind; the kind's number is the message's last digits.
std::string_view textOf(FloatingPointError kind) {
    switch (kind) {
    case FloatingPointError::Invalid:
        return "invalid";
    case FloatingPointError::DivideByZero:
        return "divide by 0";
    case FloatingPointError::Overflow:
        return "overflow";
    }
    return {};
}

std::string_view textOf(MathFunctionError kind) {
    switch (kind) {
    case MathFunctionError::Domain:
        return ": DOMAIN error";
    case MathFunctionError::Sing:
        return ": SING error";
    case MathFunctionError::Overflow:
        return ": OVERFLOW error";
    }
    return {};
}

}  // namespace

void setUpArithmetic() {
    std::uint16_t controlWord = kExtendedControlWord;
    std::uint32_t sseControl = kSseControl;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
    asm volatile("ldmxcsr %0" : : "m"(sseControl));
}

namespace ext {

namespace detail {

void stopOnFlags(unsigned flags) {
    if ((flags & InvalidFlag) != 0) reportFloatingPointError(FloatingPointError::Invalid);
    if ((flags & DivideByZeroFlag) != 0) reportFloatingPointError(FloatingPointError::DivideByZero);
    reportFloatingPointError(FloatingPointError::Overflow);
}

}  // namespace detail
}  // namespace ext

void reportFloatingPointError(FloatingPointError kind) {
    MessageText message;
    message.add("\r\nrun-time error M");
    message.addNumber(6100 + static_cast<unsigned>(kind));
    message.add(": MATH\r\n- floating-point error: ");
    message.add(textOf(kind));
    message.add("\r\n");
    writeStandardError(message.view());
    // The exit procedures run in a clean environment.
    ext::clearFlags();
    exitProgram(128 + static_cast<int>(kind));
}

void reportMathFunctionError(MathFunctionError kind, std::string_view name) {
    MessageText message;
    message.add("\r\nrun-time error M");
    message.addNumber(6200 + static_cast<unsigned>(kind));
    message.add(": MATH\r\n- ");
    message.add(name);
    message.add(textOf(kind));
    message.add("\r\n");
    writeStandardError(message.view());
    ext::clearFlags();
    exitProgram(1);
}

}  // namespace aki
