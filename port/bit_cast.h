// The bits of one type read as another, as std::bit_cast gives them: through the
// compilers' builtin, which every toolchain of the project has, also where the
// standard library lacks std::bit_cast (WebAssembly's libc++ 13).
#pragma once

#include <type_traits>

namespace aki {

template <typename To, typename From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

static_assert(bitCast<unsigned long long>(1.0) == 0x3FF0000000000000ull);

}  // namespace aki
