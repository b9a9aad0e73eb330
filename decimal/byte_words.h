// Bytes of text tested eight at a time as the lanes of one 64-bit word: whether any
// lies below a bound or equals a given byte, and which differ from a given byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace aki {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = kEachByte * 0x80;

// The eight bytes from at on as one word, in the processor's byte order.
[[gnu::always_inline]] inline std::uint64_t wordAt(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether any of the Width bytes is below Bound (at most 0x80) or equal to Also. Each
// eight bytes go in two word tests; where Width is no multiple of eight, the last
// eight overlap those before.
template <std::int32_t Width, unsigned Bound, unsigned char Also>
[[gnu::always_inline]] inline bool holdsByteBelowOr(const unsigned char* bytes) {
    static_assert(Bound <= 0x80, "the word test is exact only for bounds up to 0x80");
    if constexpr (Width < 8) {
        bool found = false;
        for (std::int32_t i = 0; i < Width; ++i) found |= bytes[i] < Bound || bytes[i] == Also;
        return found;
    } else {
        const auto foundIn = [](const unsigned char* at) {
            const std::uint64_t word = wordAt(at);
            const std::uint64_t alsoZero = word ^ (kEachByte * Also);
            // A high bit is set where some byte is below n: exact as to whether any is.
            return ((word - kEachByte * Bound) & ~word & kHighBits) | ((alsoZero - kEachByte) & ~alsoZero & kHighBits);
        };
        std::uint64_t found = 0;
#pragma GCC unroll 16
        for (std::int32_t at = 0; at + 8 <= Width; at += 8) found |= foundIn(bytes + at);
        if constexpr (Width % 8 != 0) found |= foundIn(bytes + Width - 8);
        return found != 0;
    }
}

// Bit i set where byte i of the Width bytes (8 to 16) is not Byte; for a processor
// that keeps the low byte of a word first.
template <std::int32_t Width, unsigned char Byte>
[[gnu::always_inline]] inline std::uint32_t bitsOfBytesOtherThan(const unsigned char* bytes) {
    static_assert(Width >= 8 && Width <= 16);
    constexpr std::uint64_t kLowSeven = kEachByte * 0x7F;
    const auto gathered = [](const unsigned char* at) {
        const std::uint64_t byteZero = wordAt(at) ^ (kEachByte * Byte);
        // The high bit of each byte set exactly where the byte is not zero, then the
        // eight of them gathered into the top byte, the first byte's lowest.
        const std::uint64_t nonZero = (((byteZero & kLowSeven) + kLowSeven) | byteZero) & kHighBits;
        return static_cast<std::uint32_t>(((nonZero >> 7) * 0x0102040810204080) >> 56);
    };
    return gathered(bytes) | (gathered(bytes + Width - 8) << (Width - 8));
}

}  // namespace aki
