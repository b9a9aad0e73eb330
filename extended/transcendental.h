// The two transcendental steps of power and log10, correctly rounded to the extended
// format: the same bits on every processor and every back end. Plain integer code (64- and
// 128-bit words), so that it builds for any target.
//
// Each function is a Ziv strategy: a fast approximation with a proved error bound, a test
// that the bound decides the rounding, and, when it does not, precise paths at 256, 512
// and 1024 bits. y * log2(10), the exponent of every power of ten, needs no test: its
// 192-bit product is proved to round right for every y (see log2.h).
#pragma once

#include <cstdint>
#include <optional>

#include "extended/bits.h"

namespace aki::extended {

// log10(2) rounded to nearest, the value fldlg2 loads.
inline constexpr Bits kLog10Of2{0x9A209A84FBCFF799, 0x3FFD};

// 10, the base of every power of the program.
inline constexpr Bits kTenPattern{0xA000000000000000, 0x4002};

// y * log2(x), rounded once to nearest (ties to even) with gradual underflow and overflow
// to infinity. yLog2XRounded(1, 10) is 0x4000 D49A784BCD1B8AFE; yLog2XRounded(y, 1) is a zero of y's sign;
// yLog2XRounded(y, 2^k) is y * k rounded once. Exact for every finite y and every positive finite
// x, denormals included. Elsewhere it gives fyl2x's class of result: x or y not a number
// gives that NaN quieted (the one with the larger significand if both); x negative, or
// 0 * infinity in any form, gives the default NaN 0xFFFF C000000000000000; x zero gives
// -infinity times y's sign; an infinite x or y gives an infinity of the product's sign.
Bits yLog2XRounded(Bits y, Bits x);

// 2^f - 1, rounded once, for |f| <= 1 (the program passes |f| <= 1/2). A tiny f gives
// about f * ln2, rounded once into the denormals where it is that small; a zero keeps its
// sign. twoToFMinusOneRounded(1/2) is 0x3FFD D413CCCFE7799211. Elsewhere: a NaN quieted,
// -infinity gives -1, +infinity gives +infinity, any other |f| > 1 the default NaN.
Bits twoToFMinusOneRounded(Bits f);

// power(10, y) by its steps in one piece, from y's bits to the result's, for the common
// y: each step rounded as the x87 unit (or the software format) rounds it, so the same
// bits as power's steps one at a time. y * log2(10) correctly rounded to z, n the nearest
// integer to z (ties to even), f = z - n, 2^|f| - 1 correctly rounded, plus 1, for a
// negative f the reciprocal, times 2^n. For y normal, |z| < 2^13 and |f| >= 2^-11; for
// any other y, and the rare f whose 2^|f| - 1 needs a precise path, a zero significand,
// which no result has: then the steps go one by one. powerOfTenSteps(1) is 10,
// powerOfTenSteps(-1) is 0x3FFB CCCCCCCCCCCCCCCD.
Bits powerOfTenSteps(Bits y);

namespace detail {

// The pieces of the Ziv strategy, for the tests: an approximation of the exact result,
// (-1)^negative * significand * 2^exponent with the significand's top bit set, whose
// relative error is below 2^-errorBits.
struct Approximation {
    static constexpr int kMaxLimbs = 18;
    std::uint64_t limbs[kMaxLimbs];  // the significand, least significant limb first
    int limbCount;
    int exponent;
    bool negative;
    int errorBits;
};

// The approximations of the two steps, for y finite and nonzero, x positive, finite and
// not a power of two (so not 1), f finite and nonzero with |f| <= 1: the fast one with
// precisionLimbs 0, a precise one with precisionLimbs 4, 8 or 16.
Approximation approximateYLog2X(Bits y, Bits x, int precisionLimbs);
Approximation approximateTwoToFMinusOne(Bits f, int precisionLimbs);

// The approximation rounded to the extended format, or nothing when its error bound
// leaves the rounding open.
std::optional<Bits> roundApproximation(const Approximation& approximation);

}  // namespace detail
}  // namespace aki::extended
