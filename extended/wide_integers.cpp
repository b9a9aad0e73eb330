#include "extended/wide_integers.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace aki::extended::detail {

void multiplyLimbs(ConstLimbs a, ConstLimbs b, Limbs product) {
    std::fill(product.begin(), product.end(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Uint128 sum = Uint128{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = low(sum);
            carry = high(sum);
        }
        product[i + b.size()] = carry;
    }
}

bool isZero(ConstLimbs limbs) {
    return std::all_of(limbs.begin(), limbs.end(), [](std::uint64_t limb) { return limb == 0; });
}

// Shifts left by 0 <= bits < 64, dropping what passes the top.
void shiftLeft(Limbs limbs, int bits) {
    if (bits == 0) return;
    for (std::size_t i = limbs.size(); i-- > 1;) limbs[i] = (limbs[i] << bits) | (limbs[i - 1] >> (64 - bits));
    limbs[0] <<= bits;
}

// Shifts so that the top bit is set (nonzero limbs); returns the shift in bits.
int normalizeLimbs(Limbs limbs) {
    int zeroLimbs = 0;
    while (limbs[limbs.size() - 1 - zeroLimbs] == 0) ++zeroLimbs;
    if (zeroLimbs != 0) {
        std::copy_backward(limbs.begin(), limbs.end() - zeroLimbs, limbs.end());
        std::fill(limbs.begin(), limbs.begin() + zeroLimbs, 0);
    }
    const int bits = std::countl_zero(limbs[limbs.size() - 1]);
    shiftLeft(limbs, bits);
    return 64 * zeroLimbs + bits;
}

// Shifts right by any count.
void shiftRight(Limbs limbs, int bits) {
    const int count = static_cast<int>(limbs.size());
    const int whole = bits / 64;
    const int part = bits % 64;
    for (int i = 0; i < count; ++i) {
        const int from = i + whole;
        const std::uint64_t lower = from < count ? limbs[from] : 0;
        const std::uint64_t upper = from + 1 < count ? limbs[from + 1] : 0;
        limbs[i] = part == 0 ? lower : (lower >> part) | (upper << (64 - part));
    }
}

void divideBySmall(Limbs limbs, std::uint64_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
        const Uint128 dividend = (Uint128{remainder} << 64) | limbs[i];
        limbs[i] = low(dividend / divisor);
        remainder = low(dividend % divisor);
    }
}

void addLimbs(Limbs sum, ConstLimbs addend) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const Uint128 total = Uint128{sum[i]} + (i < addend.size() ? addend[i] : 0) + carry;
        sum[i] = low(total);
        carry = high(total);
    }
}

void subtractLimbs(Limbs difference, ConstLimbs subtrahend) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < difference.size(); ++i) {
        const std::uint64_t take = i < subtrahend.size() ? subtrahend[i] : 0;
        const Uint128 total = Uint128{difference[i]} - take - borrow;
        difference[i] = low(total);
        borrow = high(total) != 0 ? 1 : 0;
    }
}

// The top n limbs of a normalized product (na + nb limbs), truncated; error below one
// unit of the last limb kept, relatively 2^-(64n - 1).
Float multiplyFloats(ConstLimbs a, int exponentA, ConstLimbs b, int exponentB, int n) {
    std::uint64_t product[2 * kScratch];
    const Limbs all(product, a.size() + b.size());
    multiplyLimbs(a, b, all);
    const int shift = normalizeLimbs(all);
    Float result{};
    std::copy(all.end() - n, all.end(), result.limbs);
    result.exponent = exponentA + exponentB - shift + 64 * static_cast<int>(all.size() - n);
    return result;
}

}  // namespace aki::extended::detail
