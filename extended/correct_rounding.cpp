#include "extended/correct_rounding.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace aki::extended::detail {
namespace {

// The 64 bits of a significand from bit `position` up; bits beyond either end are 0.
std::uint64_t bitsFrom(ConstLimbs limbs, int position) {
    const int count = static_cast<int>(limbs.size());
    const int index = position >= 0 ? position / 64 : -((63 - position) / 64);
    const int shift = position - 64 * index;
    auto limbAt = [&](int i) { return i >= 0 && i < count ? limbs[i] : 0; };
    const std::uint64_t lower = limbAt(index) >> shift;
    const std::uint64_t upper = shift != 0 ? limbAt(index + 1) << (64 - shift) : 0;
    return lower | upper;
}

// Whether bits first to last (inclusive) of a significand are all `set`; true when empty.
bool allBitsAre(ConstLimbs limbs, int first, int last, bool set) {
    for (int position = first; position <= last; position += 64) {
        const int width = std::min(64, last - position + 1);
        const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        const std::uint64_t word = bitsFrom(limbs, position) & mask;
        if (word != (set ? mask : 0)) return false;
    }
    return true;
}

// (-1)^negative * kept * 2^ulpExponent, where kept has its top bit set or the unit is the
// denormals' own.
Bits pack(bool negative, std::uint64_t kept, int ulpExponent) {
    if (kept == 0) return zero(negative);
    const int field = (kept & kLeadingBit) != 0 ? ulpExponent + 63 + kExponentBias : 0;
    if (field >= kSpecialExponent) return infinity(negative);
    return {kept, static_cast<std::uint16_t>(field | (negative ? kSignBit : 0))};
}

}  // namespace

// Rounds (-1)^negative * significand * 2^exponent (at least two limbs, top bit set) to
// the extended format. An exact value is rounded to nearest even. An approximation with
// relative error below 2^-errorBits is rounded when the error cannot reach a midpoint,
// else nothing is returned. The test: with the error below 2^g units of the lowest limb's
// bit 0 (g = width - errorBits), the value is on a known side of the midpoint when its
// dropped bits below the round bit, from bit g up, are not all the complement of the round
// bit (all zeros after a one leave it less than 2^g above the midpoint, all ones after a
// zero at most 2^g below). A value near a power of two rounds the same on either side.
std::optional<Bits> roundLimbs(bool negative, ConstLimbs limbs, int exponent, int errorBits) {
    const int width = 64 * static_cast<int>(limbs.size());
    const int top = exponent + width - 1;
    if (top >= kOverflowExponent) return infinity(negative);
    int ulpExponent = std::max(top - 63, kLeastUlpExponent);
    const int drop = ulpExponent - exponent;  // at least width - 64
    // Below a quarter of the least denormal: zero, whatever the error.
    if (drop > width + 1) return zero(negative);
    std::uint64_t kept = bitsFrom(limbs, drop);
    const bool roundBit = (bitsFrom(limbs, drop - 1) & 1) != 0;
    bool roundUp;
    if (errorBits >= kExact) {
        roundUp = roundBit && (!allBitsAre(limbs, 0, drop - 2, false) || (kept & 1) != 0);
    } else {
        const int first = std::max(width - errorBits, 0);
        if (first > drop - 2 || allBitsAre(limbs, first, drop - 2, !roundBit)) return std::nullopt;
        roundUp = roundBit;
    }
    if (roundUp && ++kept == 0) {
        kept = kLeadingBit;
        ++ulpExponent;
    }
    return pack(negative, kept, ulpExponent);
}

std::optional<Bits> roundApproximation(const Approximation& approximation) {
    return roundLimbs(approximation.negative, ConstLimbs(approximation.limbs, approximation.limbCount),
                      approximation.exponent, approximation.errorBits);
}

}  // namespace aki::extended::detail
