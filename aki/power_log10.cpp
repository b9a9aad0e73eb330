#include "aki/power_log10.h"

namespace aki {
namespace {

constexpr std::string_view kLog10Name = "log10";

}  // namespace

Extended log10(Extended x) {
    using namespace extended;
    if (isNaN(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (isZero(x)) reportMathFunctionError(MathFunctionError::Sing, kLog10Name);
    if (isNegative(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (isInfinite(x)) reportMathFunctionError(MathFunctionError::Overflow, kLog10Name);
    return noErrorFound(yLog2X(log10Of2(), x));
}

}  // namespace aki
