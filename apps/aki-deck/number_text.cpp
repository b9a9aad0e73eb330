#include "apps/aki-deck/number_text.h"

#include <cmath>
#include <system_error>

#include "port/charconv.h"

namespace aki::deck {

std::string shortestNumberText(double value) {
    char text[32];
    const std::to_chars_result written = toChars(text, text + sizeof text, value);
    std::string shortest(text, written.ptr);
    // "1e-07" and "1e+21": the exponent's sign and zeros that change nothing go.
    const std::size_t e = shortest.find('e');
    if (e == std::string::npos) return shortest;
    std::size_t digits = e + 1;
    const bool negative = shortest[digits] == '-';
    if (shortest[digits] == '+' || negative) ++digits;
    while (digits + 1 < shortest.size() && shortest[digits] == '0') ++digits;
    return shortest.substr(0, e + 1) + (negative ? "-" : "") + shortest.substr(digits);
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
