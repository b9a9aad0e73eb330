// Item lists: the variables one statement transfers, in order.
#pragma once

#include <cstdint>
#include <span>

namespace aki {

enum class IoType : std::uint8_t { Character, Integer32, Real64 };

// One variable of a statement's list; the list refers to the caller's variables and
// owns none of them.
struct IoItem {
    IoType type;
    void* variable;
    std::int32_t length;  // characters of a Character variable; bytes otherwise

    static IoItem character(char* text, std::int32_t length) { return {IoType::Character, text, length}; }
    static IoItem integer(std::int32_t& value) { return {IoType::Integer32, &value, sizeof value}; }
    static IoItem real(double& value) { return {IoType::Real64, &value, sizeof value}; }
    // Write statements take values only; the variable is never stored into.
    static IoItem real(const double& value) { return real(const_cast<double&>(value)); }
};

using IoList = std::span<const IoItem>;

}  // namespace aki
