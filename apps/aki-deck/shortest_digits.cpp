#include "apps/aki-deck/shortest_digits.h"

#include <cmath>
#include <cstdlib>

#include "apps/aki-deck/number_text.h"

namespace aki::deck {

ShortestDigits shortestDigits(double magnitude) {
    const std::string text = shortestNumberText(magnitude);
    ShortestDigits result;
    const std::size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    const std::size_t point = mantissa.find('.');
    if (point != std::string::npos) exponent -= static_cast<int>(mantissa.size() - point - 1);
    for (char c : mantissa) {
        if (c != '.') result.digits += c;
    }
    result.digits.erase(0, result.digits.find_first_not_of('0'));
    while (result.digits.back() == '0') {
        result.digits.pop_back();
        ++exponent;
    }
    result.exponent = exponent;
    return result;
}

std::string plainNumberText(double value) {
    const double magnitude = std::fabs(value);
    if (value == 0 || magnitude < 1e-7 || magnitude >= 1e16) return shortestNumberText(value);
    const ShortestDigits shortest = shortestDigits(magnitude);
    const int length = static_cast<int>(shortest.digits.size());
    const int beforePoint = length + shortest.exponent;
    std::string text = std::signbit(value) ? "-" : "";
    if (shortest.exponent >= 0) {
        text += shortest.digits + std::string(static_cast<std::size_t>(shortest.exponent), '0');
    } else if (beforePoint > 0) {
        text += shortest.digits.substr(0, static_cast<std::size_t>(beforePoint)) + "." +
                shortest.digits.substr(static_cast<std::size_t>(beforePoint));
    } else {
        text += "0." + std::string(static_cast<std::size_t>(-beforePoint), '0') + shortest.digits;
    }
    return text;
}

}  // namespace aki::deck
