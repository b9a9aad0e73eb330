#include "recio/write_convert.h"

#include <bit>
#include <cstring>
#include <limits>

#include "recio/powers_of_ten.h"

namespace aki {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format");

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
constexpr std::uint64_t kTenToThe16 = 10000000000000000u;
constexpr std::uint32_t kTenToThe8 = 100000000u;

// The digit pairs "00" to "99", so that two digits are written per division.
constexpr auto kDigitPairs = [] {
    struct Pairs {
        char chars[200];
    } pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.chars[2 * i] = static_cast<char>('0' + i / 10);
        pairs.chars[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The highest digit count a field may show; one more gives asterisks.
constexpr std::int64_t kMaxFieldDigits = 259;

// Writes value (below 10^8) as exactly eight digits.
void writeEightDigits(std::uint32_t value, char* out) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    std::memcpy(out, &kDigitPairs.chars[2 * (high / 100)], 2);
    std::memcpy(out + 2, &kDigitPairs.chars[2 * (high % 100)], 2);
    std::memcpy(out + 4, &kDigitPairs.chars[2 * (low / 100)], 2);
    std::memcpy(out + 6, &kDigitPairs.chars[2 * (low % 100)], 2);
}

// The 64-bit significand and the biased exponent of an extended value.
struct ExtendedBits {
    std::uint64_t significand;
    int biasedExponent;
};

ExtendedBits extendedBits(long double value) {
    ExtendedBits bits;
    std::uint16_t signAndExponent;
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, sizeof signAndExponent);
    bits.biasedExponent = signAndExponent & 0x7FFF;
    return bits;
}

// The positive extended value significand * 2^(biasedExponent - 16383 - 63), built from its bits
// so that a subnormal double is never loaded as an operand (which would raise the denormal flag).
long double extendedFromBits(std::uint64_t significand, int biasedExponent) {
    long double value = 0.0L;
    const std::uint16_t signAndExponent = static_cast<std::uint16_t>(biasedExponent);
    std::memcpy(&value, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, sizeof signAndExponent);
    return value;
}

void fillAsterisks(std::int32_t width, FieldText& field) {
    field.length = 0;
    field.padding = '*';
    field.paddingCount = width > 0 ? width : 0;
}

}  // namespace

DecimalDigits decimalDigits(double value) {
    DecimalDigits result;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t exponentBits = bits & kDoubleExponentMask;
    const std::uint64_t fraction = bits & kDoubleFractionMask;

    if (exponentBits == kDoubleExponentMask) {
        if (fraction == 0) {
            result.special = "1#INF";
            result.negative = (bits & kDoubleSignBit) != 0;
        } else {
            result.special = bits == kDefaultNaNBits ? "1#IND" : "1#NAN";
        }
        return result;
    }
    if ((bits & ~kDoubleSignBit) == 0) {
        result.digitCount = 1;
        result.digits[0] = '0';
        return result;
    }
    result.negative = (bits & kDoubleSignBit) != 0;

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
    int exponent10 =
        (19728 * biasedExponent + 77 * (biasedExponent >> 8) + 154 * topByte - 323162868) >> 16;

    // t = magnitude * 10^-exponent10, one rounded product per nonzero octal digit, lowest first.
    long double t = exponentBits != 0 ? static_cast<long double>(std::bit_cast<double>(bits & ~kDoubleSignBit))
                                      : extendedFromBits(significand, biasedExponent);
    const long double(*factors)[7] = exponent10 > 0 ? kNegativePowersOfTen : kPowersOfTen;
    unsigned scale = static_cast<unsigned>(exponent10 < 0 ? -exponent10 : exponent10);
    for (int octalPlace = 0; scale != 0; ++octalPlace, scale >>= 3) {
        const unsigned octalDigit = scale & 7;
        if (octalDigit != 0) t *= factors[octalPlace][octalDigit - 1];
    }

    // 1 - 922 * 2^-64, exactly representable in the extended format.
    constexpr long double kCorrectionThreshold = 1.0L - 922.0L * 0x1p-64L;
    if (t >= kCorrectionThreshold) {
        ++exponent10;
        t *= kNegativePowersOfTen[0][0];
    }
    result.exponent10 = static_cast<std::int16_t>(exponent10);

    // t now lies in [2^-4, 1): fixed point with 67 fraction bits holds it exactly, and the sum
    // with 922 * 2^-64 too. Its first 16 decimal places are floor(sum * 10^16).
    const ExtendedBits tBits = extendedBits(t);
    const unsigned __int128 fixedT = static_cast<unsigned __int128>(tBits.significand)
                                     << (tBits.biasedExponent - (kExtendedBias - 4));
    const unsigned __int128 sum = fixedT + kHalfUnitBelow;
    const std::uint64_t sixteenDigits = static_cast<std::uint64_t>((sum * kTenToThe16) >> kFixedPointBits);

    writeEightDigits(static_cast<std::uint32_t>(sixteenDigits / kTenToThe8), result.digits);
    writeEightDigits(static_cast<std::uint32_t>(sixteenDigits % kTenToThe8), result.digits + 8);
    int count = 16;
    while (result.digits[count - 1] == '0') --count;
    result.digitCount = count;
    return result;
}

void formatRealField(double value, std::int32_t width, std::int32_t decimals, FieldText& field) {
    DecimalDigits decimal = decimalDigits(value);
    field.length = 0;
    field.padding = ' ';
    field.paddingCount = 0;

    if (!decimal.special.empty()) {
        const std::int32_t textLength =
            width < static_cast<std::int32_t>(decimal.special.size())
                ? (width > 0 ? width : 0)
                : static_cast<std::int32_t>(decimal.special.size());
        std::memcpy(field.text, decimal.special.data(), static_cast<std::size_t>(textLength));
        field.length = textLength;
        field.padding = '.';
        field.paddingCount = width > textLength ? width - textLength : 0;
        return;
    }

    const std::int64_t fractionPlaces = decimals > 0 ? decimals : 0;
    std::int64_t integerDigits = decimal.exponent10;               // A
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

    const std::int64_t integerPlaces = integerDigits > 0 ? integerDigits : 0;
    std::int64_t leadingFractionZeros = integerDigits < 0 ? -integerDigits : 0;
    std::int64_t fractionDigits = digitsShown - integerPlaces;
    const bool loneZero = integerDigits == 0 && digitsShown == 0;
    const std::int64_t textLength =
        (signShown ? 1 : 0) + (loneZero ? 1 : 0) + integerPlaces + 1 + leadingFractionZeros + fractionDigits;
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
