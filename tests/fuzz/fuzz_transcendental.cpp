// libFuzzer target of the transcendental steps against MPFR. An input is a selector byte
// and the arguments' patterns, each 10 bytes (significand, then sign and exponent, little
// endian):
//   0: yLog2XRounded(y, 10)          y from bytes 1-10
//   1: yLog2XRounded(y, x)           y from bytes 1-10, x from 11-20
//   2: yLog2XRounded(log10(2), d)    d a double from bytes 1-8
//   3: twoToFMinusOneRounded(f)      f from bytes 1-10
// Every result in the exact domain must be MPFR's correctly rounded one; outside it the
// call must only finish, without a sanitizer's complaint.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extended/transcendental.h"
#include "tests/mpfr/transcendental_reference.h"

namespace {

using aki::extended::Bits;

constexpr Bits kTen{0xA000000000000000, 0x4002};

Bits patternAt(const std::uint8_t* bytes) {
    Bits bits;
    std::memcpy(&bits.significand, bytes, 8);
    std::memcpy(&bits.signExponent, bytes + 8, 2);
    return bits;
}

// Finite, in the format's own sense: a normal pattern has its leading bit, a zero or
// denormal exponent any significand.
bool finite(Bits bits) {
    const int field = bits.signExponent & 0x7FFF;
    if (field == 0x7FFF) return false;
    return field == 0 || (bits.significand >> 63) != 0;
}

bool positive(Bits bits) {
    return (bits.signExponent & 0x8000) == 0 && bits.significand != 0;
}

void expectSame(Bits actual, Bits expected, const char* what) {
    if (actual == expected) return;
    std::fprintf(stderr, "%s: %04X:%016llX, MPFR %04X:%016llX\n", what, actual.signExponent,
                 static_cast<unsigned long long>(actual.significand), expected.signExponent,
                 static_cast<unsigned long long>(expected.significand));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 11) return 0;
    using aki::extended::testing::referenceTwoToFMinusOne;
    using aki::extended::testing::referenceYLog2X;
    const Bits first = patternAt(data + 1);
    switch (data[0] % 4) {
        case 0: {
            const Bits result = aki::extended::yLog2XRounded(first, kTen);
            if (finite(first)) expectSame(result, referenceYLog2X(first, kTen), "y * log2(10)");
            break;
        }
        case 1: {
            if (size < 21) return 0;
            const Bits x = patternAt(data + 11);
            const Bits result = aki::extended::yLog2XRounded(first, x);
            if (finite(first) && finite(x) && positive(x)) expectSame(result, referenceYLog2X(first, x), "y * log2(x)");
            break;
        }
        case 2: {
            double d;
            std::memcpy(&d, data + 1, 8);
            if (!(d > 0) || !std::isfinite(d)) return 0;
            aki::extended::testing::Real value(64);
            mpfr_set_d(value, d, MPFR_RNDN);
            const Bits x = aki::extended::testing::roundToExtended(value);
            const Bits result = aki::extended::yLog2XRounded(aki::extended::kLog10Of2, x);
            expectSame(result, referenceYLog2X(aki::extended::kLog10Of2, x), "log10(2) * log2(d)");
            break;
        }
        default: {
            const Bits result = aki::extended::twoToFMinusOneRounded(first);
            aki::extended::testing::Real value(64);
            if (finite(first)) {
                aki::extended::testing::setExtended(value, first);
                if (mpfr_cmpabs_ui(value, 1) <= 0) expectSame(result, referenceTwoToFMinusOne(first), "2^f - 1");
            }
            break;
        }
    }
    return 0;
}
