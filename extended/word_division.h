// Division of a two-word number by one word, without the compiler's 128-bit division,
// which calls a library routine.
#pragma once

#include <cstdint>

namespace aki::extended {

// The quotient and remainder of two words (high, low) by a divisor with its leading bit
// set, for high below the divisor, so that the quotient fits one word.
struct WordQuotient {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

#if defined(__x86_64__)
// One divq, where the compiler's 128-bit division would call a library routine.
[[gnu::always_inline]] inline WordQuotient divideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
    WordQuotient result;
    asm("divq %[divisor]"
        : "=a"(result.quotient), "=d"(result.remainder)
        : "a"(low), "d"(high), [divisor] "rm"(divisor));
    return result;
}
#else
// Two 32-bit quotient digits, each estimated from the divisor's high half by one 64-bit
// division and corrected at most twice, as in long division by hand.
[[gnu::always_inline]] inline WordQuotient divideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
    constexpr std::uint64_t kDigitBase = std::uint64_t{1} << 32;
    const std::uint64_t divisorHigh = divisor >> 32;
    const std::uint64_t divisorLow = divisor & (kDigitBase - 1);
    const auto digit = [&](std::uint64_t partial, std::uint64_t next) {
        std::uint64_t estimate = partial / divisorHigh;
        std::uint64_t rest = partial - estimate * divisorHigh;
        while (estimate >= kDigitBase || estimate * divisorLow > (rest << 32 | next)) {
            --estimate;
            rest += divisorHigh;
            if (rest >= kDigitBase) break;
        }
        return estimate;
    };
    const std::uint64_t lowHigh = low >> 32;
    const std::uint64_t lowLow = low & (kDigitBase - 1);
    const std::uint64_t first = digit(high, lowHigh);
    // The remainder after the first digit, below the divisor: the words' overflow cancels.
    const std::uint64_t middle = (high << 32 | lowHigh) - first * divisor;
    const std::uint64_t second = digit(middle, lowLow);
    return {first << 32 | second, (middle << 32 | lowLow) - second * divisor};
}
#endif

}  // namespace aki::extended
