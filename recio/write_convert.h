// Conversions of values to output fields. Pure functions into caller-owned fixed
// storage; nothing is allocated.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

// Fw.d: 0.5 in F6.3 gives ".500"; -12.25 in F10.3 gives "-12.250"; 99.9995 in F6.3
// gives six asterisks (text empty, padding '*' six times); infinity in F10.3 gives
// "1#INF" and five periods.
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

// The short form of Fw.d, which formatRealField takes whenever it applies: a finite
// value whose text fits in w and shows at most 16 digit places (before and after the
// point together) and at most 16 zeros between the point and them. Every field of the
// report is short. Written straight into a record: blanks blanks, then the blanks that
// right-justify the field, then its text; returns how many bytes that is (blanks + w),
// or -1 when the value needs the general form, having written nothing that counts.
// Whole words are stored: the bytes from out up to blanks + w + ShortRealFieldExtent may
// change.
inline constexpr int ShortRealFieldExtent = 64;
std::int32_t writeShortRealField(double value, std::int32_t width, std::int32_t decimals, std::int32_t blanks,
                                 char* out);

}  // namespace aki
