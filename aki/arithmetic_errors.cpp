#include "aki/arithmetic_errors.h"

#include "extended/extended.h"
#include "recio/messages.h"
#include "recio/termination.h"

namespace aki {
namespace {

template <typename Kind>
struct KindText {
    Kind kind;
    std::string_view text;
};

// The words after the message's second line's "- ", by kind.
constexpr KindText<FloatingPointError> kFloatingPointTexts[] = {
    {FloatingPointError::Invalid, "invalid"},
    {FloatingPointError::DivideByZero, "divide by 0"},
    {FloatingPointError::Overflow, "overflow"},
};

constexpr KindText<MathFunctionError> kMathFunctionTexts[] = {
    {MathFunctionError::Domain, ": DOMAIN error"},
    {MathFunctionError::Sing, ": SING error"},
    {MathFunctionError::Overflow, ": OVERFLOW error"},
};

template <typename Kind, std::size_t N>
constexpr std::string_view textOf(const KindText<Kind> (&table)[N], Kind kind) {
    for (const KindText<Kind>& entry : table) {
        if (entry.kind == kind) return entry.text;
    }
    return {};
}

constexpr FloatingPointError kErrorOfStop[] = {
    FloatingPointError::Invalid,       // extended::StopKind::Invalid
    FloatingPointError::DivideByZero,  // extended::StopKind::DivideByZero
    FloatingPointError::Overflow,      // extended::StopKind::Overflow
};

void onStoppingFlag(extended::StopKind kind) {
    reportFloatingPointError(kErrorOfStop[static_cast<int>(kind)]);
}

// Writes the message and ends the run; the exit procedures run in a clean environment.
[[noreturn]] void endWithMessage(const MessageText& message, int status) {
    writeStandardError(message.view());
    extended::clearFlags();
    exitProgram(status);
}

}  // namespace

void setUpArithmetic() {
    extended::setUpEnvironment();
    extended::setStopHandler(onStoppingFlag);
}

void reportFloatingPointError(FloatingPointError kind) {
    MessageText message;
    message.add("\r\nrun-time error M");
    message.addNumber(6100 + static_cast<unsigned>(kind));
    message.add(": MATH\r\n- floating-point error: ");
    message.add(textOf(kFloatingPointTexts, kind));
    message.add("\r\n");
    endWithMessage(message, 128 + static_cast<int>(kind));
}

void reportMathFunctionError(MathFunctionError kind, std::string_view name) {
    MessageText message;
    message.add("\r\nrun-time error M");
    message.addNumber(6200 + static_cast<unsigned>(kind));
    message.add(": MATH\r\n- ");
    message.add(name);
    message.add(textOf(kMathFunctionTexts, kind));
    message.add("\r\n");
    endWithMessage(message, 1);
}

}  // namespace aki
