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
#include <cmath>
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
// magnitude times 10^d and |X' - X| is below X * 2^-50. The product X~ of the double
// magnitude and 10^d lies within X * 2^-53 of X. Adding 2^52 leaves the nearest integer R
// in the low bits, and X~ - R is exact; where X~ lies further than X~ * 2^-46 from the
// nearest k + 1/2, no such point lies between X~ and X' either, so floor(X' + 1/2) is R,
// and the text follows from R and the sign alone: R's digits with the point before its
// last d. Nearer a tie, and for more than eight digits, this takes writeRealField.
template <std::int32_t Width, std::int32_t Decimals>
[[gnu::always_inline]] inline std::int32_t writeFixedRealField(double value, std::int32_t blanks, char* out) {
    static_assert(Width > 0 && Decimals >= 0);
    if constexpr (Width > 16 || Decimals < 1 || Decimals > 7) {
        return writeRealField(value, Width, Decimals, blanks, out);
    } else {
        constexpr double kScale = static_cast<double>(kTenToThe[Decimals]);
        constexpr double kIntegerShift = 0x1p52;

        const double scaled = std::fabs(value) * kScale;
        const double shifted = scaled + kIntegerShift;
        const double offset = scaled - (shifted - kIntegerShift);  // exact below 2^52, at most 1/2 either way
        // Rounding keeps order and 1/2 is a double, so a rounded sum below 1/2 shows the
        // margin is there. False from 2^45 on, where the margin alone is 1/2, and for
        // infinities and not-a-numbers.
        if (!(std::fabs(offset) + scaled * 0x1p-46 < 0.5)) [[unlikely]]
            return writeRealField(value, Width, Decimals, blanks, out);
        // Below 2^45 the shifted value's bits are those of 2^52 plus R.
        constexpr std::uint64_t kShiftBits = bitCast<std::uint64_t>(kIntegerShift);
        const std::uint64_t shiftedBits = bitCast<std::uint64_t>(shifted);
        const auto rounded = static_cast<std::uint32_t>(shiftedBits);  // while R is below 2^32
        const bool signShown = std::signbit(value) && rounded != 0;

        // R within eight digits, and the text, sign and digits, in the field: R has at
        // most w - 1 digits with no sign, w - 2 with one, and the point and the d places
        // fit as well.
        constexpr auto limit = [](std::int32_t signWidth) -> std::uint64_t {
            const std::int32_t digitPlaces = Width - 1 - signWidth;
            if (digitPlaces < Decimals) return 0;
            return digitPlaces < 8 ? kTenToThe[digitPlaces] : kTenToThe[8];
        };
        if constexpr (limit(0) == limit(1)) {
            if (shiftedBits >= kShiftBits + limit(0)) [[unlikely]]
                return writeRealField(value, Width, Decimals, blanks, out);
        } else {
            if (shiftedBits >= kShiftBits + (signShown ? limit(1) : limit(0))) [[unlikely]]
                return writeRealField(value, Width, Decimals, blanks, out);
        }

        // The eight digits of R, the first in the lowest byte; the integer part is the
        // first 8 - d of them. Bit 7 of each byte of an integer digit other than 0, and
        // of the first fraction digit, picks out where the text starts: the leading zeros
        // are the bytes below the lowest of those bits, they become blanks, and the sign
        // goes in the highest of them.
        constexpr int kIntegerPlaces = 8 - Decimals;
        constexpr std::uint64_t kIntegerBytes = (std::uint64_t{1} << (8 * kIntegerPlaces)) - 1;
        constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
        constexpr std::uint64_t kZeroOverBlank = 0x1010101010101010u;   // '0' ^ ' ' in every byte
        constexpr std::uint64_t kMinusOverBlank = 0x0D0D0D0D0D0D0D0Du;  // '-' ^ ' ' in every byte
        const std::uint64_t digitValues = eightDigits(rounded);
        const std::uint64_t digits = digitValues | kEightZeroDigits;
        const std::uint64_t nonzero = ((digitValues + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u & kIntegerBytes) |
                                      std::uint64_t{0x80} << (8 * kIntegerPlaces);
        const std::uint64_t leading = (nonzero ^ (nonzero - 1)) >> 8;
        const std::uint64_t signMask = signShown ? kMinusOverBlank : 0;
        const std::uint64_t shown = digits ^ (leading & kZeroOverBlank) ^ ((leading ^ (leading >> 8)) & signMask);

        // The field's last 16 characters as two words, the first in the lowest byte: the
        // high word holds the fraction digits where they stand in R's word, the point
        // below them and all but the first integer place below it; the low word that
        // place at its top, a sign before a first integer place shown, and blanks.
        const std::uint64_t high = (digits & ~kIntegerBytes) | std::uint64_t{'.'} << (8 * (kIntegerPlaces - 1)) |
                                   ((shown >> 8) & (kIntegerBytes >> 8));
        std::uint64_t low = kEightBlanks ^ ((shown ^ kEightBlanks) << 56);
        // Only a text of eight digits and a sign, not in a field narrower than 10.
        if constexpr (limit(1) > kTenToThe[7]) low ^= ((nonzero & 0x80) << 41) * (signMask & 0xFF);

        const std::int32_t total = blanks + Width;
        if (total >= 16) {
            if (total > 16) blanksWithin16(out, total - 16);
            std::memcpy(out + total - 16, &low, 8);
            std::memcpy(out + total - 8, &high, 8);
        } else if (total > 8) {
            // The low word's last total - 8 characters, then the high word over the zeros
            // stored past them.
            const std::uint64_t front = low >> (8 * (16 - total));
            std::memcpy(out, &front, 8);
            std::memcpy(out + total - 8, &high, 8);
        } else {
            const std::uint64_t front = high >> (8 * (8 - total));
            std::memcpy(out, &front, 8);
        }
        return total;
    }
}

}  // namespace aki
