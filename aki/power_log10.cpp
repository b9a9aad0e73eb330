#include "aki/power_log10.h"

#include <cmath>

#include "extended/x87.h"

namespace aki {
namespace {

constexpr std::string_view kLog10Name = "log10";

long double log10Of2() {
    long double result;
    asm volatile("fldlg2" : "=t"(result));
    return result;
}

}  // namespace

using mathfn_detail::noErrorFound;
using mathfn_detail::yLog2X;

long double log10(long double x) {
    if (std::isnan(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (x == 0) reportMathFunctionError(MathFunctionError::Sing, kLog10Name);
    if (x < 0) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (std::isinf(x)) reportMathFunctionError(MathFunctionError::Overflow, kLog10Name);
    return noErrorFound(yLog2X(log10Of2(), x));
}

}  // namespace aki
