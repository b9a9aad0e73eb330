// Decimal digits held in integers: the powers of ten that fit in 64 bits, and eight
// digits made at once as the characters of a word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace aki {

// The powers of ten that fit in 64 bits: kTenToThe[n] is 10^n, n from 0 to 19.
inline constexpr std::array<std::uint64_t, 20> kTenToThe = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::size_t i = 0; i < powers.size(); ++i, power *= 10) powers[i] = power;
    return powers;
}();

inline constexpr std::uint64_t kEightZeroDigits = 0x3030303030303030u;

// The eight decimal digits of value (below 10^8) as characters packed in a word, the
// first digit in the lowest byte, so that storing the word writes them in order. The
// value is split in halves, quarters and digits in parallel lanes of the word; each
// division is a multiplication and a shift that are exact for the lane's range.
constexpr std::uint64_t eightDigitCharacters(std::uint32_t value) {
    const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;  // lane / 100, lane < 10^4
    const std::uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Fu;  // lane / 10, lane < 100
    const std::uint64_t digits = tens | ((quarters - tens * 10) << 8);
    return digits | kEightZeroDigits;
}

static_assert(eightDigitCharacters(12345678) == 0x3837363534333231u);
static_assert(eightDigitCharacters(99999999) == 0x3939393939393939u);
static_assert(eightDigitCharacters(0) == kEightZeroDigits);
static_assert(eightDigitCharacters(90000010) == 0x3031303030303039u);

}  // namespace aki
