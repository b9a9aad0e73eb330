// libFuzzer target: the software extended format against the x87 unit on arbitrary
// bytes. The input is
//   byte 0        the operation (mod 9): + - * / scale toDouble fromDouble nearestInteger less
//   bytes 1-10    a: significand then sign and exponent, little-endian
//   bytes 11-20   b, the same way (fromDouble reads the double in bytes 1-8)
//   byte 21       odd: b takes a's exponent moved by byte 22 as a signed number, so that
//                 cancellation and ties are one mutation away
// Missing bytes count as zeros. Any difference in result or stopping flags aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extended/soft.h"
#include "tests/extended/support.h"
#include "tests/extended/x87_reference.h"

namespace {

using aki::extended::Bits;
namespace soft = aki::extended::soft;
namespace x87 = aki::extended::x87reference;
using aki::extended::testing::softOutcome;

constexpr std::size_t kInputSize = 23;

Bits patternAt(const std::uint8_t* bytes) {
    Bits bits{};
    std::memcpy(&bits.significand, bytes, sizeof bits.significand);
    std::memcpy(&bits.signExponent, bytes + 8, sizeof bits.signExponent);
    return bits;
}

template <typename X87, typename Soft, typename... Patterns>
void compare(const char* name, X87 x87, Soft soft, Patterns... operands) {
    const auto expected = x87(operands...);
    const auto got = soft(operands...);
    if (got == expected) return;
    std::fprintf(stderr, "%s\n", aki::extended::testing::describe(name, expected, got, operands...).c_str());
    std::abort();
}

bool softLess(Bits a, Bits b) {
    return soft::less(soft::fromBits(a), soft::fromBits(b));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    x87::useControlWord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t input[kInputSize]{};
    std::memcpy(input, data, size < kInputSize ? size : kInputSize);
    const Bits a = patternAt(input + 1);
    Bits b = patternAt(input + 11);
    if ((input[21] & 1) != 0) {
        const auto shifted =
            static_cast<std::uint16_t>((a.signExponent & 0x7FFF) + static_cast<std::int8_t>(input[22]));
        b.signExponent = static_cast<std::uint16_t>((b.signExponent & 0x8000) | (shifted & 0x7FFF));
    }

    switch (input[0] % 9) {
        case 0:
            compare("+", x87::add, softOutcome<soft::UncheckedOps::add, Bits, Bits>, a, b);
            break;
        case 1:
            compare("-", x87::sub, softOutcome<soft::UncheckedOps::sub, Bits, Bits>, a, b);
            break;
        case 2:
            compare("*", x87::mul, softOutcome<soft::UncheckedOps::mul, Bits, Bits>, a, b);
            break;
        case 3:
            compare("/", x87::div, softOutcome<soft::UncheckedOps::div, Bits, Bits>, a, b);
            break;
        case 4:
            compare("scale", x87::scaleByTwoTo, softOutcome<soft::scaleByTwoTo, Bits, Bits>, a, b);
            break;
        case 5:
            compare("toDouble", x87::toDouble, softOutcome<soft::UncheckedOps::toDouble, Bits>, a);
            break;
        case 6:
            compare("fromDouble", x87::fromDouble, softOutcome<aki::extended::testing::fromDouble, std::uint64_t>,
                    a.significand);
            break;
        case 7:
            compare("nearestInteger", x87::nearestInteger, softOutcome<soft::nearestInteger, Bits>, a);
            break;
        default:
            compare("less", x87::less, softLess, a, b);
            break;
    }
    return 0;
}
