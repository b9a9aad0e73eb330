// Micro-benchmarks of the extended arithmetic: each operation of the software back end
// and, on x86-64, of today's x87 one, on operands of the calculation's range.
//
//   BM_<Op>/<backend>        independent operations, one per iteration (throughput)
//   BM_<Op>Chain/<backend>   each result the next operand (latency)
//   BM_ReachRow/<backend>    one report row's reach values: eleven operations and five
//                            roundings to double, unchecked, with the single test at
//                            the end, as the equations run them
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "extended/soft.h"

#if defined(__x86_64__)
#include "extended/x87.h"
#endif

namespace {

constexpr std::size_t kOperands = 1024;

// Doubles of the calculation's range: distances, slopes and elevations, of both signs
// for the terms of sums. The same seed gives the same operands to both back ends.
std::vector<double> operands(std::uint64_t seed, double low, double high, bool signs) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> magnitude(low, high);
    std::vector<double> values(kOperands);
    for (double& value : values) value = (signs && (random() & 1) != 0 ? -1 : 1) * magnitude(random);
    return values;
}

struct Soft {
    using Value = aki::extended::soft::Extended;
    using Unchecked = aki::extended::soft::UncheckedOps;
    using Checked = aki::extended::soft::CheckedOps;
    static bool chainFailed() { return aki::extended::soft::chainFailed(); }
};

#if defined(__x86_64__)
struct X87 {
    using Value = aki::extended::x87::Extended;
    using Unchecked = aki::extended::x87::UncheckedOps;
    using Checked = aki::extended::x87::CheckedOps;
    static bool chainFailed() { return aki::extended::x87::chainFailed(); }
};
#endif

template <typename Backend>
std::vector<typename Backend::Value> values(const std::vector<double>& doubles) {
    return {doubles.begin(), doubles.end()};
}

enum class Op { Add, Sub, Mul, Div };

template <typename Ops, typename Value>
Value apply(Op op, Value a, Value b) {
    switch (op) {
        case Op::Add:
            return Ops::add(a, b);
        case Op::Sub:
            return Ops::sub(a, b);
        case Op::Mul:
            return Ops::mul(a, b);
        case Op::Div:
            break;
    }
    return Ops::div(a, b);
}

template <typename Backend, Op op, bool Checked>
void BM_Operation(benchmark::State& state) {
    using Ops = std::conditional_t<Checked, typename Backend::Checked, typename Backend::Unchecked>;
    const auto left = values<Backend>(operands(1, 1e-3, 1e3, true));
    const auto right = values<Backend>(operands(2, 1e-3, 1e3, true));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(apply<Ops>(op, left[i], right[i]));
        i = (i + 1) % kOperands;
    }
}

// x = x op c: sums of small terms, products and quotients by factors near 1, so that
// the chain stays in the normal range for any number of iterations.
template <typename Backend, Op op>
void BM_Chain(benchmark::State& state) {
    using Ops = typename Backend::Unchecked;
    const bool nearOne = op == Op::Mul || op == Op::Div;
    const auto terms = values<Backend>(nearOne ? operands(3, 1 - 1e-9, 1 + 1e-9, false) : operands(3, 0, 1, true));
    typename Backend::Value x = 1.0;
    std::size_t i = 0;
    for (auto _ : state) {
        x = apply<Ops>(op, x, terms[i]);
        i = (i + 1) % kOperands;
    }
    benchmark::DoNotOptimize(x);
}

template <typename Backend>
void BM_ToDouble(benchmark::State& state) {
    const auto sources = values<Backend>(operands(4, 1e-3, 1e3, true));
    // Products, so that the values need rounding to double.
    std::vector<typename Backend::Value> products;
    for (std::size_t k = 0; k < kOperands; ++k) {
        products.push_back(Backend::Unchecked::mul(sources[k], sources[(k + 1) % kOperands]));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Backend::Checked::toDouble(products[i]));
        i = (i + 1) % kOperands;
    }
}

template <typename Backend>
void BM_FromDouble(benchmark::State& state) {
    const std::vector<double> doubles = operands(5, 1e-3, 1e3, true);
    std::size_t i = 0;
    for (auto _ : state) {
        typename Backend::Value value = doubles[i];
        benchmark::DoNotOptimize(value);
        i = (i + 1) % kOperands;
    }
}

// The reach values of one row: average slope, elevation change, bed elevation, printed
// distance and reach length, from the previous station's values.
template <typename Backend>
void BM_ReachRow(benchmark::State& state) {
    using Ops = typename Backend::Unchecked;
    const std::vector<double> distances = operands(6, 0, 50, false);
    const std::vector<double> slopes = operands(7, 1e-4, 1e-1, false);
    const double offset = 10.0;
    double bedElevation = 120.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t previous = (i + kOperands - 1) % kOperands;
        const double averageSlope = Ops::toDouble(Ops::div(Ops::add(slopes[previous], slopes[i]), 2.0));
        const auto change = Ops::mul(Ops::mul(Ops::sub(distances[i], distances[previous]), averageSlope), 1000.0);
        const double elevationChange = Ops::toDouble(change);
        bedElevation = Ops::toDouble(Ops::add(change, bedElevation));
        const double printedDistance = Ops::toDouble(Ops::add(distances[i], offset));
        const double reachLength = Ops::toDouble(Ops::mul(Ops::sub(distances[i], distances[previous]), 1000.0));
        benchmark::DoNotOptimize(Backend::chainFailed());
        benchmark::DoNotOptimize(averageSlope);
        benchmark::DoNotOptimize(elevationChange);
        benchmark::DoNotOptimize(printedDistance);
        benchmark::DoNotOptimize(reachLength);
        i = (i + 1) % kOperands;
        if (i == 0) bedElevation = 120.0;
    }
}

#define AKI_BENCH_BACKEND(Backend)                                                    \
    BENCHMARK(BM_Operation<Backend, Op::Add, false>)->Name("BM_Add/" #Backend);       \
    BENCHMARK(BM_Operation<Backend, Op::Sub, false>)->Name("BM_Sub/" #Backend);       \
    BENCHMARK(BM_Operation<Backend, Op::Mul, false>)->Name("BM_Mul/" #Backend);       \
    BENCHMARK(BM_Operation<Backend, Op::Div, false>)->Name("BM_Div/" #Backend);       \
    BENCHMARK(BM_Operation<Backend, Op::Add, true>)->Name("BM_CheckedAdd/" #Backend); \
    BENCHMARK(BM_Operation<Backend, Op::Div, true>)->Name("BM_CheckedDiv/" #Backend); \
    BENCHMARK(BM_Chain<Backend, Op::Add>)->Name("BM_AddChain/" #Backend);             \
    BENCHMARK(BM_Chain<Backend, Op::Mul>)->Name("BM_MulChain/" #Backend);             \
    BENCHMARK(BM_Chain<Backend, Op::Div>)->Name("BM_DivChain/" #Backend);             \
    BENCHMARK(BM_ToDouble<Backend>)->Name("BM_ToDouble/" #Backend);                   \
    BENCHMARK(BM_FromDouble<Backend>)->Name("BM_FromDouble/" #Backend);               \
    BENCHMARK(BM_ReachRow<Backend>)->Name("BM_ReachRow/" #Backend);

AKI_BENCH_BACKEND(Soft)
#if defined(__x86_64__)
AKI_BENCH_BACKEND(X87)
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(__x86_64__)
    aki::extended::x87::setUpEnvironment();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
