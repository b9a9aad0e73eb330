// The one seam for extended-precision arithmetic: the value type `Extended`, the
// checked and unchecked operations (`Operations<Checked>`), the flag protocol of the
// chains (`forgetStoppingFlags`, `chainFailed`), classification and comparison, and
// the steps of power and log10, one by one or, for the common powers of ten, in one
// piece. The build picks the back end (the CMake option
// AKI_EXTENDED): the x87 unit of x86-64, or the same format in software on every
// processor; both give the same results and flags bit for bit.
#pragma once

#include "extended/bits.h"
#include "extended/flags.h"
#include "extended/transcendental.h"

#if defined(AKI_EXTENDED_SOFT)
#include "extended/soft.h"
namespace aki::extended {
using namespace soft;
}  // namespace aki::extended
#else
#include "extended/x87.h"
namespace aki::extended {
using namespace x87;
}  // namespace aki::extended
#endif

namespace aki::extended {

// power(10, y) in one piece where powerOfTenSteps takes y, which is nearly always: its
// value leaves the back end once and the result comes back once, instead of once each
// way for every software step. False for any other x or y, whose power goes step by step.
inline bool powerInOnePiece(Extended x, Extended y, Extended& result) {
    if (toBits(x) != kTenPattern) return false;
    const Bits bits = powerOfTenSteps(toBits(y));
    if (bits.significand == 0) return false;
    result = fromBits(bits);
    return true;
}

// 10^y1 and 10^y2, each in one piece, side by side: both results come back only once
// both are made, so that the second power need not wait behind the first one's return.
// False when either needs its steps one by one.
inline bool powersOfTenInOnePiece(Extended y1, Extended y2, Extended& power1, Extended& power2) {
    const Bits first = powerOfTenSteps(toBits(y1));
    const Bits second = powerOfTenSteps(toBits(y2));
    if (first.significand == 0 || second.significand == 0) return false;
    power1 = fromBits(first);
    power2 = fromBits(second);
    return true;
}

}  // namespace aki::extended

namespace aki {

using extended::Extended;

}  // namespace aki
