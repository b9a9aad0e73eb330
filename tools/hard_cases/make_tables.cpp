// Writes extended/transcendental_tables.h: every constant of the transcendental steps,
// computed with MPFR at 1200 bits and rounded as each comment there says.
//
//   make_tables > extended/transcendental_tables.h
//
// The MPFR test of the transcendental steps recomputes every entry, so a table edited by
// hand or left stale fails there.
#include <gmpxx.h>
#include <mpfr.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/mpfr/transcendental_reference.h"

namespace {

constexpr mpfr_prec_t kWorkingPrecision = 1200;

// A real at the working precision.
class Real : public aki::extended::testing::Real {
public:
    Real() : aki::extended::testing::Real(kWorkingPrecision) {}
};

// value * 2^scale as an integer, rounded as asked.
mpz_class scaled(mpfr_srcptr value, long scale, mpfr_rnd_t rounding) {
    Real product;
    mpfr_mul_2si(product, value, scale, MPFR_RNDN);  // exact
    mpz_class integer;
    mpfr_get_z(integer.get_mpz_t(), product, rounding);
    return integer;
}

std::string hex64(const mpz_class& word) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016lX", mpz_class(word).get_ui());
    return text;
}

// The low 64 bits of a two's complement integer, then the next 64.
mpz_class wordOf(const mpz_class& value, int index) {
    mpz_class modulus = mpz_class(1) << 128;
    mpz_class twos = value % modulus;
    if (twos < 0) twos += modulus;
    return (twos >> (64 * index)) & ((mpz_class(1) << 64) - 1);
}

void printFixed128(const mpz_class& value) {
    std::printf("{%s, %s}", hex64(wordOf(value, 1)).c_str(), hex64(wordOf(value, 0)).c_str());
}

void printTable128(const char* comment, const char* name, const std::vector<mpz_class>& entries) {
    std::printf("\n%s\ninline constexpr Fixed128 %s[%zu] = {\n", comment, name, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::printf("    ");
        printFixed128(entries[i]);
        std::printf(",\n");
    }
    std::printf("};\n");
}

// A constant in limbs, least significant first: floor(value * 2^scale).
void printLimbs(const char* comment, const char* name, mpfr_srcptr value, long scale, int limbs) {
    const mpz_class integer = scaled(value, scale, MPFR_RNDZ);
    std::printf("\n%s\ninline constexpr std::uint64_t %s[%d] = {\n", comment, name, limbs);
    for (int i = 0; i < limbs; ++i) {
        const mpz_class word = (integer >> (64 * i)) & ((mpz_class(1) << 64) - 1);
        std::printf("%s%s,%s", i % 4 == 0 ? "    " : " ", hex64(word).c_str(),
                    i % 4 == 3 || i == limbs - 1 ? "\n" : "");
    }
    std::printf("};\n");
}

// The 12-bit reciprocal R of the log table's entry: r = R / 2^11 is near 1 / m over the
// entry's interval of m. Entries 0 and 127 hold 1 (m within 2^-8 of 1, no reduction);
// entries 1 to 63 cover m in [1 + i/128, 1 + (i+1)/128); 64 to 126 cover m / 2 for the
// same intervals of m in [1.5, 2); entry 128 covers [1 + 1/256, 1 + 1/128).
long reciprocalOf(int entry) {
    if (entry == 0 || entry == 127) return 2048;
    // The centre of the interval, as a fraction of 512.
    const long centre = entry == 128 ? 512 + 3 : 512 + 4 * entry + 2;
    const long scale = entry >= 64 && entry < 128 ? 4096 : 2048;
    return (scale * 512 + centre / 2) / centre;  // round(scale / (centre / 512))
}

}  // namespace

int main() {
    std::printf(
        "// Constants of the transcendental steps. Written by tools/hard_cases/make_tables.cpp\n"
        "// from MPFR; do not edit by hand (the MPFR test checks every entry).\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace aki::extended::detail {\n\n"
        "// A 128-bit fixed-point number: high word, then low word (two's complement where signed).\n"
        "struct Fixed128 {\n    std::uint64_t high;\n    std::uint64_t low;\n};\n");

    Real ten, log2Of10, ln2, value, one;
    mpfr_set_ui(ten, 10, MPFR_RNDN);
    mpfr_log2(log2Of10, ten, MPFR_RNDN);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_set_ui(one, 1, MPFR_RNDN);

    printLimbs("// log2(10) in [2, 4), truncated to 192 bits: floor(log2(10) * 2^190).", "kLog2Of10", log2Of10, 190, 3);

    // log10(2) rounded to nearest at 64 bits, as an extended pattern.
    {
        mpfr_t rounded;
        mpfr_init2(rounded, 64);
        mpfr_ui_div(value, 1, log2Of10, MPFR_RNDN);
        mpfr_set(rounded, value, MPFR_RNDN);
        const long exponent = mpfr_get_exp(rounded) - 1;  // rounded in [2^exponent, 2^(exponent+1))
        mpfr_t significand;
        mpfr_init2(significand, 64);
        mpfr_mul_2si(significand, rounded, 63 - exponent, MPFR_RNDN);
        mpz_class word;
        mpfr_get_z(word.get_mpz_t(), significand, MPFR_RNDN);
        std::printf(
            "\n// log10(2) rounded to nearest at 64 bits.\ninline constexpr std::uint64_t kLog10Of2Significand = "
            "%s;\ninline constexpr std::uint16_t kLog10Of2SignExponent = 0x%04lX;\n",
            hex64(word).c_str(), exponent + 16383);
        mpfr_clears(rounded, significand, (mpfr_ptr) nullptr);
    }

    // 2^(i/32) and 2^(j/1024) at 2^-127.
    {
        std::vector<mpz_class> coarse, fine;
        for (int i = -32; i < 32; ++i) {
            mpfr_set_si(value, i, MPFR_RNDN);
            mpfr_div_ui(value, value, 32, MPFR_RNDN);
            mpfr_exp2(value, value, MPFR_RNDN);
            coarse.push_back(scaled(value, 127, MPFR_RNDN));
        }
        for (int j = 0; j < 32; ++j) {
            mpfr_set_si(value, j, MPFR_RNDN);
            mpfr_div_ui(value, value, 1024, MPFR_RNDN);
            mpfr_exp2(value, value, MPFR_RNDN);
            fine.push_back(scaled(value, 127, MPFR_RNDN));
        }
        printTable128("// 2^(i/32) for i = -32 to 31, rounded to nearest at 2^-127.", "kTwoToCoarse", coarse);
        printTable128("// 2^(j/1024) for j = 0 to 31, rounded to nearest at 2^-127.", "kTwoToFine", fine);
    }

    // (2^r - 1) / r = sum of c_k r^k = sum of d_k u^k for u = 2^10 r: d_k = c_k 2^-10k,
    // c_k = ln2^(k+1) / (k+1)!.
    {
        std::vector<mpz_class> high;
        Real coefficient;
        mpfr_set(coefficient, ln2, MPFR_RNDN);
        std::printf(
            "\n// d_k = 2^-10k ln2^(k+1) / (k+1)!, the coefficients of (2^r - 1) / r in u = 2^10 r,\n"
            "// rounded to nearest: d_5 to d_8 at 2^-126.\ninline constexpr std::uint64_t kExpm1Low[4] = {");
        for (int k = 0; k <= 8; ++k) {
            if (k < 5) {
                high.push_back(scaled(coefficient, 128 - 10 * k, MPFR_RNDN));
            } else {
                std::printf("%s%s", k == 5 ? "" : ", ", hex64(scaled(coefficient, 126 - 10 * k, MPFR_RNDN)).c_str());
            }
            mpfr_mul(coefficient, coefficient, ln2, MPFR_RNDN);
            mpfr_div_ui(coefficient, coefficient, k + 2, MPFR_RNDN);
        }
        std::printf("};\n");
        printTable128("// d_0 to d_4 at 2^-128.", "kExpm1High", high);
    }

    // log2(1 + t) / t = sum of (-1)^k t^k / ((k+1) ln2); magnitudes at 2^-126.
    {
        std::vector<mpz_class> terms;
        for (int k = 0; k < 16; ++k) {
            mpfr_mul_ui(value, ln2, k + 1, MPFR_RNDN);
            mpfr_ui_div(value, 1, value, MPFR_RNDN);
            terms.push_back(scaled(value, 126, MPFR_RNDN));
        }
        printTable128(
            "// 1 / ((k+1) ln2) for k = 0 to 15, the magnitudes of the coefficients of\n"
            "// log2(1 + t) / t, rounded to nearest at 2^-126.",
            "kLog2Series", terms);
    }

    // The log table: R (r = R / 2^11) and -log2(r) at 2^-126, signed.
    {
        std::vector<mpz_class> logs;
        std::printf(
            "\n// The reciprocals r = R / 2^11 of the log table's entries (see the reduction in\n"
            "// log2.cpp).\ninline constexpr std::uint16_t kLogReciprocal[129] = {\n");
        for (int entry = 0; entry <= 128; ++entry) {
            const long reciprocal = reciprocalOf(entry);
            std::printf("%s%ld,%s", entry % 12 == 0 ? "    " : " ", reciprocal,
                        entry % 12 == 11 || entry == 128 ? "\n" : "");
            mpfr_set_si(value, reciprocal, MPFR_RNDN);
            mpfr_div_2si(value, value, 11, MPFR_RNDN);
            mpfr_log2(value, value, MPFR_RNDN);
            mpfr_neg(value, value, MPFR_RNDN);
            logs.push_back(scaled(value, 126, MPFR_RNDN));
        }
        std::printf("};\n");
        printTable128("// -log2(r) for each entry, rounded to nearest at 2^-126, two's complement.",
                      "kLogMinusLog2Reciprocal", logs);
    }

    // Constants of the precise paths, to 17 limbs.
    printLimbs("// ln2 in (0.5, 1), truncated: floor(ln2 * 2^1088).", "kLn2", ln2, 1088, 17);
    mpfr_ui_div(value, 2, ln2, MPFR_RNDN);
    printLimbs("// 2 / ln2 in [2, 4), truncated: floor(2 / ln2 * 2^1086).", "kTwoOverLn2", value, 1086, 17);

    std::printf("\n}  // namespace aki::extended::detail\n");
    return 0;
}
