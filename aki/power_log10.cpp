#include "aki/power_log10.h"

#include <string_view>

namespace aki {
namespace {

constexpr std::string_view kLog10Name = "log10";
constexpr std::string_view kPowerName = "** ";

// Beyond this exponent of 2 the result is outside the extended range in either
// direction, whatever the fraction.
constexpr double kExponentLimit = 32767.5;

// 2^-16382, the smallest normal extended value.
const Extended kSmallestNormal = extended::fromBits({0x8000000000000000u, 0x0001});

}  // namespace

namespace power_detail {

// z = y * log2(x) = n + f with n an integer and |f| <= 1/2, so x^y = 2^f * 2^n.
Extended powerBySteps(Extended x, Extended y) {
    using namespace extended;
    using Ops = UncheckedOps;
    if (isNaN(y)) reportMathFunctionError(MathFunctionError::Domain, kPowerName);
    if (isInfinite(y)) {
        if (!isNegative(y)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0);
    }
    // Zero, or so small that it is subnormal in extended precision.
    if (less(magnitude(y), kSmallestNormal)) return noErrorFound(1.0);

    const Extended z = yLog2X(y, x);
    if (!less(magnitude(z), kExponentLimit)) {
        if (less(0.0, z)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0);
    }
    const Extended n = nearestInteger(z);
    const Extended f = Ops::sub(z, n);  // exact, |f| <= 1/2
    Extended g = Ops::add(twoToFMinusOne(magnitude(f)), 1.0);
    if (less(f, 0.0)) g = Ops::div(1.0, g);
    const Extended result = isZero(n) ? g : scaleByTwoTo(g, n);
    if (isInfinite(result)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
    return noErrorFound(result);
}

}  // namespace power_detail

Extended log10(Extended x) {
    using namespace extended;
    if (isNaN(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (isZero(x)) reportMathFunctionError(MathFunctionError::Sing, kLog10Name);
    if (isNegative(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (isInfinite(x)) reportMathFunctionError(MathFunctionError::Overflow, kLog10Name);
    return noErrorFound(yLog2X(log10Of2(), x));
}

}  // namespace aki
