// Item lists: the variables one statement transfers, in order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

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

// The item type of each kind of variable a statement planned at build time takes: a
// double, a 32-bit integer, or the characters of a text (a span for a read, which
// stores into them; a string_view for a write, which never does).
template <typename Variable>
consteval IoType ioTypeOf() {
    if constexpr (std::is_same_v<Variable, double>) {
        return IoType::Real64;
    } else if constexpr (std::is_same_v<Variable, std::int32_t>) {
        return IoType::Integer32;
    } else {
        static_assert(std::is_same_v<Variable, std::span<char>> || std::is_same_v<Variable, std::string_view>,
                      "a planned statement takes doubles, integers and texts");
        return IoType::Character;
    }
}

inline IoItem itemOf(double& value) {
    return IoItem::real(value);
}
inline IoItem itemOf(const double& value) {
    return IoItem::real(value);
}
inline IoItem itemOf(std::int32_t& value) {
    return IoItem::integer(value);
}
inline IoItem itemOf(const std::int32_t& value) {
    return IoItem::integer(const_cast<std::int32_t&>(value));
}
inline IoItem itemOf(std::span<char> text) {
    return IoItem::character(text.data(), static_cast<std::int32_t>(text.size()));
}
// Write statements never store into a variable.
inline IoItem itemOf(std::string_view text) {
    return IoItem::character(const_cast<char*>(text.data()), static_cast<std::int32_t>(text.size()));
}

}  // namespace aki
