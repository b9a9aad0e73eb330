// Conversions of values to output fields. Pure functions into caller-owned fixed
// storage; nothing is allocated.
//
// Fw.d has exactly one text for each value. Three forms make it, each quicker than the
// one after it on fewer values, and each hands the values it leaves to the next:
// - writeFixedRealField<w, d>: w and d known when the program is built, at most eight
//   digits, values away from a rounding tie (every field of the report, nearly always);
// - writeShortRealField: finite values whose text shows at most 16 digit places;
// - formatRealField: every value, the general form, from the 16 digits of decimalDigits.
// writeRealField is the entry for a field whose w and d are known only when it runs.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decimal/digit_words.h"
#include "port/bit_cast.h"

namespace aki {

// The decimal form of a double: 0.digits times 10^exponent10, rounded to at most 16
// significant digits, or one of "1#INF", "1#NAN", "1#IND" for a value that is not finite.
struct DecimalDigits {
    bool negative = false;
    std::int16_t exponent10 = 0;
    std::int32_t digitCount = 0;  // 1 to 16; 0 for a value that is not finite
    char digits[16]{};            // first digit not 0 (but for zero), no trailing zeros
    std::string_view special;     // "1#INF", "1#NAN" or "1#IND", else empty
};

// 123.4565 (whose double lies just below) gives digits "1234565", exponent10 3;
// 0.5 gives "5", 0; 0.0 and -0.0 give "0", 0, not negative.
DecimalDigits decimalDigits(double value);

// The longest text the real conversion builds: a sign, 259 digits and the point.
inline constexpr int MaxFieldText = 261;

// The text of one field: text[0..length) followed by paddingCount copies of padding.
// At most w characters in all; shorter texts are right-justified by the caller.
struct FieldText {
    char text[MaxFieldText];
    std::int32_t length = 0;
    char padding = ' ';
    std::int32_t paddingCount = 0;

    std::int32_t size() const { return length + paddingCount; }
};

// Fw.d in the general form: 0.5 in F6.3 gives ".500"; -12.25 in F10.3 gives "-12.250";
// 99.9995 in F6.3 gives six asterisks (text empty, padding '*' six times); infinity in
// F10.3 gives "1#INF" and five periods.
void formatRealField(double value, std::int32_t width, std::int32_t decimals, FieldText& field);

// Writes count blanks (count > 0) as whole words: up to 16 bytes past them may be
// written too.
inline void blanksWithin16(char* out, std::int32_t count) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
    std::int32_t i = 0;
    do {
        std::memcpy(out + i, &kEightBlanks, 8);
        std::memcpy(out + i + 8, &kEightBlanks, 8);
        i += 16;
    } while (i < count);
}

// How far past a field the writers below may store: they store whole words, so the
// bytes from out up to blanks + w + BytesStoredPastField may change.
inline constexpr int BytesStoredPastField = 64;

// The short form of Fw.d: a finite value whose text fits in w and shows at most 16
// digit places (before and after the point together) and at most 16 zeros between the
// point and them. Written straight into a record: blanks blanks, then the blanks that
// right-justify the field, then its text; returns how many bytes that is (blanks + w),
// or -1 when the value needs the general form, having written nothing that counts.
std::int32_t writeShortRealField(double value, std::int32_t width, std::int32_t decimals, std::int32_t blanks,
                                 char* out);

// Fw.d written as writeShortRealField writes it, for every value: the short form where
// it applies, else the general one. Returns blanks + w.
std::int32_t writeRealField(double value, std::int32_t width, std::int32_t decimals, std::int32_t blanks, char* out);

// Iw the same way: -12 in I5 gives "  -12"; a value too wide gives w asterisks.
// Returns blanks + w.
std::int32_t writeIntegerField(std::int32_t value, std::int32_t width, std::int32_t blanks, char* out);

// writeRealField for a width and decimals known when the program is built, as in the
// fields of a planned statement: a quicker way to the same text where it is certain to
// give it.
//
// The short form rounds half up the digits of an extended-precision scaling of the
// value plus 922 * 2^-64; its rounded digits are floor(X' + 1/2), where X is the
// magnitude times 10^d and |X' - X| is below X * 2^-50. In double precision X + 1/2 is
// found within (X + 1/2) * 2^-52; where that lies further than (X + 1/2) * 2^-46 from an
// integer, floor(X' + 1/2) is its integer part R, and the text follows from R and the
// sign alone: R's digits with the point before its last d. Nearer a tie, and for more
// than eight digits, this takes writeRealField.
template <std::int32_t Width, std::int32_t Decimals>
[[gnu::always_inline]] inline std::int32_t writeFixedRealField(double value, std::int32_t blanks, char* out) {
    static_assert(Width > 0 && Decimals >= 0);
    if constexpr (Width > 16 || Decimals < 1 || Decimals > 7) {
        return writeRealField(value, Width, Decimals, blanks, out);
    } else {
        using Wide = unsigned __int128;
        constexpr double kScale = static_cast<double>(kTenToThe[Decimals]);

        const auto bits = bitCast<std::uint64_t>(value);
        const double magnitude = bitCast<double>(bits & ~(std::uint64_t{1} << 63));
        const double halfUp = magnitude * kScale + 0.5;
        // Also false for infinities and not-a-numbers.
        if (!(halfUp < 1e8)) [[unlikely]]
            return writeRealField(value, Width, Decimals, blanks, out);
        const auto rounded = static_cast<std::uint32_t>(halfUp);  // at least 0.5: truncation is the floor
        const double fraction = halfUp - static_cast<double>(rounded);  // exact
        const double margin = halfUp * 0x1p-46;
        if (fraction < margin || fraction > 1.0 - margin) [[unlikely]]
            return writeRealField(value, Width, Decimals, blanks, out);

        // The eight digits of R, the first in the lowest byte; the integer part is the
        // first 8 - d of them.
        const std::uint64_t digits = eightDigitCharacters(rounded);
        constexpr std::uint64_t kIntegerBytes = (std::uint64_t{1} << (8 * (8 - Decimals))) - 1;
        const std::uint64_t integerNonzero = (digits ^ kEightZeroDigits) & kIntegerBytes;
        const std::int32_t leadingZeros = integerNonzero == 0 ? 8 - Decimals : std::countr_zero(integerNonzero) / 8;
        const std::int32_t integerDigits = 8 - Decimals - leadingZeros;
        const bool signShown = (bits >> 63) != 0 && rounded != 0;
        const std::int32_t textLength = (signShown ? 1 : 0) + integerDigits + 1 + Decimals;
        if (textLength > Width) [[unlikely]]
            return writeRealField(value, Width, Decimals, blanks, out);

        // The field's last 16 characters as one wide word, the first in the lowest byte:
        // the fraction digits in the top d bytes, the point below them, the integer digits
        // below it, then blanks and the sign.
        constexpr Wide kBlanks = ~static_cast<Wide>(0) / 0xFF * ' ';
        constexpr int kPointByte = 15 - Decimals;
        Wide text = static_cast<Wide>(digits & kIntegerBytes) << 56 | static_cast<Wide>(digits & ~kIntegerBytes) << 64 |
                    static_cast<Wide>('.') << (8 * kPointByte);
        const int firstDigitByte = kPointByte - integerDigits;  // at least 1: the text fits in 16
        const Wide below = (static_cast<Wide>(1) << (8 * firstDigitByte)) - 1;
        text = (text & ~below) | (kBlanks & below);
        text ^= static_cast<Wide>(signShown ? '-' ^ ' ' : 0) << (8 * (firstDigitByte - 1));

        const std::int32_t total = blanks + Width;
        if (total >= 16) {
            if (total > 16) blanksWithin16(out, total - 16);
            std::memcpy(out + total - 16, &text, 16);
        } else {
            const Wide shown = text >> (8 * (16 - total));
            std::memcpy(out, &shown, 16);
        }
        return total;
    }
}

}  // namespace aki
