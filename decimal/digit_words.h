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

// The eight decimal digits of value (below 10^8), each in a byte of a word (0 to 9),
// the first digit in the lowest byte. The value is split in halves, quarters and digits
// in parallel lanes of the word: each quotient q of a lane by 10^k is a multiplication
// and a shift that are exact for the lane's range, and adding q * (2^s - 10^k) to the
// lane leaves the remainder in its low s bits with q above them. So the first digit
// ends in the highest byte, and a byte swap puts the digits in storing order.
constexpr std::uint64_t eightDigits(std::uint32_t value) {
    const std::uint64_t high = (std::uint64_t{value} * 0xD1B71759u) >> 45;  // value / 10^4
    const std::uint64_t halves = value + high * ((std::uint64_t{1} << 32) - 10000);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;  // lane / 100, lane < 10^4
    const std::uint64_t quarters = halves + hundreds * ((1u << 16) - 100);
    const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Fu;  // lane / 10, lane < 100
    const std::uint64_t digits = quarters + tens * ((1u << 8) - 10);
    return __builtin_bswap64(digits);
}

// The same digits as characters, so that storing the word writes them in order.
constexpr std::uint64_t eightDigitCharacters(std::uint32_t value) {
    return eightDigits(value) | kEightZeroDigits;
}

static_assert(eightDigitCharacters(12345678) == 0x3837363534333231u);
static_assert(eightDigitCharacters(99999999) == 0x3939393939393939u);
static_assert(eightDigitCharacters(0) == kEightZeroDigits);
static_assert(eightDigitCharacters(90000010) == 0x3031303030303039u);
static_assert(eightDigits(90000010) == 0x0001000000000009u);

}  // namespace aki
