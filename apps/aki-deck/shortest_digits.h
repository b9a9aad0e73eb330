// The digits of a double's shortest text, apart from its layout: for the listing's
// plain numbers and for the search of a deck field's text.
#pragma once

#include <string>

namespace aki::deck {

struct ShortestDigits {
    std::string digits;  // no leading or trailing zeros
    int exponent = 0;    // the magnitude is digits * 10^exponent
};

// Of a finite magnitude above 0.   2.5 -> {"25", -1}    400 -> {"4", 2}    1e-7 -> {"1", -7}
ShortestDigits shortestDigits(double magnitude);

// The shortest digits in plain fixed form from 1e-7 to below 1e16, else with an
// exponent: 0.0004 -> "0.0004", 400 -> "400", -2.5 -> "-2.5", 1e-9 -> "1e-9".
std::string plainNumberText(double value);

}  // namespace aki::deck
