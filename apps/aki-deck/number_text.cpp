#include "apps/aki-deck/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "port/charconv.h"

namespace aki::deck {
namespace {

char* put(char* at, std::string_view text) {
    for (char c : text) *at++ = c;
    return at;
}

char* putRepeated(char* at, char c, int count) {
    for (int k = 0; k < count; ++k) *at++ = c;
    return at;
}

// The exponent form of a nonzero decimal: "1.25e-7".
char* writeExponentForm(char* at, const ShortestDecimal& decimal) {
    char digitText[24] = {};
    const std::string_view digits(
        digitText, static_cast<std::size_t>(std::to_chars(digitText, digitText + sizeof digitText, decimal.digits).ptr -
                                            digitText));
    const int scale = decimal.exponent + static_cast<int>(digits.size()) - 1;
    if (decimal.negative) *at++ = '-';
    *at++ = digits.front();
    if (digits.size() > 1) {
        *at++ = '.';
        at = put(at, digits.substr(1));
    }
    *at++ = 'e';
    return std::to_chars(at, at + 8, scale).ptr;
}

}  // namespace

char* writeShortestNumber(char* first, double value) {
    const std::to_chars_result written = toChars(first, first + kNumberTextBytes, value);
    // toChars chooses between the forms; its exponent has a sign and two digits at
    // least, which JSON does without.
    if (std::string_view(first, static_cast<std::size_t>(written.ptr - first)).find('e') == std::string_view::npos)
        return written.ptr;
    return writeExponentForm(first, shortestDecimal(value));
}

std::string shortestNumberText(double value) {
    char text[kNumberTextBytes];
    return std::string(text, writeShortestNumber(text, value));
}

char* writePlainNumber(char* first, double value) {
    const double magnitude = std::fabs(value);
    if (value == 0 || magnitude < 1e-7 || magnitude >= 1e16) return writeShortestNumber(first, value);
    const ShortestDecimal decimal = shortestDecimal(value);
    char digitText[24] = {};
    const std::string_view digits(
        digitText, static_cast<std::size_t>(std::to_chars(digitText, digitText + sizeof digitText, decimal.digits).ptr -
                                            digitText));
    const int beforePoint = static_cast<int>(digits.size()) + decimal.exponent;
    char* at = first;
    if (decimal.negative) *at++ = '-';
    if (decimal.exponent >= 0) {
        at = putRepeated(put(at, digits), '0', decimal.exponent);
    } else if (beforePoint > 0) {
        at = put(at, digits.substr(0, static_cast<std::size_t>(beforePoint)));
        *at++ = '.';
        at = put(at, digits.substr(static_cast<std::size_t>(beforePoint)));
    } else {
        at = put(at, "0.");
        at = put(putRepeated(at, '0', -beforePoint), digits);
    }
    return at;
}

std::string plainNumberText(double value) {
    char text[kNumberTextBytes];
    return std::string(text, writePlainNumber(text, value));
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
