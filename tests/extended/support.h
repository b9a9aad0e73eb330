// Test support for the extended back ends: the stop of a checked operation turned into
// an exception; operations on 80-bit patterns with the flags they raised, so that both
// back ends can be run on the same bytes and compared; and their text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "extended/soft.h"

namespace aki::extended::testing {

using extended::Bits;

// Thrown by the stop handler the tests install, with the flag of the kind that stopped.
struct Stopped {
    unsigned flags;
};

// The kind a stop reports: the first of invalid, division by zero and overflow.
inline unsigned stopKind(unsigned flags) {
    if ((flags & extended::InvalidFlag) != 0) return extended::InvalidFlag;
    if ((flags & extended::DivideByZeroFlag) != 0) return extended::DivideByZeroFlag;
    return extended::OverflowFlag;
}

// An operation's result, an 80-bit pattern or a double's bits, with the stopping flags
// it raised.
template <typename Result>
struct Outcome {
    Result result;
    unsigned flags;
};

template <typename Result>
bool operator==(const Outcome<Result>& a, const Outcome<Result>& b) {
    return a.result == b.result && a.flags == b.flags;
}

// "sign-and-exponent:significand" in hex.
inline std::string text(Bits bits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04x:%016llx", bits.signExponent,
                  static_cast<unsigned long long>(bits.significand));
    return buffer;
}

// A double's bits in hex.
inline std::string text(std::uint64_t bits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
    return buffer;
}

inline std::string text(bool value) {
    return value ? "true" : "false";
}

template <typename Result>
std::string text(const Outcome<Result>& outcome) {
    return text(outcome.result) + " flags " + std::to_string(outcome.flags);
}

// "name a b: x87 ..., soft ..." for a difference between the back ends.
template <typename Result, typename... Patterns>
std::string describe(const char* name, const Result& x87, const Result& soft, Patterns... operands) {
    std::string description = name;
    ((description += " " + text(operands)), ...);
    return description + ": x87 " + text(x87) + ", soft " + text(soft);
}

// The soft back end on patterns: the operands loaded, the operation run from clear
// flags, its result as a pattern with the flags it raised.
inline soft::Extended operandOf(Bits bits) {
    return soft::fromBits(bits);
}
inline double operandOf(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}
inline Bits patternOf(soft::Extended value) {
    return soft::toBits(value);
}
inline std::uint64_t patternOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The load of a double, as an operation.
inline soft::Extended fromDouble(double value) {
    return value;
}

template <auto Operation, typename... Patterns>
auto softOutcome(Patterns... operands) {
    soft::clearFlags();
    auto result = patternOf(Operation(operandOf(operands)...));
    return Outcome<decltype(result)>{result, soft::raisedFlags()};
}

}  // namespace aki::extended::testing

namespace aki::extended::soft {

inline void PrintTo(Bits bits, std::ostream* out) {
    *out << testing::text(bits);
}

}  // namespace aki::extended::soft
