#include "port/charconv.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "port/bit_cast.h"

namespace aki {
namespace {

using Limb = std::uint32_t;

// An unsigned integer of up to kCapacity 32-bit limbs, least significant first. The
// largest one any conversion here needs is below 3,900 bits: a digit string of 801
// significant digits scaled by 2^1075 while read, or a double times 10^1073 while
// written with more decimals than its exact value has.
class BigUnsigned {
public:
    static constexpr int kCapacity = 136;

    BigUnsigned() = default;
    explicit BigUnsigned(std::uint64_t value) {
        while (value != 0) {
            limbs_[size_++] = static_cast<Limb>(value);
            value >>= 32;
        }
    }

    bool isZero() const { return size_ == 0; }

    int bitLength() const {
        if (size_ == 0) return 0;
        return 32 * (size_ - 1) + (32 - __builtin_clz(limbs_[size_ - 1]));
    }

    bool bit(int index) const {
        const int limb = index / 32;
        return limb < size_ && ((limbs_[limb] >> (index % 32)) & 1) != 0;
    }

    // Whether any of the bits below index is set.
    bool anyBitBelow(int index) const {
        const int whole = index / 32;
        for (int k = 0; k < whole && k < size_; ++k) {
            if (limbs_[k] != 0) return true;
        }
        if (whole < size_ && index % 32 != 0) return (limbs_[whole] & ((Limb{1} << (index % 32)) - 1)) != 0;
        return false;
    }

    std::uint64_t low64() const {
        std::uint64_t value = size_ > 0 ? limbs_[0] : 0;
        if (size_ > 1) value |= std::uint64_t{limbs_[1]} << 32;
        return value;
    }

    void multiplySmall(Limb factor) {
        std::uint64_t carry = 0;
        for (int k = 0; k < size_; ++k) {
            const std::uint64_t product = std::uint64_t{limbs_[k]} * factor + carry;
            limbs_[k] = static_cast<Limb>(product);
            carry = product >> 32;
        }
        if (carry != 0) push(static_cast<Limb>(carry));
    }

    void multiplyU64(std::uint64_t factor) {
        const BigUnsigned self = *this;
        multiplySmall(static_cast<Limb>(factor));
        BigUnsigned high = self;
        high.multiplySmall(static_cast<Limb>(factor >> 32));
        high.shiftLeft(32);
        add(high);
    }

    void multiplyPowerOf5(int exponent) {
        constexpr Limb kFiveTo13 = 1220703125;
        for (; exponent >= 13; exponent -= 13) multiplySmall(kFiveTo13);
        Limb rest = 1;
        for (; exponent > 0; --exponent) rest *= 5;
        multiplySmall(rest);
    }

    void multiplyPowerOf10(int exponent) {
        multiplyPowerOf5(exponent);
        shiftLeft(exponent);
    }

    void add(const BigUnsigned& other) {
        std::uint64_t carry = 0;
        const int longer = size_ > other.size_ ? size_ : other.size_;
        for (int k = 0; k < longer; ++k) {
            const std::uint64_t sum = std::uint64_t{limb(k)} + other.limb(k) + carry;
            if (k < size_) {
                limbs_[k] = static_cast<Limb>(sum);
            } else {
                push(static_cast<Limb>(sum));
            }
            carry = sum >> 32;
        }
        if (carry != 0) push(static_cast<Limb>(carry));
    }

    void shiftLeft(int bits) {
        if (size_ == 0 || bits == 0) return;
        const int whole = bits / 32;
        const int part = bits % 32;
        if (size_ + whole + 1 > kCapacity) std::abort();
        if (part != 0) {
            limbs_[size_] = 0;
            for (int k = size_; k > 0; --k) limbs_[k] = (limbs_[k] << part) | (limbs_[k - 1] >> (32 - part));
            limbs_[0] <<= part;
            ++size_;
        }
        if (whole != 0) {
            for (int k = size_ - 1; k >= 0; --k) limbs_[k + whole] = limbs_[k];
            for (int k = 0; k < whole; ++k) limbs_[k] = 0;
            size_ += whole;
        }
        trim();
    }

    void shiftRight(int bits) {
        const int whole = bits / 32;
        const int part = bits % 32;
        if (whole >= size_) {
            size_ = 0;
            return;
        }
        for (int k = 0; k + whole < size_; ++k) limbs_[k] = limbs_[k + whole];
        size_ -= whole;
        if (part != 0) {
            for (int k = 0; k < size_; ++k) {
                limbs_[k] = (limbs_[k] >> part) | (k + 1 < size_ ? limbs_[k + 1] << (32 - part) : 0);
            }
        }
        trim();
    }

    // -1, 0 or 1 as this is below, equal to or above other times 2^(32 * offset).
    int compare(const BigUnsigned& other, int offset = 0) const {
        const int otherSize = other.size_ == 0 ? 0 : other.size_ + offset;
        if (size_ != otherSize) return size_ < otherSize ? -1 : 1;
        for (int k = size_ - 1; k >= offset; --k) {
            const Limb mine = limbs_[k];
            const Limb theirs = other.limbs_[k - offset];
            if (mine != theirs) return mine < theirs ? -1 : 1;
        }
        for (int k = offset - 1; k >= 0; --k) {
            if (limbs_[k] != 0) return 1;
        }
        return 0;
    }

    // this -= other * factor * 2^(32 * offset); the result must not be negative.
    void subtractMultiple(const BigUnsigned& other, Limb factor, int offset) {
        std::uint64_t carry = 0;
        std::int64_t borrow = 0;
        for (int k = 0; k < other.size_ || carry != 0 || borrow != 0; ++k) {
            const std::uint64_t product = std::uint64_t{other.limb(k)} * factor + carry;
            carry = product >> 32;
            const std::int64_t difference =
                static_cast<std::int64_t>(limbs_[k + offset]) - static_cast<Limb>(product) + borrow;
            limbs_[k + offset] = static_cast<Limb>(difference);
            borrow = difference < 0 ? -1 : 0;
        }
        trim();
    }

    // Replaces this with the remainder of this / divisor and returns the quotient,
    // which must be below 2^64. Long division one 32-bit limb at a time: each quotient
    // limb is first underestimated from the leading limbs (by at most 3, with the
    // divisor's top bit set) and then raised while the remainder still holds a divisor.
    std::uint64_t divideInPlace(const BigUnsigned& divisor) {
        const int shift = __builtin_clz(divisor.limbs_[divisor.size_ - 1]);
        BigUnsigned normal = divisor;
        normal.shiftLeft(shift);
        shiftLeft(shift);
        const int n = normal.size_;
        const std::uint64_t top = std::uint64_t{normal.limbs_[n - 1]} + 1;
        std::uint64_t quotient = 0;
        for (int j = size_ - n; j >= 0; --j) {
            const std::uint64_t leading = (std::uint64_t{limb(j + n)} << 32) | limb(j + n - 1);
            Limb digit = static_cast<Limb>(leading / top);
            if (digit != 0) subtractMultiple(normal, digit, j);
            while (compare(normal, j) >= 0) {
                subtractMultiple(normal, 1, j);
                ++digit;
            }
            if (digit != 0) {
                if (j >= 2) std::abort();
                quotient |= std::uint64_t{digit} << (32 * j);
            }
        }
        shiftRight(shift);
        return quotient;
    }

    // Replaces this with this / divisor and returns the remainder.
    Limb divideSmall(Limb divisor) {
        std::uint64_t remainder = 0;
        for (int k = size_ - 1; k >= 0; --k) {
            const std::uint64_t current = (remainder << 32) | limbs_[k];
            limbs_[k] = static_cast<Limb>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<Limb>(remainder);
    }

private:
    Limb limb(int index) const { return index < size_ ? limbs_[index] : 0; }
    void push(Limb value) {
        if (size_ == kCapacity) std::abort();
        limbs_[size_++] = value;
    }
    void trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }

    Limb limbs_[kCapacity] = {};
    int size_ = 0;
};

// The decimal digits of a big unsigned integer, most significant first, into digits
// (room for kMaxIntegerDigits); returns their count, 1 for zero.
constexpr int kMaxIntegerDigits = 1200;

int decimalDigits(BigUnsigned number, char* digits) {
    char reversed[kMaxIntegerDigits];
    int count = 0;
    do {
        Limb chunk = number.divideSmall(1000000000);
        const bool last = number.isZero();
        for (int k = 0; k < 9 && (!last || chunk != 0 || k == 0); ++k) {
            reversed[count++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    } while (!number.isZero());
    for (int k = 0; k < count; ++k) digits[k] = reversed[count - 1 - k];
    return count;
}

int decimalDigits(std::uint64_t number, char* digits) {
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (int k = 0; k < count; ++k) digits[k] = reversed[count - 1 - k];
    return count;
}

// A double taken apart: value = (-1)^negative * significand * 2^exponent.
struct Parts {
    bool negative;
    bool infinite;
    bool nan;
    std::uint64_t significand;
    int exponent;
    bool narrowBelow;  // a power of two above the least normal: the gap below is half the gap above
};

constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

Parts partsOf(double value) {
    const std::uint64_t bits = bitCast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & kFractionMask;
    Parts parts{(bits >> 63) != 0, biased == 0x7FF && fraction == 0, biased == 0x7FF && fraction != 0, 0, 0, false};
    if (biased == 0) {
        parts.significand = fraction;
        parts.exponent = -1074;
    } else {
        parts.significand = fraction | kHiddenBit;
        parts.exponent = biased - 1075;
        parts.narrowBelow = fraction == 0 && biased > 1;
    }
    return parts;
}

// Writes text into [first, last) or reports that it does not fit.
struct Output {
    char* next;
    char* last;

    bool room(long long count) const { return last - next >= count; }
    void put(char c) { *next++ = c; }
    void put(const char* text, int count) {
        for (int k = 0; k < count; ++k) *next++ = text[k];
    }
    void repeat(char c, long long count) {
        for (long long k = 0; k < count; ++k) *next++ = c;
    }
};

std::to_chars_result tooLarge(char* last) {
    return {last, std::errc::value_too_large};
}

// inf, -inf, nan, -nan; false for a finite value.
bool writeSpecial(const Parts& parts, char*& first, char* last, std::to_chars_result& result) {
    if (!parts.infinite && !parts.nan) return false;
    const char* name = parts.infinite ? "inf" : "nan";
    const int length = 3 + (parts.negative ? 1 : 0);
    if (last - first < length) {
        result = tooLarge(last);
        return true;
    }
    if (parts.negative) *first++ = '-';
    for (int k = 0; k < 3; ++k) *first++ = name[k];
    result = {first, std::errc()};
    return true;
}

// floor(exponent * log10(2)) for |exponent| below 1,200: the constant is log10(2) * 2^32
// rounded down, and no product of such an exponent and log10(2) lies within 4e-4 of an
// integer, far more than the constant's error.
int floorLog10OfPowerOf2(int exponent) {
    return static_cast<int>((static_cast<std::int64_t>(exponent) * 1292913986) >> 32);
}

// The shortest decimal digits whose reading rounds back to the finite, nonzero double
// taken apart in parts: digits * 10^decimalExponent. The interval of decimals that read
// back to the double is found on a grid of powers of ten: its bounds and the value
// scaled to a level where they fit in 64 bits, then digits dropped while a coarser grid
// point still lies inside; the last kept digit is the value rounded there, ties to
// even, raised by one if that fell on an excluded lower bound. Bounds are inside the
// interval when the significand is even, as the reading rounds ties to even.
struct ShortestDigits {
    std::uint64_t digits;
    int decimalExponent;
};

// A quarter unit of the value at the decimal level: quarterUnits * scale / divisor, with
// scale = 2^scaleTwos * 5^scaleFives and divisor = 2^divisorTwos * 5^divisorFives.
struct LevelFactors {
    int scaleTwos;
    int scaleFives;
    int divisorTwos;
    int divisorFives;
};

LevelFactors levelFactors(int e2, int level) {
    return {e2 > level ? e2 - level : 0, level < 0 ? -level : 0, level > e2 ? level - e2 : 0, level > 0 ? level : 0};
}

// The same quotients in 128-bit integers, for the doubles whose factors fit: those from
// 2^-32 (about 2.3e-10) to below 2^151 (about 2.9e45), where nearly every value of a
// deck or a report lies. Any quarter unit count (below 2^56) times the scale stays below
// 2^128.
using Wide = unsigned __int128;

struct NarrowScale {
    Wide scale;
    Wide divisor;
    int divisorShift;  // the divisor is 2^divisorShift when it holds no five

    std::uint64_t atLevel(std::uint64_t quarterUnits, bool& exact) const {
        const Wide number = scale * quarterUnits;
        if (divisorShift >= 0) {
            exact = (number & ((Wide{1} << divisorShift) - 1)) == 0;
            return static_cast<std::uint64_t>(number >> divisorShift);
        }
        exact = number % divisor == 0;
        return static_cast<std::uint64_t>(number / divisor);
    }
};

constexpr int kMaxNarrowFives = 27;  // 5^27 is below 2^64

std::uint64_t powerOf5(int exponent) {
    std::uint64_t power = 1;
    for (int k = 0; k < exponent; ++k) power *= 5;
    return power;
}

std::optional<NarrowScale> narrowScale(const LevelFactors& factors) {
    if (factors.scaleFives > kMaxNarrowFives || factors.divisorFives > kMaxNarrowFives) return std::nullopt;
    const std::uint64_t scaleFives = powerOf5(factors.scaleFives);
    const std::uint64_t divisorFives = powerOf5(factors.divisorFives);
    if (std::bit_width(scaleFives) + factors.scaleTwos > 128 - 56) return std::nullopt;
    if (std::bit_width(divisorFives) + factors.divisorTwos > 127) return std::nullopt;
    return NarrowScale{Wide{scaleFives} << factors.scaleTwos, Wide{divisorFives} << factors.divisorTwos,
                       factors.divisorFives == 0 ? factors.divisorTwos : -1};
}

ShortestDigits shortestDigits(const Parts& parts) {
    const bool boundsInside = parts.significand % 2 == 0;
    const int e2 = parts.exponent - 2;
    const std::uint64_t middle = 4 * parts.significand;
    const std::uint64_t upper = middle + 2;
    const std::uint64_t lower = middle - (parts.narrowBelow ? 1 : 2);

    // 10^(level + 1) <= 2^e2, below the interval's width (at least 3 * 2^e2), so at least
    // one digit is dropped; and the upper bound at this level is below 2^55 * 100.
    const int level = floorLog10OfPowerOf2(e2) - 1;
    bool upperExact = false;
    bool lowerExact = false;
    bool middleExact = false;
    std::uint64_t vp = 0;
    std::uint64_t vm = 0;
    std::uint64_t vr = 0;
    const LevelFactors factors = levelFactors(e2, level);
    if (const std::optional<NarrowScale> narrow = narrowScale(factors)) {
        vp = narrow->atLevel(upper, upperExact);
        vm = narrow->atLevel(lower, lowerExact);
        vr = narrow->atLevel(middle, middleExact);
    } else {
        BigUnsigned scale(1);
        BigUnsigned divisor(1);
        scale.shiftLeft(factors.scaleTwos);
        scale.multiplyPowerOf5(factors.scaleFives);
        divisor.shiftLeft(factors.divisorTwos);
        divisor.multiplyPowerOf5(factors.divisorFives);
        const auto atLevel = [&](std::uint64_t quarterUnits, bool& exact) {
            BigUnsigned number = scale;
            number.multiplyU64(quarterUnits);
            const std::uint64_t quotient = number.divideInPlace(divisor);
            exact = number.isZero();
            return quotient;
        };
        vp = atLevel(upper, upperExact);
        vm = atLevel(lower, lowerExact);
        vr = atLevel(middle, middleExact);
    }
    if (upperExact && !boundsInside) --vp;

    bool lowerTrailingZeros = lowerExact && boundsInside;
    bool middleTrailingZeros = middleExact;
    int lastDropped = 0;
    int dropped = 0;
    const auto dropDigit = [&] {
        middleTrailingZeros = middleTrailingZeros && lastDropped == 0;
        lastDropped = static_cast<int>(vr % 10);
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++dropped;
    };
    while (vp / 10 > vm / 10) {
        lowerTrailingZeros = lowerTrailingZeros && vm % 10 == 0;
        dropDigit();
    }
    // An included lower bound that is itself a coarser grid point.
    if (lowerTrailingZeros) {
        while (vm % 10 == 0) dropDigit();
    }
    const bool tieToEven = middleTrailingZeros && lastDropped == 5 && vr % 2 == 0;
    const bool roundUp = lastDropped > 5 || (lastDropped == 5 && !tieToEven);
    const bool onExcludedLowerBound = vr == vm && !lowerTrailingZeros;
    return {vr + ((onExcludedLowerBound || roundUp) ? 1 : 0), level + dropped};
}

std::to_chars_result fixedText(char* first, char* last, const Parts& parts, int precision) {
    Output out{first, last};
    if (parts.negative) {
        if (!out.room(1)) return tooLarge(last);
        out.put('-');
    }
    char digits[kMaxIntegerDigits];
    int digitCount = 0;
    int exactDecimals = 0;  // decimals of the exact value among those written; zeros follow
    if (parts.significand == 0) {
        digits[digitCount++] = '0';
    } else if (parts.exponent >= 0) {
        BigUnsigned number(parts.significand);
        number.shiftLeft(parts.exponent);
        digitCount = decimalDigits(number, digits);
    } else {
        const int fractionBits = -parts.exponent;
        BigUnsigned number(parts.significand);
        if (precision >= fractionBits) {
            // Exact: significand * 5^f has the value's f decimals as its last digits.
            number.multiplyPowerOf5(fractionBits);
            exactDecimals = fractionBits;
        } else {
            number.multiplyPowerOf10(precision);
            const bool half = number.bit(fractionBits - 1);
            const bool belowHalf = number.anyBitBelow(fractionBits - 1);
            number.shiftRight(fractionBits);
            if (half && (belowHalf || number.bit(0))) number.add(BigUnsigned(1));
            exactDecimals = precision;
        }
        digitCount = decimalDigits(number, digits);
    }
    // digits holds the value times 10^exactDecimals; at least one digit before the point.
    const int integerDigits = digitCount > exactDecimals ? digitCount - exactDecimals : 1;
    const long long length = integerDigits + (precision > 0 ? 1LL + precision : 0);
    if (!out.room(length)) return tooLarge(last);
    if (digitCount > exactDecimals) {
        out.put(digits, integerDigits);
    } else {
        out.put('0');
    }
    if (precision > 0) {
        out.put('.');
        const int leadingZeros = exactDecimals - (digitCount - (digitCount > exactDecimals ? integerDigits : 0));
        out.repeat('0', leadingZeros);
        const int fractionStart = digitCount > exactDecimals ? integerDigits : 0;
        out.put(digits + fractionStart, digitCount - fractionStart);
        out.repeat('0', static_cast<long long>(precision) - exactDecimals);
    }
    return {out.next, std::errc()};
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether [at, last) starts with word, in any case.
bool startsWithWord(const char* at, const char* last, const char* word) {
    for (; *word != '\0'; ++word, ++at) {
        if (at == last || lower(*at) != *word) return false;
    }
    return true;
}

// Kept significant digits of a decimal being read. Past 800 of them only whether any
// further one is nonzero matters: a decimal halfway between two doubles has at most
// 767 significant digits, so a 1 put after the kept ones stands for all the rest.
constexpr int kMaxSignificantDigits = 800;

// The double nearest to digits * 10^exponent, ties to even; false when it is beyond
// the largest double or, the digits not all zero, rounds to zero.
bool nearestDouble(const char* digits, int digitCount, int exponent, bool negative, double& result) {
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    if (digitCount == 0) {
        result = bitCast<double>(sign);
        return true;
    }
    const long long leadingExponent = static_cast<long long>(exponent) + digitCount - 1;
    if (leadingExponent > 309) return false;   // at least 10^310
    if (leadingExponent < -325) return false;  // below 10^-324, less than half the least double
    BigUnsigned numerator;
    for (int k = 0; k < digitCount; k += 9) {
        Limb chunk = 0;
        Limb factor = 1;
        for (int d = k; d < k + 9 && d < digitCount; ++d) {
            chunk = chunk * 10 + static_cast<Limb>(digits[d] - '0');
            factor *= 10;
        }
        numerator.multiplySmall(factor);
        numerator.add(BigUnsigned(chunk));
    }
    BigUnsigned denominator(1);
    if (exponent >= 0) {
        numerator.multiplyPowerOf10(exponent);
    } else {
        denominator.multiplyPowerOf10(-exponent);
    }
    // numerator * 2^shift / denominator in [2^53, 2^55), or the shift of the least
    // subnormal if that is smaller.
    int shift = 54 + denominator.bitLength() - numerator.bitLength();
    if (shift > 1075) shift = 1075;
    if (shift >= 0) {
        numerator.shiftLeft(shift);
    } else {
        denominator.shiftLeft(-shift);
    }
    std::uint64_t quotient = numerator.divideInPlace(denominator);
    bool sticky = !numerator.isZero();
    if (quotient >= std::uint64_t{1} << 54) {
        sticky = sticky || (quotient & 1) != 0;
        quotient >>= 1;
        --shift;
    }
    std::uint64_t significand = quotient >> 1;
    int binaryExponent = 1 - shift;
    if ((quotient & 1) != 0 && (sticky || (significand & 1) != 0)) ++significand;
    if (significand == std::uint64_t{1} << 53) {
        significand >>= 1;
        ++binaryExponent;
    }
    if (significand == 0) return false;
    std::uint64_t bits = significand;  // a subnormal: binaryExponent is -1074
    if (significand >= kHiddenBit) {
        if (binaryExponent > 971) return false;
        bits = (static_cast<std::uint64_t>(binaryExponent + 1075) << 52) | (significand & kFractionMask);
    }
    result = bitCast<double>(bits | sign);
    return true;
}

}  // namespace

std::to_chars_result toChars(char* first, char* last, double value) {
    const Parts parts = partsOf(value);
    std::to_chars_result special;
    if (writeSpecial(parts, first, last, special)) return special;
    Output out{first, last};
    if (parts.significand == 0) {
        if (!out.room(parts.negative ? 2 : 1)) return tooLarge(last);
        if (parts.negative) out.put('-');
        out.put('0');
        return {out.next, std::errc()};
    }
    const ShortestDigits shortest = shortestDigits(parts);
    char digits[20];
    const int count = decimalDigits(shortest.digits, digits);
    const int exponent = shortest.decimalExponent;
    const int scientificExponent = exponent + count - 1;
    const int absoluteExponent = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (absoluteExponent >= 100 ? 3 : 2);
    int fixedLength;
    if (exponent >= 0) {
        fixedLength = count + exponent;
    } else if (scientificExponent >= 0) {
        fixedLength = count + 1;
    } else {
        fixedLength = 2 - scientificExponent - 1 + count;
    }
    const int sign = parts.negative ? 1 : 0;
    if (fixedLength <= scientificLength) {
        // Digits past the shortest ones are those of the exact value, as with no decimals.
        if (exponent > 0) return fixedText(first, last, parts, 0);
        if (!out.room(sign + fixedLength)) return tooLarge(last);
        if (parts.negative) out.put('-');
        if (scientificExponent >= 0) {
            out.put(digits, scientificExponent + 1);
            if (exponent < 0) {
                out.put('.');
                out.put(digits + scientificExponent + 1, count - scientificExponent - 1);
            }
        } else {
            out.put("0.", 2);
            out.repeat('0', -scientificExponent - 1);
            out.put(digits, count);
        }
        return {out.next, std::errc()};
    }
    if (!out.room(sign + scientificLength)) return tooLarge(last);
    if (parts.negative) out.put('-');
    out.put(digits[0]);
    if (count > 1) {
        out.put('.');
        out.put(digits + 1, count - 1);
    }
    out.put('e');
    out.put(scientificExponent < 0 ? '-' : '+');
    char exponentDigits[4];
    int exponentCount = decimalDigits(static_cast<std::uint64_t>(absoluteExponent), exponentDigits);
    if (exponentCount == 1) out.put('0');
    out.put(exponentDigits, exponentCount);
    return {out.next, std::errc()};
}

ShortestDecimal shortestDecimal(double value) {
    const Parts parts = partsOf(value);
    ShortestDecimal decimal;
    decimal.negative = parts.negative;
    if (parts.significand == 0) return decimal;
    const ShortestDigits shortest = shortestDigits(parts);
    decimal.digits = shortest.digits;
    decimal.exponent = shortest.decimalExponent;
    while (decimal.digits % 10 == 0) {
        decimal.digits /= 10;
        ++decimal.exponent;
    }
    return decimal;
}

std::to_chars_result toCharsFixed(char* first, char* last, double value, int precision) {
    const Parts parts = partsOf(value);
    std::to_chars_result special;
    if (writeSpecial(parts, first, last, special)) return special;
    return fixedText(first, last, parts, precision < 0 ? 6 : precision);
}

std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    const char* at = first;
    const bool negative = at != last && *at == '-';
    if (negative) ++at;
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    if (startsWithWord(at, last, "inf")) {
        at += startsWithWord(at, last, "infinity") ? 8 : 3;
        value = bitCast<double>(sign | 0x7FF0000000000000);
        return {at, std::errc()};
    }
    if (startsWithWord(at, last, "nan")) {
        at += 3;
        if (at != last && *at == '(') {
            const char* close = at + 1;
            while (close != last &&
                   (isDigit(*close) || (lower(*close) >= 'a' && lower(*close) <= 'z') || *close == '_')) {
                ++close;
            }
            if (close != last && *close == ')') at = close + 1;
        }
        value = bitCast<double>(sign | 0x7FF8000000000000);
        return {at, std::errc()};
    }

    char digits[kMaxSignificantDigits + 1];
    int digitCount = 0;
    bool droppedNonZero = false;
    long long exponent = 0;  // of the last kept digit
    bool anyDigit = false;
    bool afterPoint = false;
    for (;; ++at) {
        if (at != last && isDigit(*at)) {
            anyDigit = true;
            if (digitCount == 0 && *at == '0') {
                if (afterPoint) --exponent;
            } else if (digitCount < kMaxSignificantDigits) {
                digits[digitCount++] = *at;
                if (afterPoint) --exponent;
            } else {
                droppedNonZero = droppedNonZero || *at != '0';
                if (!afterPoint) ++exponent;
            }
        } else if (at != last && *at == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return {first, std::errc::invalid_argument};
    if (at != last && (*at == 'e' || *at == 'E')) {
        const char* mark = at + 1;
        const bool negativeExponent = mark != last && *mark == '-';
        if (mark != last && (*mark == '-' || *mark == '+')) ++mark;
        if (mark != last && isDigit(*mark)) {
            long long written = 0;
            for (; mark != last && isDigit(*mark); ++mark) {
                if (written < 100000000) written = written * 10 + (*mark - '0');
            }
            exponent += negativeExponent ? -written : written;
            at = mark;
        }
    }
    if (droppedNonZero) {
        digits[digitCount++] = '1';
        --exponent;
    }
    if (exponent > 100000000) exponent = 100000000;
    if (exponent < -100000000) exponent = -100000000;
    double result;
    if (!nearestDouble(digits, digitCount, static_cast<int>(exponent), negative, result)) {
        return {at, std::errc::result_out_of_range};
    }
    value = result;
    return {at, std::errc()};
}

}  // namespace aki
