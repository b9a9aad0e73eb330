// The correctly rounded transcendental steps beside the x87 instructions they replace,
// on the program's own arguments: y * log2(10) for y = t * 1.4285714626312256 and
// t * 0.4285714328289032 (t a double), 2^f - 1 for f = |z - round(z)| of those, and
// log10(2) * log2(d) for positive doubles d.
//
// Each step has two benchmarks: Throughput runs the calls on independent arguments (as the
// stations' powers are), Latency feeds a bit of each result into the next argument, so that
// the calls run one after another. PowerSteps runs both steps in turn, as power does. The
// values pass between the calls as 80-bit patterns in memory on both sides.
//
//   transcendental_bench [benchmark options]
//   transcendental_bench --differences [COUNT]
//
// The second form prints how often the correctly rounded results differ from fyl2x and
// f2xm1 on this processor, over COUNT arguments of each kind (default 10 million).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "extended/transcendental.h"

namespace {

using aki::extended::Bits;

constexpr std::size_t kArguments = 4096;  // a power of two
constexpr Bits kTen{0xA000000000000000, 0x4002};

long double toLongDouble(Bits bits) {
    long double value = 0;
    std::memcpy(&value, &bits.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &bits.signExponent, 2);
    return value;
}

Bits toBits(long double value) {
    Bits bits;
    std::memcpy(&bits.significand, &value, 8);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return bits;
}

Bits hardwareYLog2X(Bits y, Bits x) {
    long double result;
    asm volatile("fyl2x" : "=t"(result) : "0"(toLongDouble(x)), "u"(toLongDouble(y)) : "st(1)");
    return toBits(result);
}

Bits hardwareTwoToFMinusOne(Bits f) {
    long double result;
    asm volatile("f2xm1" : "=t"(result) : "0"(toLongDouble(f)));
    return toBits(result);
}

// The station terms' exponents, t * ExponentI1 or t * ExponentI2 rounded to extended, for
// t = (x1 - x) / B: uniform over +-300 (a deck's reach over its B), or with a magnitude
// from 2^-30 to 2^12, every binade alike.
Bits powerExponent(std::mt19937_64& random, std::size_t i, bool wide) {
    double t;
    if (wide) {
        t = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52, static_cast<int>(random() % 43) - 30);
        if ((random() & 1) != 0) t = -t;
    } else {
        t = std::uniform_real_distribution<double>(-300.0, 300.0)(random);
    }
    return toBits(static_cast<long double>(t) * (i % 2 == 0 ? 1.4285714626312256L : 0.4285714328289032L));
}

// f = |z - round(z)| for z = y * log2(10), the argument the power passes, as power makes it
// (frndint under rounding to nearest).
Bits powerFraction(Bits z) {
    const long double value = toLongDouble(z);
    long double nearest;
    asm volatile("frndint" : "=t"(nearest) : "0"(value));
    return toBits(std::fabs(value - nearest));
}

// A positive double, every exponent alike.
Bits positiveDouble(std::mt19937_64& random) {
    while (true) {
        const std::uint64_t pattern = random() >> 1;
        double d;
        std::memcpy(&d, &pattern, 8);
        if (d > 0 && std::isfinite(d)) return toBits(d);
    }
}

const std::vector<Bits>& powerExponents() {
    static const std::vector<Bits> values = [] {
        std::mt19937_64 random(11);
        std::vector<Bits> result;
        for (std::size_t i = 0; i < kArguments; ++i) result.push_back(powerExponent(random, i, false));
        return result;
    }();
    return values;
}

const std::vector<Bits>& powerFractions() {
    static const std::vector<Bits> values = [] {
        std::vector<Bits> result;
        for (const Bits y : powerExponents()) result.push_back(powerFraction(hardwareYLog2X(y, kTen)));
        return result;
    }();
    return values;
}

const std::vector<Bits>& logArguments() {
    static const std::vector<Bits> values = [] {
        std::mt19937_64 random(12);
        std::vector<Bits> result;
        while (result.size() < kArguments) result.push_back(positiveDouble(random));
        return result;
    }();
    return values;
}

template <typename Step>
void runThroughput(benchmark::State& state, const std::vector<Bits>& arguments, Step step) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step(arguments[i]));
        i = (i + 1) & (kArguments - 1);
    }
}

template <typename Step>
void runLatency(benchmark::State& state, const std::vector<Bits>& arguments, Step step) {
    std::size_t i = 0;
    std::uint64_t carried = 0;
    for (auto _ : state) {
        Bits argument = arguments[i];
        argument.significand ^= carried;
        carried = step(argument).significand & 1;
        i = (i + 1) & (kArguments - 1);
    }
    benchmark::DoNotOptimize(carried);
}

Bits softwareYLog2XTen(Bits y) {
    return aki::extended::yLog2XRounded(y, kTen);
}
Bits fyl2xTen(Bits y) {
    return hardwareYLog2X(y, kTen);
}
Bits softwareLog10(Bits x) {
    return aki::extended::yLog2XRounded(aki::extended::kLog10Of2, x);
}
Bits fyl2xLog10(Bits x) {
    return hardwareYLog2X(aki::extended::kLog10Of2, x);
}

// Both steps as power takes them: z = y * log2(10), then 2^f - 1 for f = |z - round(z)|.
Bits hardwarePowerSteps(Bits y) {
    return hardwareTwoToFMinusOne(powerFraction(fyl2xTen(y)));
}
Bits softwarePowerSteps(Bits y) {
    return aki::extended::twoToFMinusOneRounded(powerFraction(softwareYLog2XTen(y)));
}

void BM_Fyl2xTen_Throughput(benchmark::State& state) {
    runThroughput(state, powerExponents(), fyl2xTen);
}
void BM_YLog2XTen_Throughput(benchmark::State& state) {
    runThroughput(state, powerExponents(), softwareYLog2XTen);
}
void BM_Fyl2xTen_Latency(benchmark::State& state) {
    runLatency(state, powerExponents(), fyl2xTen);
}
void BM_YLog2XTen_Latency(benchmark::State& state) {
    runLatency(state, powerExponents(), softwareYLog2XTen);
}
void BM_F2xm1_Throughput(benchmark::State& state) {
    runThroughput(state, powerFractions(), hardwareTwoToFMinusOne);
}
void BM_TwoToFMinusOne_Throughput(benchmark::State& state) {
    runThroughput(state, powerFractions(), aki::extended::twoToFMinusOneRounded);
}
void BM_F2xm1_Latency(benchmark::State& state) {
    runLatency(state, powerFractions(), hardwareTwoToFMinusOne);
}
void BM_TwoToFMinusOne_Latency(benchmark::State& state) {
    runLatency(state, powerFractions(), aki::extended::twoToFMinusOneRounded);
}
void BM_Fyl2xLog10_Throughput(benchmark::State& state) {
    runThroughput(state, logArguments(), fyl2xLog10);
}
void BM_YLog2XLog10_Throughput(benchmark::State& state) {
    runThroughput(state, logArguments(), softwareLog10);
}

void BM_PowerStepsHardware_Throughput(benchmark::State& state) {
    runThroughput(state, powerExponents(), hardwarePowerSteps);
}
void BM_PowerStepsSoftware_Throughput(benchmark::State& state) {
    runThroughput(state, powerExponents(), softwarePowerSteps);
}
void BM_PowerStepsHardware_Latency(benchmark::State& state) {
    runLatency(state, powerExponents(), hardwarePowerSteps);
}
void BM_PowerStepsSoftware_Latency(benchmark::State& state) {
    runLatency(state, powerExponents(), softwarePowerSteps);
}

BENCHMARK(BM_Fyl2xTen_Throughput);
BENCHMARK(BM_YLog2XTen_Throughput);
BENCHMARK(BM_Fyl2xTen_Latency);
BENCHMARK(BM_YLog2XTen_Latency);
BENCHMARK(BM_F2xm1_Throughput);
BENCHMARK(BM_TwoToFMinusOne_Throughput);
BENCHMARK(BM_F2xm1_Latency);
BENCHMARK(BM_TwoToFMinusOne_Latency);
BENCHMARK(BM_Fyl2xLog10_Throughput);
BENCHMARK(BM_YLog2XLog10_Throughput);
BENCHMARK(BM_PowerStepsHardware_Throughput);
BENCHMARK(BM_PowerStepsSoftware_Throughput);
BENCHMARK(BM_PowerStepsHardware_Latency);
BENCHMARK(BM_PowerStepsSoftware_Latency);

// How often the hardware's result differs from the correctly rounded one, by kind.
void printDifferences(long count) {
    std::mt19937_64 random(13);
    long exponentNarrow = 0, exponentWide = 0, fraction = 0, logarithm = 0;
    for (long i = 0; i < count; ++i) {
        const Bits narrow = powerExponent(random, static_cast<std::size_t>(i), false);
        const Bits wide = powerExponent(random, static_cast<std::size_t>(i), true);
        const Bits z = aki::extended::yLog2XRounded(narrow, kTen);
        exponentNarrow += z == hardwareYLog2X(narrow, kTen) ? 0 : 1;
        exponentWide += softwareYLog2XTen(wide) == fyl2xTen(wide) ? 0 : 1;
        const Bits f = powerFraction(z);
        fraction += aki::extended::twoToFMinusOneRounded(f) == hardwareTwoToFMinusOne(f) ? 0 : 1;
        const Bits d = positiveDouble(random);
        logarithm += softwareLog10(d) == fyl2xLog10(d) ? 0 : 1;
    }
    auto line = [&](const char* what, long differing) {
        std::printf("%-62s %10ld of %ld (%.3f%%)\n", what, differing, count,
                    100.0 * static_cast<double>(differing) / count);
    };
    line("y * log2(10), y = t * ExponentI1 or I2, t in +-300:", exponentNarrow);
    line("y * log2(10), y = t * ExponentI1 or I2, |t| in 2^-30..2^12:", exponentWide);
    line("2^f - 1, f = |z - round(z)| of the first:", fraction);
    line("log10(2) * log2(d), d a positive double:", logarithm);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--differences") == 0) {
        printDifferences(argc >= 3 ? std::atol(argv[2]) : 10000000);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
