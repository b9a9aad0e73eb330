// The hardest cases of y * c rounded to the extended format, for a constant c and every
// 64-bit significand of y, found exactly rather than by sampling.
//
// With y's significand Y (an integer below 2^64) the exact product is Y * c * 2^E, and at
// a result whose unit in the last place is 2^s in units of Y * c, the distance to the
// nearest rounding midpoint, in ulps, is the distance of Y * c / 2^s to the nearest odd
// multiple of 1/2. With c / 2^s replaced by A / 2^K (K = 320 bits, error below 2^-320)
// that is (A * Y - 2^(K-1)) mod 2^K, or (2^(K-1) - A * Y) mod 2^K, over 2^K, and the least
// of a * x + b mod m over an interval of x is found by a binary search on the value with
// a count of the x below it, the count being a difference of two floor sums (Euclid's
// algorithm on a, m). Everything is exact integer arithmetic.
//
//   lattice_hard_cases CONSTANT [CASES_PER_SHIFT]
//
// CONSTANT: log2_10, log2_20 or ln2. The tool prints the closest cases of the arguments
// that exist, range by range (normal y, denormal y, denormal results), then the least
// distance over a superset: every shift with every Y in [1, 2^64), the bound for a proof. `lattice_hard_cases
// --self-check` compares the search with a plain loop on small moduli.
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFractionBits = 320;

// Sum of floor((a * i + b) / m) for i in [0, n), a, b >= 0, m > 0.
mpz_class floorSum(mpz_class n, mpz_class m, mpz_class a, mpz_class b) {
    mpz_class sum = 0;
    while (true) {
        if (a >= m) {
            sum += n * (n - 1) / 2 * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += n * (b / m);
            b %= m;
        }
        const mpz_class yMax = a * n + b;
        if (yMax < m) break;
        n = yMax / m;
        b = yMax % m;
        std::swap(m, a);
    }
    return sum;
}

// How many x in [0, n) have (a * x + b) mod m <= v, for 0 <= v < m and 0 <= a, b < m.
mpz_class countAtMost(const mpz_class& n, const mpz_class& m, const mpz_class& a, const mpz_class& b,
                      const mpz_class& v) {
    return n + floorSum(n, m, a, b) - floorSum(n, m, a, b + m - v - 1);
}

// The least v with at least `rank` values (a * x + b) mod m <= v over x in [0, n).
mpz_class rankedValue(const mpz_class& n, const mpz_class& m, const mpz_class& a, const mpz_class& b, long rank) {
    mpz_class low = 0, high = m - 1;
    while (low < high) {
        const mpz_class middle = (low + high) / 2;
        if (countAtMost(n, m, a, b, middle) >= rank) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// The first x in [0, n) with (a * x + b) mod m <= v; there must be one.
mpz_class firstAtMost(const mpz_class& n, const mpz_class& m, const mpz_class& a, const mpz_class& b,
                      const mpz_class& v) {
    mpz_class low = 1, high = n;  // the least prefix length holding one
    while (low < high) {
        const mpz_class middle = (low + high) / 2;
        if (countAtMost(middle, m, a, b, v) >= 1) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low - 1;
}

struct Case {
    mpz_class significand;  // Y
    mpz_class distance;     // in units of 2^-K ulp
    bool above;             // the exact product lies above the midpoint
};

// The `count` cases of Y in [first, last) nearest to a midpoint, at the shift whose
// scaled constant is alpha (c / 2^s, times 2^K, reduced mod 2^K).
std::vector<Case> closestCases(const mpz_class& alpha, const mpz_class& first, const mpz_class& last, long count) {
    const mpz_class m = mpz_class(1) << kFractionBits;
    const mpz_class half = m / 2;
    const mpz_class n = last - first;
    std::vector<Case> found;
    for (int side = 0; side < 2; ++side) {
        // Above: (alpha * Y - half) mod m; below: (half - alpha * Y) mod m.
        mpz_class a = side == 0 ? alpha : mpz_class((m - alpha) % m);
        mpz_class b = side == 0 ? mpz_class(alpha * first - half) : mpz_class(half - alpha * first);
        b %= m;
        if (b < 0) b += m;
        const mpz_class limit = rankedValue(n, m, a, b, count);
        mpz_class start = 0;
        while (start < n) {
            const mpz_class rest = n - start;
            const mpz_class shiftedB = (b + a * start) % m;
            if (countAtMost(rest, m, a, shiftedB, limit) == 0) break;
            const mpz_class x = start + firstAtMost(rest, m, a, shiftedB, limit);
            const mpz_class value = (a * x + b) % m;
            found.push_back({first + x, value, side == 0});
            start = x + 1;
        }
    }
    std::sort(found.begin(), found.end(), [](const Case& l, const Case& r) { return l.distance < r.distance; });
    if (found.size() > static_cast<std::size_t>(count)) found.resize(count);
    return found;
}

// c * 2^(K - s) mod 2^K, rounded to an integer, and floor(2^exponent / c) + 1 style bounds.
struct Constant {
    std::string name;
    mpfr_t value;  // at K + 200 bits
};

mpz_class scaledMod(const mpfr_t c, long shift) {
    mpfr_t scaled;
    mpfr_init2(scaled, kFractionBits + 300);
    mpfr_mul_2si(scaled, c, kFractionBits - shift, MPFR_RNDN);
    mpz_class integer;
    mpfr_get_z(integer.get_mpz_t(), scaled, MPFR_RNDN);
    mpfr_clear(scaled);
    const mpz_class m = mpz_class(1) << kFractionBits;
    integer %= m;
    if (integer < 0) integer += m;
    return integer;
}

// The least Y with Y * c >= 2^exponent.
mpz_class leastSignificandReaching(const mpfr_t c, long exponent) {
    mpfr_t quotient;
    mpfr_init2(quotient, kFractionBits + 300);
    mpfr_ui_div(quotient, 1, c, MPFR_RNDN);
    mpfr_mul_2si(quotient, quotient, exponent, MPFR_RNDN);
    mpz_class integer;
    mpfr_get_z(integer.get_mpz_t(), quotient, MPFR_RNDU);
    mpfr_clear(quotient);
    return integer;
}

double log2Of(const mpz_class& distance) {
    if (distance == 0) return -1e9;
    return std::log2(distance.get_d()) - kFractionBits;
}

void printCase(long shift, const Case& c, const char* range) {
    std::printf("  s=%3ld %s Y=0x%016lx  distance 2^%.3f ulp (%s)\n", shift, range, c.significand.get_ui(),
                log2Of(c.distance), c.above ? "above" : "below");
}

int selfCheck() {
    std::mt19937_64 random(1);
    for (int trial = 0; trial < 2000; ++trial) {
        const unsigned long m = 1 + random() % 5000;
        const unsigned long a = random() % m, b = random() % m, n = 1 + random() % 3000;
        unsigned long least = m, leastX = 0;
        for (unsigned long x = 0; x < n; ++x) {
            const unsigned long value = (a * x + b) % m;
            if (value < least) least = value, leastX = x;
        }
        const mpz_class found = rankedValue(n, m, a, b, 1);
        const mpz_class where = firstAtMost(n, m, a, b, found);
        if (found != least || where != leastX) {
            std::printf("self-check failed: m=%lu a=%lu b=%lu n=%lu: %lu at %lu, found %s at %s\n", m, a, b, n, least,
                        leastX, found.get_str().c_str(), where.get_str().c_str());
            return 1;
        }
    }
    std::printf("self-check passed\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--self-check") == 0) return selfCheck();
    if (argc < 2) {
        std::fprintf(stderr, "usage: lattice_hard_cases log2_10|log2_20|ln2 [CASES_PER_SHIFT]\n");
        return 2;
    }
    const std::string name = argv[1];
    const long perShift = argc >= 3 ? std::atol(argv[2]) : 3;
    mpfr_t c;
    mpfr_init2(c, kFractionBits + 300);
    if (name == "log2_10" || name == "log2_20") {
        mpfr_set_ui(c, name == "log2_10" ? 10 : 20, MPFR_RNDN);
        mpfr_log2(c, c, MPFR_RNDN);
    } else if (name == "ln2") {
        mpfr_const_log2(c, MPFR_RNDN);
    } else {
        std::fprintf(stderr, "lattice_hard_cases: unknown constant %s\n", name.c_str());
        return 2;
    }
    // c in [2^binade, 2^(binade+1)). The actual arguments, by the shift their results
    // round at: a normal y (field 2 and up) with Y * c below 2^(64 + binade) at binade,
    // above it at binade + 1; for c < 1, y of field 1 with Y * c < 2^63 (a denormal result)
    // at 0; a denormal y (raw significand Y < 2^63, unit 2^-16445) at the shift of Y * c
    // over 2^63, but at least 0.
    const long binade = mpfr_get_exp(c) - 1;
    const mpz_class lowest = mpz_class(1) << 63, beyond = mpz_class(1) << 64;
    struct Range {
        long shift;
        mpz_class first, last;
        const char* what;
    };
    std::vector<Range> ranges;
    const mpz_class split = leastSignificandReaching(c, 64 + binade);
    ranges.push_back({binade, lowest, split, "normal y, field 2 up"});
    ranges.push_back({binade + 1, split, beyond, "normal y"});
    if (binade < 0) ranges.push_back({0, lowest, leastSignificandReaching(c, 63), "y of field 1, denormal result"});
    for (long shift = 0;; ++shift) {
        const mpz_class first = shift == 0 ? mpz_class(1) : leastSignificandReaching(c, 63 + shift);
        const mpz_class last = std::min(leastSignificandReaching(c, 64 + shift), lowest);
        if (first >= lowest) break;
        if (first < last) ranges.push_back({shift, first, last, "denormal y (raw significand)"});
    }
    std::printf("constant %s, binade %ld\n", name.c_str(), binade);
    for (const Range& range : ranges) {
        std::printf("actual arguments: s=%ld, Y in [0x%s, 0x%s), %s\n", range.shift, range.first.get_str(16).c_str(),
                    range.last.get_str(16).c_str(), range.what);
        for (const Case& found : closestCases(scaledMod(c, range.shift), range.first, range.last, perShift)) {
            printCase(range.shift, found, "actual");
        }
    }

    // The bound: every shift any finite y can meet, over every significand.
    double overall = 0;
    long overallShift = 0;
    mpz_class overallY;
    for (long shift = std::min(binade, 0L); shift <= 65 + binade; ++shift) {
        const std::vector<Case> cases = closestCases(scaledMod(c, shift), 1, beyond, 1);
        if (cases.empty()) continue;
        const double d = log2Of(cases.front().distance);
        if (overallY == 0 || d < overall) overall = d, overallShift = shift, overallY = cases.front().significand;
    }
    std::printf("least distance over every shift and every Y in [1, 2^64): 2^%.3f ulp (s=%ld, Y=0x%016lx)\n", overall,
                overallShift, overallY.get_ui());
    mpfr_clear(c);
    return 0;
}
