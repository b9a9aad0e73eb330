// Searches with MPFR for the arguments whose exact result lies nearest a rounding midpoint
// of the extended format: the hard cases of the transcendental steps, for the table of the
// MPFR test. Each result is computed at 256 bits, its distance to the nearest midpoint
// measured in ulps; the closest are printed as table rows with the correctly rounded
// result and the distance.
//
//   search_hard_cases FAMILY COUNT [SEED] [KEEP]
//
// FAMILY:
//   log10-random     log10(2) * log2(d), d a random positive double (every exponent alike)
//   log10-decimal    the same for d nearest to n / 10^k (n < COUNT, k = 0 to 8) and 1 +- n ulp
//   expm1-random     2^f - 1, f random with |f| in [2^-12, 1] (the reduced path)
//   expm1-tiny       2^f - 1, f random with |f| in [2^-16445, 2^-11] (the direct path)
//   expm1-power      2^f - 1 for f = |z - round(z)|, z = t * 1.4285714626312256 * log2(10) or
//                    t * 0.4285714328289032 * log2(10) in extended steps, t a random double
//                    with |t| up to 2^12
//   expm1-grid       2^f - 1 for f = k/1024 + e, e a few ulps either side (k from -1024 to 1023)
// COUNT arguments are tried (for log10-decimal, COUNT values of n), with SEED (default 1),
// keeping the KEEP (default 12) closest.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extended/transcendental.h"
#include "tests/mpfr/transcendental_reference.h"

namespace {

using aki::extended::Bits;
using aki::extended::testing::Real;

constexpr mpfr_prec_t kPrecision = 256;

struct Found {
    double log2Distance;  // of the distance to the nearest midpoint, in ulps
    Bits first;           // y, or f
    Bits second;          // x (unused for 2^f - 1)
};

// log2 of the distance from an exact value (to 256 bits) to the nearest midpoint of the
// extended grid, in units of that grid's ulp there.
double midpointDistance(mpfr_srcptr value) {
    if (mpfr_zero_p(value)) return 0;
    const long top = mpfr_get_exp(value) - 1;
    const long ulpExponent = std::max(top - 63, aki::extended::testing::kLeastUlpExponent);
    Real scaled(kPrecision + 64), fraction(kPrecision + 64);
    mpfr_abs(scaled, value, MPFR_RNDN);
    mpfr_mul_2si(scaled, scaled, -ulpExponent, MPFR_RNDN);
    mpfr_frac(fraction, scaled, MPFR_RNDN);
    mpfr_sub_d(fraction, fraction, 0.5, MPFR_RNDN);
    mpfr_abs(fraction, fraction, MPFR_RNDN);
    if (mpfr_zero_p(static_cast<mpfr_srcptr>(fraction))) return -1e9;
    long exponent;
    const double mantissa = mpfr_get_d_2exp(&exponent, fraction, MPFR_RNDN);
    return std::log2(mantissa) + static_cast<double>(exponent);
}

class Keeper {
public:
    explicit Keeper(std::size_t keep) : keep_(keep) {}
    void offer(double distance, Bits first, Bits second) {
        if (found_.size() == keep_ && distance >= found_.back().log2Distance) return;
        found_.push_back({distance, first, second});
        std::sort(found_.begin(), found_.end(),
                  [](const Found& a, const Found& b) { return a.log2Distance < b.log2Distance; });
        if (found_.size() > keep_) found_.pop_back();
    }
    const std::vector<Found>& found() const { return found_; }

private:
    std::size_t keep_;
    std::vector<Found> found_;
};

Bits fromLongDouble(long double value) {
    Bits bits;
    std::memcpy(&bits.significand, &value, 8);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return bits;
}

Bits extendedOfDouble(double d) {
    Real value(64);
    mpfr_set_d(value, d, MPFR_RNDN);
    return aki::extended::testing::roundToExtended(value);
}

void offerLog10(Keeper& keeper, double d) {
    const Bits x = extendedOfDouble(d);
    Real y(64), logarithm(kPrecision), product(kPrecision + 64);
    aki::extended::testing::setExtended(y, aki::extended::kLog10Of2);
    Real xValue(64);
    aki::extended::testing::setExtended(xValue, x);
    if (mpfr_log2(logarithm, xValue, MPFR_RNDN) == 0) return;  // a power of two
    mpfr_mul(product, y, logarithm, MPFR_RNDN);
    keeper.offer(midpointDistance(product), aki::extended::kLog10Of2, x);
}

void offerExpm1(Keeper& keeper, Bits f) {
    Real fValue(64), u(kPrecision + 64), result(kPrecision);
    aki::extended::testing::setExtended(fValue, f);
    if (mpfr_zero_p(static_cast<mpfr_srcptr>(fValue))) return;
    mpfr_const_log2(u, MPFR_RNDN);
    mpfr_mul(u, u, fValue, MPFR_RNDN);
    mpfr_expm1(result, u, MPFR_RNDN);
    keeper.offer(midpointDistance(result), f, Bits{0, 0});
}

// A finite f with |f| = significand * 2^exponent in the given range of top exponents.
Bits randomF(std::mt19937_64& random, int lowestTop, int highestTop) {
    const int top = lowestTop + static_cast<int>(random() % static_cast<unsigned>(highestTop - lowestTop + 1));
    const std::uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
    if (top < -16382) {  // a denormal
        const int bits = top + 16445 + 1;
        const std::uint64_t significand = (random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1));
        return {significand, sign};
    }
    return {random() | 0x8000000000000000, static_cast<std::uint16_t>(sign | (top + 16383))};
}

void printRows(const char* family, const Keeper& keeper, bool twoArguments) {
    for (const Found& found : keeper.found()) {
        if (twoArguments) {
            const Bits result = aki::extended::testing::referenceYLog2X(found.first, found.second);
            std::printf("    {\"%s\", {0x%016lX, 0x%04X}, {0x%016lX, 0x%04X}, {0x%016lX, 0x%04X}},  // 2^%.2f\n",
                        family, found.first.significand, found.first.signExponent, found.second.significand,
                        found.second.signExponent, result.significand, result.signExponent, found.log2Distance);
        } else {
            const Bits result = aki::extended::testing::referenceTwoToFMinusOne(found.first);
            std::printf("    {\"%s\", {0x%016lX, 0x%04X}, {0x%016lX, 0x%04X}},  // 2^%.2f\n", family,
                        found.first.significand, found.first.signExponent, result.significand, result.signExponent,
                        found.log2Distance);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_hard_cases FAMILY COUNT [SEED] [KEEP]\n");
        return 2;
    }
    const std::string family = argv[1];
    const long count = std::atol(argv[2]);
    std::mt19937_64 random(argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1);
    Keeper keeper(argc >= 5 ? std::atol(argv[4]) : 12);

    if (family == "log10-random") {
        for (long i = 0; i < count; ++i) {
            const std::uint64_t pattern = random() >> 1;
            double d;
            std::memcpy(&d, &pattern, 8);
            if (d > 0 && std::isfinite(d)) offerLog10(keeper, d);
        }
    } else if (family == "log10-decimal") {
        for (long n = 1; n < count; ++n) {
            for (int k = 0; k <= 8; ++k) offerLog10(keeper, static_cast<double>(n) / std::pow(10.0, k));
            offerLog10(keeper, std::nextafter(1.0, 2.0) + static_cast<double>(n - 1) * 0x1p-52);
            offerLog10(keeper, 1.0 - static_cast<double>(n) * 0x1p-53);
        }
    } else if (family == "expm1-random") {
        for (long i = 0; i < count; ++i) offerExpm1(keeper, randomF(random, -12, -1));
    } else if (family == "expm1-tiny") {
        for (long i = 0; i < count; ++i) offerExpm1(keeper, randomF(random, -16445, -12));
    } else if (family == "expm1-power") {
        std::uniform_real_distribution<double> magnitude(-24.0, 12.0);
        for (long i = 0; i < count; ++i) {
            const double t = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                                        static_cast<int>(std::floor(magnitude(random))));
            const long double factor = (i & 1) != 0 ? 1.4285714626312256L : 0.4285714328289032L;
            const Bits y = fromLongDouble(static_cast<long double>(t) * factor);
            const Bits zBits = aki::extended::yLog2XRounded(y, Bits{0xA000000000000000, 0x4002});
            long double z;
            std::memcpy(&z, &zBits.significand, 8);
            std::memcpy(reinterpret_cast<char*>(&z) + 8, &zBits.signExponent, 2);
            const long double f = std::fabs(z - std::nearbyint(z));
            offerExpm1(keeper, fromLongDouble(f));
        }
    } else if (family == "expm1-grid") {
        for (int k = -1024; k < 1024; ++k) {
            for (const long double direction : {2.0L, -2.0L}) {
                long double f = static_cast<long double>(k) / 1024;
                for (long step = 0; step < count; ++step) {
                    f = std::nextafter(f, direction);
                    if (f != 0 && std::fabs(f) <= 1) offerExpm1(keeper, fromLongDouble(f));
                }
            }
        }
    } else {
        std::fprintf(stderr, "search_hard_cases: unknown family %s\n", family.c_str());
        return 2;
    }
    printRows(family.c_str(), keeper, family.rfind("log10", 0) == 0);
    return 0;
}
