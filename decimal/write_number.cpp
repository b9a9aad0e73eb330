#include "decimal/write_number.h"

#include <array>
#include <bit>
#include <cstring>

#include "decimal/extended_parts.h"
#include "decimal/powers_of_ten.h"
#include "port/bit_cast.h"

namespace aki {

namespace {

constexpr std::uint64_t kDoubleSignBit = 0x8000000000000000u;
constexpr std::uint64_t kDoubleExponentMask = 0x7FF0000000000000u;
constexpr std::uint64_t kDoubleFractionMask = 0x000FFFFFFFFFFFFFu;
// The not-a-number that invalid operations produce: sign set, only the top fraction bit set.
constexpr std::uint64_t kDefaultNaNBits = 0xFFF8000000000000u;

constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

// 922 * 2^-64, a little under half a unit of the 16th digit, expressed in units of 2^-67,
// the weight of the lowest significand bit of a t in [2^-4, 2^-3).
constexpr std::uint64_t kHalfUnitBelow = 922u << 3;
constexpr int kFixedPointBits = 67;
constexpr std::uint64_t kTenToThe16 = kTenToThe[16];
constexpr std::uint64_t kTenToThe8 = kTenToThe[8];

// The highest digit count a field may show; one more gives asterisks.
constexpr std::int64_t kMaxFieldDigits = 259;

// How many of the eight characters of a word from eightDigitCharacters come before its
// trailing zeros: the last one whose byte is not the character 0.
constexpr int digitsBeforeTrailingZeros(std::uint64_t characters) {
    const std::uint64_t nonzero = characters ^ kEightZeroDigits;
    return nonzero == 0 ? 0 : (71 - std::countl_zero(nonzero)) / 8;
}

// The factor of an exponent estimate r from -7 to 7, by r + 7: 10^-r (none for 0).
constexpr auto kSingleFactor = [] {
    std::array<ExtendedParts, 15> factors{};
    for (int r = -7; r <= 7; ++r) {
        if (r > 0) factors[static_cast<std::size_t>(r + 7)] = kNegativePowersOfTen[0][r - 1];
        if (r < 0) factors[static_cast<std::size_t>(r + 7)] = kPowersOfTen[0][-r - 1];
    }
    return factors;
}();

static_assert(kSingleFactor[7].significand == 0 && kSingleFactor[8].significand == 0xCCCCCCCCCCCCCCCDu &&
              kSingleFactor[0].significand == 0x9896800000000000u);
static_assert(kPowersOfTen[0][0].significand == 0xA000000000000000u && kPowersOfTen[0][0].exponent == -60);
static_assert(kNegativePowersOfTen[0][0].significand == 0xCCCCCCCCCCCCCCCDu &&
              kNegativePowersOfTen[0][0].exponent == -67);
static_assert(kPowersOfTen[2][6].significand == 0x957A4AE1EBF7F3D4u && kPowersOfTen[2][6].exponent == 1425);
static_assert(kNegativePowersOfTen[2][6].significand == 0xDB377599B6074245u &&
              kNegativePowersOfTen[2][6].exponent == -1552);
// 10 * 10 is exact; 10^-1 * 10^-1 rounds as the x87 unit rounds it: 0xA3D70A3D70A3D70A
// is the nearest extended value to 10^-2, and the product of the two nearest to 10^-1
// rounds to its neighbour 0xA3D70A3D70A3D70B.
static_assert(multiplyRounded(kPowersOfTen[0][0], kPowersOfTen[0][0]).significand == kPowersOfTen[0][1].significand);
static_assert(multiplyRounded(kNegativePowersOfTen[0][0], kNegativePowersOfTen[0][0]).significand ==
              0xA3D70A3D70A3D70Bu);

void fillAsterisks(std::int32_t width, FieldText& field) {
    field.length = 0;
    field.padding = '*';
    field.paddingCount = width > 0 ? width : 0;
}

// A finite nonzero magnitude scaled into [0.1, 1) by the decimal exponent, as an
// extended value t = significand * 2^-(64 + shift), shift from 0 to 3 (t in [2^-4, 1)).
// The digits are the first 16 decimal places of t + 922 * 2^-64.
struct ScaledMagnitude {
    std::uint64_t significand;
    unsigned shift;
    int exponent10;
};

// The first n decimal places of t + 922 * 2^-64 as an integer, for 10^n (or 2 * 10^n)
// below 2^55: floor((t + 922 * 2^-64) * multiplier). In fixed point with 67 fraction bits
// t is significand * 2^(3 - shift) and the sum is exact; the product stays below 2^122.
inline std::uint64_t firstDecimalPlaces(const ScaledMagnitude& scaled, std::uint64_t multiplier) {
    const unsigned up = 3 - scaled.shift;
    const std::uint64_t fixedHigh = (scaled.significand >> 1) >> (63 - up);  // below 8
    const std::uint64_t fixedLow = scaled.significand << up;
    const unsigned __int128 sum = (static_cast<unsigned __int128>(fixedHigh) << 64 | fixedLow) + kHalfUnitBelow;
    return static_cast<std::uint64_t>((sum * multiplier) >> kFixedPointBits);
}

[[gnu::always_inline]] inline ScaledMagnitude scaledMagnitude(std::uint64_t bits) {
    const std::uint64_t exponentBits = bits & kDoubleExponentMask;
    const std::uint64_t fraction = bits & kDoubleFractionMask;

    // Biased extended exponent E and top significand byte m of the magnitude, read off the
    // double; a subnormal double is normalised, as it is in the extended format.
    int biasedExponent;
    std::uint64_t significand;
    if (exponentBits != 0) {
        biasedExponent = static_cast<int>(exponentBits >> 52) - kDoubleBias + kExtendedBias;
        significand = (std::uint64_t{1} << 63) | (fraction << 11);
    } else {
        const int leadingZeros = std::countl_zero(fraction);
        biasedExponent = (63 - leadingZeros) - 1074 + kExtendedBias;
        significand = fraction << leadingZeros;
    }
    const int topByte = static_cast<int>(significand >> 56);

    // First estimate of the decimal exponent; it is the true one or one too low.
    int exponent10 = (19728 * biasedExponent + 77 * (biasedExponent >> 8) + 154 * topByte - 323162868) >> 16;

    // t = magnitude * 10^-exponent10, one rounded product per nonzero octal digit, lowest first.
    // A double's estimate lies between -324 and 308, so |exponent10| has at most three octal
    // digits, one for each row of the tables. The magnitude is exact in the extended format,
    // as significand * 2^(E - 16383 - 63); every product is rounded to extended.
    ExtendedParts t{significand, biasedExponent - kExtendedBias - 63};
    if (exponent10 >= -7 && exponent10 <= 7) [[likely]] {
        // One octal digit, the common case: one factor, or none for an exponent of 0.
        if (exponent10 != 0) t = multiplyRounded(t, kSingleFactor[exponent10 + 7]);
    } else {
        const ExtendedParts(*factors)[7] = exponent10 > 0 ? kNegativePowersOfTen : kPowersOfTen;
        const unsigned scale = static_cast<unsigned>(exponent10 < 0 ? -exponent10 : exponent10);
        if (const unsigned octalDigit = scale & 7; octalDigit != 0) t = multiplyRounded(t, factors[0][octalDigit - 1]);
        if (const unsigned octalDigit = (scale >> 3) & 7; octalDigit != 0) {
            t = multiplyRounded(t, factors[1][octalDigit - 1]);
        }
        if (const unsigned octalDigit = (scale >> 6) & 7; octalDigit != 0) {
            t = multiplyRounded(t, factors[2][octalDigit - 1]);
        }
    }

    // t >= 1 - 922 * 2^-64, which is (2^64 - 922) * 2^-64: t is 1 or more, or in [1/2, 1)
    // with a significand of at least 2^64 - 922.
    constexpr std::uint64_t kThresholdSignificand = 0u - std::uint64_t{922};
    if (t.exponent >= -63 || (t.exponent == -64 && t.significand >= kThresholdSignificand)) {
        ++exponent10;
        t = multiplyRounded(t, kNegativePowersOfTen[0][0]);
    }

    // t now lies in [2^-4, 1): its exponent is from -67 to -64.
    return {t.significand, static_cast<unsigned>(-64 - t.exponent), exponent10};
}

// decimalDigits for a finite value, into result, whose special text stays empty.
inline void finiteDecimalDigits(std::uint64_t bits, DecimalDigits& result) {
    if ((bits & ~kDoubleSignBit) == 0) {
        result.negative = false;
        result.exponent10 = 0;
        result.digitCount = 1;
        result.digits[0] = '0';
        return;
    }
    result.negative = (bits & kDoubleSignBit) != 0;
    const ScaledMagnitude scaled = scaledMagnitude(bits);
    result.exponent10 = static_cast<std::int16_t>(scaled.exponent10);
    const std::uint64_t digits = firstDecimalPlaces(scaled, kTenToThe16);
    const std::uint64_t first = eightDigitCharacters(static_cast<std::uint32_t>(digits / kTenToThe8));
    const std::uint64_t second = eightDigitCharacters(static_cast<std::uint32_t>(digits % kTenToThe8));
    std::memcpy(result.digits, &first, 8);
    std::memcpy(result.digits + 8, &second, 8);
    // The first digit is not 0.
    result.digitCount =
        second != kEightZeroDigits ? 8 + digitsBeforeTrailingZeros(second) : digitsBeforeTrailingZeros(first);
}

// The special text of a value that is not finite.
inline void specialDecimalDigits(std::uint64_t bits, DecimalDigits& result) {
    const std::uint64_t fraction = bits & kDoubleFractionMask;
    if (fraction == 0) {
        result.special = "1#INF";
        result.negative = (bits & kDoubleSignBit) != 0;
    } else {
        result.special = bits == kDefaultNaNBits ? "1#IND" : "1#NAN";
    }
}

constexpr bool isFinite(std::uint64_t bits) {
    return (bits & kDoubleExponentMask) != kDoubleExponentMask;
}

// The parts of a fixed field's text in order: the sign, a lone 0 before the point (for a
// value below 1 with no digit shown), the places before the point, the point, the zeros
// after it, then the fraction's digits. For A integer digits (negative: |A| zeros after
// the point) and T digits shown in all: -0.05 in F5.2 (A = -1, T = 1) is "-.05".
struct FieldLayout {
    std::int64_t integerPlaces;
    std::int64_t leadingFractionZeros;
    std::int64_t fractionDigits;
    bool loneZero;
    std::int64_t textLength;
};

[[gnu::always_inline]] constexpr FieldLayout fieldLayout(bool signShown, std::int64_t integerDigits,
                                                         std::int64_t digitsShown) {
    const std::int64_t integerPlaces = integerDigits > 0 ? integerDigits : 0;
    const std::int64_t leadingFractionZeros = integerDigits < 0 ? -integerDigits : 0;
    const std::int64_t fractionDigits = digitsShown - integerPlaces;
    const bool loneZero = integerDigits == 0 && digitsShown == 0;
    const std::int64_t textLength =
        (signShown ? 1 : 0) + (loneZero ? 1 : 0) + integerPlaces + 1 + leadingFractionZeros + fractionDigits;
    return {integerPlaces, leadingFractionZeros, fractionDigits, loneZero, textLength};
}

// The short form, laid out and written in one pass, right-justified after blanks.
// Returns the bytes that count, or -1.
[[gnu::always_inline]] inline std::int32_t shortRealField(double value, std::int32_t width, std::int32_t decimals,
                                                          std::int32_t blanks, char* out) {
    const std::uint64_t bits = bitCast<std::uint64_t>(value);
    if (!isFinite(bits)) [[unlikely]]
        return -1;

    // The steps of the general form below, on the digits held as integers. Zero has the
    // single digit 0 and exponent 0, so none of its places is a digit other than 0.
    const bool zero = (bits & ~kDoubleSignBit) == 0;
    ScaledMagnitude scaled{0, 0, 0};
    if (!zero) [[likely]]
        scaled = scaledMagnitude(bits);
    std::int64_t integerDigits = scaled.exponent10;  // A
    bool signShown = !zero && (bits & kDoubleSignBit) != 0;
    const std::int64_t fractionPlaces = decimals > 0 ? decimals : 0;
    std::int64_t digitsShown = integerDigits + fractionPlaces;  // T
    if (digitsShown > 16) [[unlikely]]
        return -1;  // rounding can only make it more

    std::uint64_t rounded = 0;  // the rounded digits, as an integer of digitCount digits
    std::int64_t digitCount = 0;
    if (digitsShown < 0) [[unlikely]] {
        // Below half a unit of the last place shown: zero, without a sign.
        integerDigits = -fractionPlaces;
        digitsShown = 0;
        signShown = false;
    } else if (digitsShown == 16) [[unlikely]] {
        rounded = firstDecimalPlaces(scaled, kTenToThe16);
        digitCount = 16;
    } else {
        // The 16 digits rounded half up to the first n: with q the first n digits and one
        // more binary place (floor(digits * 2 / 10^(16 - n)), the digits past the nth being
        // at least half a unit exactly when that place is 1), the rounded digits are
        // (q + 1) / 2. A carry through every digit gives a new leading 1, one unit of a
        // place further left. Without branches: the place is as good as random.
        digitCount = digitsShown;
        const std::uint64_t halves = firstDecimalPlaces(scaled, 2 * kTenToThe[digitCount]);
        rounded = (halves + 1) >> 1;
        if (rounded == kTenToThe[digitCount]) [[unlikely]] {
            ++digitCount;
            ++integerDigits;
            ++digitsShown;
        }
        signShown = signShown && rounded != 0;
    }

    const auto [integerPlaces, leadingZeros, fractionDigits, loneZero, textLength] =
        fieldLayout(signShown, integerDigits, digitsShown);
    if (leadingZeros > 16 || textLength > width) [[unlikely]]
        return -1;

    // The places: the rounded digits first, then zeros, 16 characters in two words, the
    // first in the lowest byte; at most 8 of them digits in most fields.
    std::uint64_t placesLow;
    std::uint64_t placesHigh = kEightZeroDigits;
    if (digitsShown <= 8) [[likely]] {
        placesLow = eightDigitCharacters(static_cast<std::uint32_t>(rounded * kTenToThe[8 - digitCount]));
    } else {
        const std::uint64_t places = rounded * kTenToThe[16 - digitCount];
        placesLow = eightDigitCharacters(static_cast<std::uint32_t>(places / kTenToThe8));
        placesHigh = eightDigitCharacters(static_cast<std::uint32_t>(places % kTenToThe8));
    }

    // Blanks, then the parts of the text, each stored as whole words that the next part
    // overwrites where they run past their own part.
    blanks += width - static_cast<std::int32_t>(textLength);
    if (blanks > 0) blanksWithin16(out, blanks);
    char* text = out + blanks;
    text[0] = '-';
    text += signShown ? 1 : 0;
    text[0] = '0';
    text += loneZero ? 1 : 0;
    std::memcpy(text, &placesLow, 8);
    std::memcpy(text + 8, &placesHigh, 8);
    text += integerPlaces;
    *text++ = '.';
    std::memcpy(text, &kEightZeroDigits, 8);
    std::memcpy(text + 8, &kEightZeroDigits, 8);
    text += leadingZeros;
    if (fractionDigits > 0) {
        // The places after those before the point: the 16 shifted down by integerPlaces
        // characters, fewer than 16 since some places follow.
        const unsigned __int128 places =
            (static_cast<unsigned __int128>(placesHigh) << 64 | placesLow) >> (8 * integerPlaces);
        const std::uint64_t low = static_cast<std::uint64_t>(places);
        const std::uint64_t high = static_cast<std::uint64_t>(places >> 64);
        std::memcpy(text, &low, 8);
        std::memcpy(text + 8, &high, 8);
    }
    return blanks + static_cast<std::int32_t>(textLength);
}

}  // namespace

DecimalDigits decimalDigits(double value) {
    DecimalDigits result;
    const std::uint64_t bits = bitCast<std::uint64_t>(value);
    if (isFinite(bits)) {
        finiteDecimalDigits(bits, result);
    } else {
        specialDecimalDigits(bits, result);
    }
    return result;
}

std::int32_t writeShortRealField(double value, std::int32_t width, std::int32_t decimals, std::int32_t blanks,
                                 char* out) {
    return shortRealField(value, width, decimals, blanks, out);
}

namespace {

// A field's text laid out after blanks, right-justified in width.
std::int32_t layOut(const FieldText& field, std::int32_t width, std::int32_t blanks, char* out) {
    const std::int32_t lead = blanks + width - field.size();
    std::memset(out, ' ', static_cast<std::size_t>(lead));
    std::memcpy(out + lead, field.text, static_cast<std::size_t>(field.length));
    std::memset(out + lead + field.length, field.padding, static_cast<std::size_t>(field.paddingCount));
    return blanks + width;
}

}  // namespace

std::int32_t writeRealField(double value, std::int32_t width, std::int32_t decimals, std::int32_t blanks, char* out) {
    const std::int32_t written = shortRealField(value, width, decimals, blanks, out);
    if (written >= 0) [[likely]]
        return written;
    FieldText field;
    formatRealField(value, width, decimals, field);
    return layOut(field, width, blanks, out);
}

std::int32_t writeIntegerField(std::int32_t value, std::int32_t width, std::int32_t blanks, char* out) {
    char digits[12];
    std::int32_t count = 0;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    FieldText field;
    if (count + (value < 0 ? 1 : 0) > width) {
        fillAsterisks(width, field);
    } else {
        if (value < 0) field.text[field.length++] = '-';
        while (count > 0) field.text[field.length++] = digits[--count];
    }
    return layOut(field, width, blanks, out);
}

void formatRealField(double value, std::int32_t width, std::int32_t decimals, FieldText& field) {
    field.length = 0;
    field.padding = ' ';
    field.paddingCount = 0;

    DecimalDigits decimal = decimalDigits(value);
    if (!decimal.special.empty()) {
        const std::int32_t textLength = width < static_cast<std::int32_t>(decimal.special.size())
                                            ? (width > 0 ? width : 0)
                                            : static_cast<std::int32_t>(decimal.special.size());
        std::memcpy(field.text, decimal.special.data(), static_cast<std::size_t>(textLength));
        field.length = textLength;
        field.padding = '.';
        field.paddingCount = width > textLength ? width - textLength : 0;
        return;
    }

    const std::int64_t fractionPlaces = decimals > 0 ? decimals : 0;
    std::int64_t integerDigits = decimal.exponent10;                 // A
    std::int64_t digitsShown = decimal.exponent10 + fractionPlaces;  // T
    bool signShown = decimal.negative;
    int digitsKept;  // rounded digits in use; places past them show 0

    if (digitsShown < 0) {
        // Below half a unit of the last place shown: zero, without a sign.
        integerDigits = -fractionPlaces;
        digitsShown = 0;
        digitsKept = 0;
        signShown = false;
    } else {
        const int roundTo = digitsShown < 16 ? static_cast<int>(digitsShown) : 16;
        digitsKept = decimal.digitCount < roundTo ? decimal.digitCount : roundTo;
        if (decimal.digitCount > roundTo && decimal.digits[roundTo] >= '5') {
            int last = roundTo - 1;
            while (last >= 0 && decimal.digits[last] == '9') --last;  // nines carry and drop
            if (last < 0) {
                // A new leading digit: one unit of a place further left.
                decimal.digits[0] = '1';
                digitsKept = 1;
                ++integerDigits;
                ++digitsShown;
            } else {
                ++decimal.digits[last];
                digitsKept = last + 1;
            }
        } else if (roundTo == 0) {
            signShown = false;
        }
    }

    if (digitsShown > kMaxFieldDigits) {
        fillAsterisks(width, field);
        return;
    }

    const FieldLayout layout = fieldLayout(signShown, integerDigits, digitsShown);
    const std::int64_t integerPlaces = layout.integerPlaces;
    std::int64_t leadingFractionZeros = layout.leadingFractionZeros;
    std::int64_t fractionDigits = layout.fractionDigits;
    const bool loneZero = layout.loneZero;
    const std::int64_t textLength = layout.textLength;
    if (textLength > width) {
        fillAsterisks(width, field);
        return;
    }

    // Only a value below 1 with many decimals is longer than the text area; then the zeros
    // after its last nonzero digit become padding.
    std::int64_t trailingZeros = 0;
    if (textLength > MaxFieldText) {
        while (digitsKept > 0 && decimal.digits[digitsKept - 1] == '0') --digitsKept;
        if (digitsKept == 0 || fractionDigits == 0) {
            trailingZeros = leadingFractionZeros + fractionDigits;
            leadingFractionZeros = 0;
            fractionDigits = 0;
        } else {
            const std::int64_t significantDigits = fractionDigits < digitsKept ? fractionDigits : digitsKept;
            trailingZeros = fractionDigits - significantDigits;
            fractionDigits = significantDigits;
        }
        if (textLength - trailingZeros > MaxFieldText) {
            fillAsterisks(width, field);
            return;
        }
    }

    char* out = field.text;
    const char* digit = decimal.digits;
    int digitsLeft = digitsKept;
    auto putDigits = [&](std::int64_t places) {
        const int fromDigits = places < digitsLeft ? static_cast<int>(places) : digitsLeft;
        std::memcpy(out, digit, static_cast<std::size_t>(fromDigits));
        out += fromDigits;
        digit += fromDigits;
        digitsLeft -= fromDigits;
        std::memset(out, '0', static_cast<std::size_t>(places - fromDigits));
        out += places - fromDigits;
    };

    if (signShown) *out++ = '-';
    if (loneZero) *out++ = '0';
    putDigits(integerPlaces);
    *out++ = '.';
    std::memset(out, '0', static_cast<std::size_t>(leadingFractionZeros));
    out += leadingFractionZeros;
    putDigits(fractionDigits);

    field.length = static_cast<std::int32_t>(out - field.text);
    if (trailingZeros > 0) {
        field.padding = '0';
        field.paddingCount = static_cast<std::int32_t>(trailingZeros);
    }
}

}  // namespace aki
