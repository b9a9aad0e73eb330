// Conversions of numeric input fields: the text the field collection kept (blanks
// dropped, leading zeros dropped) to a value. Pure functions over the caller's text;
// an error is the number of the run-time message it raises, 0 for none.
#pragma once

#include <cstdint>
#include <string_view>

namespace aki {

struct IntegerResult {
    std::int32_t value;
    int error;  // 0, or msg::IntegerOverflow, InvalidInteger, MultipleRadix, IllegalRadix
};

struct RealResult {
    double value;
    int error;  // 0, or msg::RealIndefinite, InvalidReal, RealOverflow
};

// Iw: "-7" gives -7, "#1F" gives 31, "2#101" gives 5, "" and "+" give 0,
// "12A" is msg::InvalidInteger, "37#1" msg::IllegalRadix.
IntegerResult parseInteger(std::string_view numberText);

// Fw.d: "12.5" gives 12.5; "125" with decimals 6 gives 0.000125 (the implied point);
// "1.25D2" and "1.25E2" give 125.0; "125E-2" with decimals 6 gives 0.00000125;
// "1.5-3" gives 0.0015; "..5" is msg::RealIndefinite, "1.5E" msg::InvalidReal,
// "1.E400" msg::RealOverflow, "1.E-400" gives 0.0.
RealResult parseReal(std::string_view numberText, std::int32_t decimals);

}  // namespace aki
