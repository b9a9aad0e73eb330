// Conversions of numeric input fields: the text the field collection kept (blanks
// dropped, leading zeros dropped) to a value. Pure functions over the caller's text.
#pragma once

#include <cstdint>
#include <string_view>

namespace aki {

// Why a field's text is not a number of its kind; the record I/O gives each its message.
enum class NumberError : std::uint8_t {
    None,
    IntegerOverflow,  // the value passes 32 bits, or a decimal magnitude 2^31 - 1
    InvalidInteger,   // a character that is not a digit of the base
    MultipleRadix,    // a second "#"
    IllegalRadix,     // a base outside 2 to 36
    RealIndefinite,   // a second point before any digit
    InvalidReal,      // text left over, or an exponent without digits
    RealOverflow,     // beyond the largest double
};

struct IntegerResult {
    std::int32_t value;
    NumberError error;  // None, IntegerOverflow, InvalidInteger, MultipleRadix or IllegalRadix
};

struct RealResult {
    double value;
    NumberError error;  // None, RealIndefinite, InvalidReal or RealOverflow
};

// Iw: "-7" gives -7, "#1F" gives 31, "2#101" gives 5, "" and "+" give 0,
// "12A" is InvalidInteger, "37#1" IllegalRadix.
IntegerResult parseInteger(std::string_view numberText);

// Fw.d: "12.5" gives 12.5; "125" with decimals 6 gives 0.000125 (the implied point);
// "1.25D2" and "1.25E2" give 125.0; "125E-2" with decimals 6 gives 0.00000125;
// "1.5-3" gives 0.0015; "..5" is RealIndefinite, "1.5E" InvalidReal,
// "1.E400" RealOverflow, "1.E-400" gives 0.0.
RealResult parseReal(std::string_view numberText, std::int32_t decimals);

}  // namespace aki
