#include "apps/aki-deck/number_text.h"

#include <cmath>
#include <system_error>

#include "port/charconv.h"

namespace aki::deck {
namespace {

// The exponent form of a nonzero decimal: "1.25e-7".
std::string exponentText(const ShortestDecimal& decimal) {
    const std::string digits = std::to_string(decimal.digits);
    const int scale = decimal.exponent + static_cast<int>(digits.size()) - 1;
    std::string text = decimal.negative ? "-" : "";
    text += digits.front();
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    text += 'e';
    return text + std::to_string(scale);
}

}  // namespace

std::string shortestNumberText(double value) {
    char text[32];
    const std::to_chars_result written = toChars(text, text + sizeof text, value);
    const std::string_view chosen(text, static_cast<std::size_t>(written.ptr - text));
    // toChars chooses between the forms; its exponent has a sign and two digits at
    // least, which JSON does without.
    if (chosen.find('e') == std::string_view::npos) return std::string(chosen);
    return exponentText(shortestDecimal(value));
}

std::string plainNumberText(double value) {
    const double magnitude = std::fabs(value);
    if (value == 0 || magnitude < 1e-7 || magnitude >= 1e16) return shortestNumberText(value);
    const ShortestDecimal decimal = shortestDecimal(value);
    const std::string digits = std::to_string(decimal.digits);
    const int beforePoint = static_cast<int>(digits.size()) + decimal.exponent;
    std::string text = decimal.negative ? "-" : "";
    if (decimal.exponent >= 0) {
        text += digits + std::string(static_cast<std::size_t>(decimal.exponent), '0');
    } else if (beforePoint > 0) {
        text += digits.substr(0, static_cast<std::size_t>(beforePoint)) + "." +
                digits.substr(static_cast<std::size_t>(beforePoint));
    } else {
        text += "0." + std::string(static_cast<std::size_t>(-beforePoint), '0') + digits;
    }
    return text;
}

std::optional<double> parseNumberText(std::string_view text) {
    // fromChars takes no plus sign; after one, no other sign may follow.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // fromChars also takes "inf", "nan" and hexadecimal digits; only decimal numbers pass.
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    double value = 0;
    const std::from_chars_result read = fromChars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace aki::deck
