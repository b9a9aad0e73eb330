// The in-process logic of the fuzz targets, shared with the regression test that replays
// their corpus: each entry decodes arbitrary bytes, runs the code under test and checks
// what came out. A check returns an empty string when all is well, else a description
// of what went wrong; the fuzz targets abort on it, the regression test reports it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "aki/arithmetic_errors.h"
#include "aki/in_process.h"
#include "decimal/read_number.h"
#include "decimal/write_number.h"
#include "extended/extended.h"
#include "port/bit_cast.h"
#include "recio/messages.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/in_process.h"

namespace aki::fuzz {

// ---------------------------------------------------------------------------------------
// Conversions. The input is a 13-byte header followed by the field text:
//   byte 0       decimals of the F field read (mod 21)
//   bytes 1-2    width w of the F field written, little-endian (mod 301)
//   bytes 3-4    decimals d of the F field written, little-endian (mod 301)
//   bytes 5-12   the double written, its bit pattern little-endian
//   bytes 13-    the field text read as I and as F, at most 64 bytes
// Missing header bytes count as zeros.

inline constexpr std::size_t ConversionHeaderSize = 13;
inline constexpr std::size_t MaxNumberText = 64;
inline constexpr int MaxReadDecimals = 20;
inline constexpr int MaxWriteWidth = 300;

struct ConversionInput {
    std::int32_t readDecimals = 0;
    std::int32_t width = 0;
    std::int32_t decimals = 0;
    double value = 0;
    std::string_view text;
};

inline ConversionInput decodeConversionInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t header[ConversionHeaderSize]{};
    std::memcpy(header, data, size < ConversionHeaderSize ? size : ConversionHeaderSize);
    ConversionInput input;
    input.readDecimals = header[0] % (MaxReadDecimals + 1);
    input.width = (header[1] | header[2] << 8) % (MaxWriteWidth + 1);
    input.decimals = (header[3] | header[4] << 8) % (MaxWriteWidth + 1);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | header[5 + i];
    input.value = bitCast<double>(bits);
    if (size > ConversionHeaderSize) {
        const std::size_t length = size - ConversionHeaderSize;
        input.text = std::string_view(reinterpret_cast<const char*>(data + ConversionHeaderSize),
                                      length < MaxNumberText ? length : MaxNumberText);
    }
    return input;
}

namespace detail {

template <typename A, typename B>
inline std::string describe(std::string_view what, std::string_view text, A first, B second) {
    const auto a = static_cast<long long>(first);
    const auto b = static_cast<long long>(second);
    std::string message(what);
    message += " [text \"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            message += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            message += escaped;
        }
    }
    message += "\" " + std::to_string(a) + " " + std::to_string(b) + "]";
    return message;
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Unsigned digits of base in text; overflowed is set when the value passes 32 bits
// before the scan stops; stop is where it stopped (text.size() when every byte is a digit).
struct DigitRun {
    std::uint64_t value = 0;
    bool overflowed = false;
    std::size_t stop = 0;
};

inline DigitRun digitRun(std::string_view text, int base) {
    DigitRun run;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), run.value, base);
    run.stop = static_cast<std::size_t>(end - text.data());
    run.overflowed = error == std::errc::result_out_of_range || run.value > 0xFFFFFFFFu;
    if (error == std::errc::invalid_argument) run.value = 0;
    return run;
}

// What an I field must give, worked out with the standard library's digit scanner.
inline IntegerResult expectedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t radixMark = text.find('#');
    const DigitRun prefix = digitRun(text.substr(0, radixMark), 10);
    if (prefix.overflowed) return {0, NumberError::IntegerOverflow};
    const std::size_t prefixLength = radixMark == std::string_view::npos ? text.size() : radixMark;
    if (prefix.stop != prefixLength) return {0, NumberError::InvalidInteger};

    std::uint64_t base = 10;
    DigitRun digits = prefix;
    if (radixMark != std::string_view::npos) {
        base = prefix.value == 0 ? 16 : prefix.value;
        if (base < 2 || base > 36) return {0, NumberError::IllegalRadix};
        const std::string_view rest = text.substr(radixMark + 1);
        digits = digitRun(rest, static_cast<int>(base));
        if (digits.overflowed) return {0, NumberError::IntegerOverflow};
        if (digits.stop != rest.size()) {
            return {0, rest[digits.stop] == '#' ? NumberError::MultipleRadix : NumberError::InvalidInteger};
        }
    }
    if (base == 10 && digits.value > 0x7FFFFFFFu) return {0, NumberError::IntegerOverflow};
    std::uint32_t bits = static_cast<std::uint32_t>(digits.value);
    if (negative) bits = 0u - bits;
    return {static_cast<std::int32_t>(bits), NumberError::None};
}

// The shape of an F field's text: whether it is a number, or which error it must give,
// and its parts as strtod reads them.
struct RealShape {
    NumberError error = NumberError::None;
    bool negative = false;
    bool hasPoint = false;
    bool hasNonzeroDigit = false;
    std::string mantissa;  // digits and the point
    bool negativeExponent = false;
    std::string exponentDigits;
};

inline RealShape realShape(std::string_view text) {
    RealShape shape;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        shape.negative = text[pos] == '-';
        ++pos;
    }
    bool sawDigit = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '.') {
            if (shape.hasPoint) {
                shape.error = sawDigit ? NumberError::InvalidReal : NumberError::RealIndefinite;
                return shape;
            }
            shape.hasPoint = true;
        } else if (isDigit(c)) {
            sawDigit = true;
            if (c != '0') shape.hasNonzeroDigit = true;
        } else {
            break;
        }
        shape.mantissa += c;
    }
    if (pos == text.size()) return shape;
    const char c = text[pos++];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (!letter && c != '+' && c != '-') {
        shape.error = NumberError::InvalidReal;
        return shape;
    }
    shape.negativeExponent = c == '-';
    if (letter && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        shape.negativeExponent = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) shape.error = NumberError::InvalidReal;
    for (; pos < text.size(); ++pos) {
        if (!isDigit(text[pos])) {
            shape.error = NumberError::InvalidReal;
            return shape;
        }
        shape.exponentDigits += text[pos];
    }
    return shape;
}

// The correctly rounded double of a number-shaped text, d implied decimals and all.
inline double strtodOf(const RealShape& shape, std::int32_t decimals) {
    std::string_view digits = shape.exponentDigits;
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    // Beyond this many exponent digits every value is 0 or infinite.
    long long exponent = digits.size() > 9 ? 999999999 : 0;
    if (exponent == 0) std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (shape.negativeExponent) exponent = -exponent;
    if (!shape.hasPoint) exponent -= decimals;
    const std::string text = (shape.negative ? "-" : "") + shape.mantissa + "e" + std::to_string(exponent);
    return std::strtod(text.c_str(), nullptr);
}

// Distance in units in the last place between two doubles of the same sign; the
// infinity counts as the double after the largest.
inline std::uint64_t ulpDistance(double a, double b) {
    const std::uint64_t x = bitCast<std::uint64_t>(std::fabs(a));
    const std::uint64_t y = bitCast<std::uint64_t>(std::fabs(b));
    return x > y ? x - y : y - x;
}

inline std::uint64_t bitsOf(double value) {
    return bitCast<std::uint64_t>(value);
}

inline std::string checkInteger(std::string_view text) {
    const IntegerResult got = parseInteger(text);
    const IntegerResult expected = expectedInteger(text);
    if (got.error != expected.error) return describe("parseInteger error", text, got.error, expected.error);
    if (got.value != expected.value) return describe("parseInteger value", text, got.value, expected.value);
    return {};
}

inline std::string checkReal(std::string_view text, std::int32_t decimals) {
    const RealResult got = parseReal(text, decimals);
    const RealShape shape = realShape(text);
    if (got.error != NumberError::None && bitsOf(got.value) != 0)
        return describe("parseReal value after an error", text, got.error, 0);
    if (shape.error != NumberError::None) {
        if (got.error != shape.error) return describe("parseReal error", text, got.error, shape.error);
        return {};
    }
    if (got.error != NumberError::None && got.error != NumberError::RealOverflow)
        return describe("parseReal rejects a number", text, got.error, 0);
    if (!shape.hasNonzeroDigit) {
        if (got.error != NumberError::None || bitsOf(got.value) != 0)
            return describe("parseReal of zero digits", text, got.error, 0);
        return {};
    }
    // The 18 kept digits and the extended scaling are within one unit of the correctly
    // rounded double, which strtod gives.
    const double reference = strtodOf(shape, decimals);
    if (got.error == NumberError::RealOverflow) {
        if (std::fabs(reference) < std::numeric_limits<double>::max()) {
            return describe("parseReal overflows below the largest double", text, decimals, 0);
        }
        return {};
    }
    if (!std::isfinite(got.value)) return describe("parseReal gives a value that is not finite", text, decimals, 0);
    if (std::signbit(got.value) != shape.negative) return describe("parseReal sign", text, decimals, 0);
    if (ulpDistance(got.value, reference) > 1) {
        return describe("parseReal differs from strtod by more than one unit", text,
                        static_cast<long long>(bitsOf(got.value)), static_cast<long long>(bitsOf(reference)));
    }
    // A written point overrides the decimals.
    if (shape.hasPoint && bitsOf(parseReal(text, 0).value) != bitsOf(got.value)) {
        return describe("parseReal depends on d despite the point", text, decimals, 0);
    }
    return {};
}

inline std::string valueText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.17g)", value, value);
    return text;
}

// decimalDigits against glibc's exact decimal expansion: outside a narrow window around
// the half-way point of the 16th digit, where the extended arithmetic may tip either way,
// the digits are the expansion rounded to 16 digits.
inline std::string checkDecimalDigits(double value) {
    const DecimalDigits got = decimalDigits(value);
    const std::uint64_t bits = bitsOf(value);
    if (!std::isfinite(value)) {
        const std::string_view expected = std::isinf(value) ? "1#INF" : bits == 0xFFF8000000000000u ? "1#IND" : "1#NAN";
        if (got.special != expected || got.digitCount != 0) return "decimalDigits special of " + valueText(value);
        return {};
    }
    if (!got.special.empty() || got.digitCount < 1 || got.digitCount > 16) {
        return "decimalDigits digit count of " + valueText(value);
    }
    for (int i = 0; i < got.digitCount; ++i) {
        if (!isDigit(got.digits[i])) return "decimalDigits digit of " + valueText(value);
    }
    if (value == 0) {
        if (got.negative || got.exponent10 != 0 || got.digitCount != 1 || got.digits[0] != '0') {
            return "decimalDigits of zero";
        }
        return {};
    }
    if (got.negative != std::signbit(value)) return "decimalDigits sign of " + valueText(value);
    if (got.digits[0] == '0' || got.digits[got.digitCount - 1] == '0') {
        return "decimalDigits leading or trailing zero of " + valueText(value);
    }

    // 25 significant digits: d.ddd...e±x, correctly rounded by glibc.
    char expansion[64];
    std::snprintf(expansion, sizeof expansion, "%.24e", std::fabs(value));
    char digits[26];
    digits[0] = expansion[0];
    std::memcpy(digits + 1, expansion + 2, 24);
    digits[25] = '\0';
    int exponent10 = std::atoi(expansion + 27) + 1;
    std::uint64_t leading = 0;
    for (int i = 0; i < 16; ++i) leading = leading * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    std::uint64_t remainder = 0;  // digits 17 to 25, in units of 10^-9 of the 16th digit
    for (int i = 16; i < 25; ++i) remainder = remainder * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    constexpr std::uint64_t Half = 500000000;
    constexpr std::uint64_t Window = 10000000;  // a hundredth of a unit of the 16th digit
    if (remainder + Window > Half && remainder < Half + Window) return {};
    if (remainder >= Half) ++leading;
    if (leading == 10000000000000000u) {
        leading = 1000000000000000u;
        ++exponent10;
    }
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llu", static_cast<unsigned long long>(leading));
    int expectedCount = 16;
    while (expected[expectedCount - 1] == '0') --expectedCount;
    if (got.exponent10 != exponent10 || got.digitCount != expectedCount ||
        std::memcmp(got.digits, expected, static_cast<std::size_t>(expectedCount)) != 0) {
        return "decimalDigits of " + valueText(value) + " gives " + std::string(got.digits, got.digitCount) + " e" +
               std::to_string(got.exponent10) + ", expected " + std::string(expected, expectedCount) + " e" +
               std::to_string(exponent10);
    }
    return {};
}

inline std::string fieldString(const FieldText& field) {
    return std::string(field.text, static_cast<std::size_t>(field.length)) +
           std::string(static_cast<std::size_t>(field.paddingCount), field.padding);
}

inline std::string checkRealField(double value, std::int32_t width, std::int32_t decimals) {
    FieldText field;
    formatRealField(value, width, decimals, field);
    const std::string where =
        " of " + valueText(value) + " in F" + std::to_string(width) + "." + std::to_string(decimals);
    if (field.length < 0 || field.length > MaxFieldText || field.paddingCount < 0) return "field extent" + where;
    if (field.size() > width) return "field wider than w" + where;
    const std::string text = fieldString(field);

    // The short form, where it applies, writes the general form's text right-justified.
    char shortText[MaxWriteWidth + BytesStoredPastField];
    const std::int32_t shortLength = writeShortRealField(value, width, decimals, 0, shortText);
    if (shortLength >= 0 &&
        (shortLength != width || std::string(shortText, static_cast<std::size_t>(width)) !=
                                     std::string(static_cast<std::size_t>(width - field.size()), ' ') + text)) {
        return "short form differs from the general form" + where;
    }

    if (!std::isfinite(value)) {
        const std::string special(decimalDigits(value).special);
        const std::string expected = special.substr(0, static_cast<std::size_t>(width)) +
                                     std::string(width > 5 ? static_cast<std::size_t>(width - 5) : 0, '.');
        if (text != expected) return "field of a value that is not finite" + where + ": " + text;
        return {};
    }
    if (field.padding == '*') {
        if (field.length != 0 || field.paddingCount != width) return "asterisks short of w" + where;
    }

    // The text does not depend on w: it is the widest field's text when that fits, else asterisks.
    FieldText widest;
    formatRealField(value, MaxWriteWidth, decimals, widest);
    const std::string widestText = fieldString(widest);
    const bool fits = widest.padding != '*' && widest.size() <= width;
    if (fits ? text != widestText : field.padding != '*') {
        return "field depends on w" + where + ": \"" + text + "\" against \"" + widestText + "\"";
    }
    if (field.padding == '*') return {};

    // -?digits.digits, exactly d digits after the point.
    std::size_t pos = text[0] == '-' ? 1 : 0;
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.find('.', point + 1) != std::string::npos ||
        text.size() - point - 1 != static_cast<std::size_t>(decimals)) {
        return "field shape" + where + ": " + text;
    }
    for (; pos < text.size(); ++pos) {
        if (pos != point && !isDigit(text[pos])) return "field character" + where + ": " + text;
    }
    // Read back, it is the value rounded to d places (after the rounding to 16 digits).
    const RealResult back = parseReal(text, 0);
    if (back.error != NumberError::None) return "field does not read back" + where + ": " + text;
    const bool shownNonzero = text.find_first_of("123456789") != std::string::npos;
    if ((text[0] == '-') != (shownNonzero && value < 0)) return "field sign" + where + ": " + text;
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const long double tolerance =
        0.5000001L * std::pow(10.0L, -static_cast<long double>(decimals)) + 6.5e-16L * magnitude + 0x1p-1074L;
    if (std::fabs(static_cast<long double>(back.value) - static_cast<long double>(value)) > tolerance) {
        return "field value" + where + ": " + text;
    }
    return {};
}

// The quick way to a field of constant width and decimals gives writeRealField's bytes.
template <std::int32_t Width, std::int32_t Decimals>
std::string checkFixedRealField(double value, std::int32_t blanks) {
    char quick[64 + Width + BytesStoredPastField];
    char reference[64 + Width + BytesStoredPastField];
    const std::int32_t quickLength = writeFixedRealField<Width, Decimals>(value, blanks, quick);
    const std::int32_t referenceLength = writeRealField(value, Width, Decimals, blanks, reference);
    if (quickLength != referenceLength ||
        (quickLength > 0 && std::memcmp(quick, reference, static_cast<std::size_t>(quickLength)) != 0)) {
        return "quick field of " + valueText(value) + " in F" + std::to_string(Width) + "." + std::to_string(Decimals) +
               " differs from writeRealField";
    }
    return {};
}

inline std::string checkFixedRealFields(double value, std::int32_t blanks) {
    for (const std::string& failure :
         {checkFixedRealField<6, 3>(value, blanks), checkFixedRealField<11, 7>(value, blanks),
          checkFixedRealField<9, 1>(value, blanks), checkFixedRealField<10, 3>(value, blanks),
          checkFixedRealField<12, 3>(value, blanks), checkFixedRealField<10, 5>(value, blanks),
          checkFixedRealField<2, 1>(value, blanks), checkFixedRealField<16, 7>(value, blanks)}) {
        if (!failure.empty()) return failure;
    }
    return {};
}

}  // namespace detail

inline std::string checkConversions(const std::uint8_t* data, std::size_t size) {
    const ConversionInput input = decodeConversionInput(data, size);
    std::string failure = detail::checkInteger(input.text);
    if (failure.empty()) failure = detail::checkReal(input.text, input.readDecimals);
    if (failure.empty()) failure = detail::checkDecimalDigits(input.value);
    if (failure.empty()) failure = detail::checkRealField(input.value, input.width, input.decimals);
    if (failure.empty()) failure = detail::checkFixedRealFields(input.value, input.width % 64);
    return failure;
}

// ---------------------------------------------------------------------------------------
// A whole run on a deck, in the current directory.

// A private temporary directory, made current only while a deck runs in it, so that
// relative paths of the caller (the fuzzer's corpus and artifacts) keep their meaning.
// It goes away at its end.
class RunDirectory {
public:
    RunDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "aki-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        directory_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory_ < 0) std::abort();
    }
    ~RunDirectory() {
        ::close(directory_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    // Makes the directory current until the returned guard ends.
    class Current {
    public:
        explicit Current(const RunDirectory& directory) : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
            if (previous_ < 0 || ::fchdir(directory.directory_) != 0) std::abort();
        }
        ~Current() {
            if (::fchdir(previous_) != 0) std::abort();
            ::close(previous_);
        }
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        int previous_;
    };

private:
    std::filesystem::path path_;
    int directory_ = -1;
};

// Every way the program can end: normal stop, I/O or math-function error, and the three
// floating-point errors. (255 belongs to traps that no deck can cause.)
inline bool isRunStatus(int status) {
    return status == 0 || status == 1 || status == 129 || status == 131 || status == 132;
}

struct RunOutcome {
    bool ended = false;  // the run ended through the exit door, as every run must
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

// Writes the deck as AKI.DAT in the directory (AKI.OUT removed) and runs the program
// there in this process.
inline RunOutcome runDeck(const RunDirectory& directory, const std::uint8_t* data, std::size_t size) {
    const RunDirectory::Current inDirectory(directory);
    ::unlink("AKI.OUT");
    const int deck = ::open("AKI.DAT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (deck < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = ::write(deck, data + done, size - done);
        if (put <= 0) std::abort();
        done += static_cast<std::size_t>(put);
    }
    ::close(deck);

    const InProcessResult run = runInProcess({.files = RunFiles::CurrentDirectory});
    return {run.end != RunEnd::Returned, run.status, run.standardOutput, run.standardError};
}

inline std::string checkRunEnding(const RunOutcome& outcome) {
    if (!outcome.ended) return "the run did not end through the exit procedures";
    if (!isRunStatus(outcome.status)) return "the run ended with status " + std::to_string(outcome.status);
    for (int slot = 1; slot < UnitSlots; ++slot) {
        if (connectionInSlot(slot) != nullptr) return "a unit is still connected after the run";
    }
    if (consoleOutput() != nullptr && consoleOutput()->state.linePending)
        return "the console line is still open after the run";
    return {};
}

}  // namespace aki::fuzz
