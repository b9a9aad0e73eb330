// The software extended format against the x87 unit, bit for bit: random operands of
// every class through each operation of both, results and stopping flags compared; then
// chains of checked operations, which must stop at the same operation with the same kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "extended/soft.h"
#include "tests/extended/patterns.h"
#include "tests/extended/support.h"
#include "tests/extended/x87_reference.h"

namespace aki::extended {
namespace {

using extended::Bits;
using soft::Extended;
using soft::fromBits;
using soft::toBits;
using testing::Outcome;
using testing::PatternSource;
using testing::softOutcome;
using Shape = PatternSource::Shape;

constexpr int kCasesPerOperation = 300000;
constexpr int kReportedMismatches = 8;

// Counts the cases where the back ends differ and keeps the first few as text.
class Mismatches {
public:
    // describe gives the text of a mismatch; it runs only for the first few.
    template <typename Describe>
    void check(bool same, Describe describe) {
        if (same) return;
        if (count_ < kReportedMismatches) report_ += describe() + "\n";
        ++count_;
    }
    int count() const { return count_; }
    const std::string& report() const { return report_; }

private:
    int count_ = 0;
    std::string report_;
};

// Runs the operand tuples that generate draws from a seeded source through both back
// ends and expects the same outcome from each.
template <typename Generate, typename X87, typename Soft>
void expectSameOutcomes(const char* name, std::uint64_t seed, Generate generate, X87 x87, Soft soft) {
    x87reference::useControlWord();
    PatternSource source(seed);
    Mismatches mismatches;
    for (int i = 0; i < kCasesPerOperation; ++i) {
        const auto operands = generate(source);
        const auto expected = std::apply(x87, operands);
        const auto got = std::apply(soft, operands);
        mismatches.check(got == expected, [&] {
            return std::apply([&](auto... patterns) { return testing::describe(name, expected, got, patterns...); },
                              operands);
        });
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.report();
}

struct BinaryOperation {
    const char* name;
    Outcome<Bits> (*soft)(Bits, Bits);
    Outcome<Bits> (*x87)(Bits, Bits);
    Shape shape;
    const char* testName;  // the name in the test's name: letters only

    // What a failure shows of the parameter.
    friend void PrintTo(const BinaryOperation& operation, std::ostream* out) { *out << operation.testName; }
};

std::string operationName(const ::testing::TestParamInfo<BinaryOperation>& info) {
    return info.param.testName;
}

class SoftVersusX87 : public ::testing::TestWithParam<BinaryOperation> {};

TEST_P(SoftVersusX87, GivesTheX87ResultAndFlags) {
    const BinaryOperation& operation = GetParam();
    expectSameOutcomes(
        operation.name, 0x5EED0000u + static_cast<unsigned>(operation.shape),
        [&](PatternSource& source) {
            const Bits a = source.any();
            return std::tuple{a, source.partner(a, operation.shape)};
        },
        operation.x87, operation.soft);
}

INSTANTIATE_TEST_SUITE_P(Operations, SoftVersusX87,
                         ::testing::Values(BinaryOperation{"+", softOutcome<soft::UncheckedOps::add, Bits, Bits>,
                                                           x87reference::add, Shape::Sum, "Add"},
                                           BinaryOperation{"-", softOutcome<soft::UncheckedOps::sub, Bits, Bits>,
                                                           x87reference::sub, Shape::Sum, "Sub"},
                                           BinaryOperation{"*", softOutcome<soft::UncheckedOps::mul, Bits, Bits>,
                                                           x87reference::mul, Shape::Product, "Mul"},
                                           BinaryOperation{"/", softOutcome<soft::UncheckedOps::div, Bits, Bits>,
                                                           x87reference::div, Shape::Quotient, "Div"},
                                           BinaryOperation{"scale", softOutcome<soft::scaleByTwoTo, Bits, Bits>,
                                                           x87reference::scaleByTwoTo, Shape::Sum, "ScaleByTwoTo"}),
                         operationName);

// The rounding to double at an assignment (fst m64).
TEST(SoftVersusX87Single, ToDouble) {
    expectSameOutcomes(
        "toDouble", 0x5EED1001,
        [](PatternSource& source) {
            return std::tuple{source.below(2) == 0 ? source.any() : source.nearDoubleLimits()};
        },
        x87reference::toDouble, softOutcome<soft::UncheckedOps::toDouble, Bits>);
}

// The load of a double (fld m64), through the implicit constructor.
TEST(SoftVersusX87Single, FromDouble) {
    expectSameOutcomes(
        "fromDouble", 0x5EED1002, [](PatternSource& source) { return std::tuple{source.anyDouble()}; },
        x87reference::fromDouble, softOutcome<testing::fromDouble, std::uint64_t>);
}

TEST(SoftVersusX87Single, NearestInteger) {
    expectSameOutcomes(
        "nearestInteger", 0x5EED1003,
        [](PatternSource& source) {
            // Half of them with 0 to 65 fraction bits, where the rounding happens.
            Bits a = source.any();
            if (source.below(2) == 0 && (a.signExponent & 0x7FFF) != 0x7FFF) {
                a.signExponent =
                    static_cast<std::uint16_t>((a.signExponent & 0x8000) | (0x3FFF - 2 + source.below(68)));
                a.significand |= std::uint64_t{1} << 63;
            }
            return std::tuple{a};
        },
        x87reference::nearestInteger, softOutcome<soft::nearestInteger, Bits>);
}

// Scaling by integers of the whole range, beside the operands of any class that the
// parameterized test gives it.
TEST(SoftVersusX87Single, ScaleByIntegralPowers) {
    expectSameOutcomes(
        "scale", 0x5EED1004,
        [](PatternSource& source) {
            return std::tuple{source.any(), source.scale()};
        },
        x87reference::scaleByTwoTo, softOutcome<soft::scaleByTwoTo, Bits, Bits>);
}

TEST(SoftVersusX87Single, Less) {
    expectSameOutcomes(
        "less", 0x5EED1005,
        [](PatternSource& source) {
            const Bits a = source.any();
            return std::tuple{a, source.partner(a, Shape::Sum)};
        },
        x87reference::less, [](Bits a, Bits b) { return soft::less(fromBits(a), fromBits(b)); });
}

TEST(SoftVersusX87Single, IsNaN) {
    expectSameOutcomes(
        "isNaN", 0x5EED1006, [](PatternSource& source) { return std::tuple{source.any()}; }, x87reference::isNaN,
        [](Bits a) { return soft::isNaN(fromBits(a)); });
}

// Chains of checked operations on a few registers, as the equations run them: both back
// ends must stop at the same step with the same kind, or finish with the same values.
// The same chain run unchecked must fail its single test exactly then.
enum class Step { Add, Sub, Mul, Div, Assign };

struct ChainStep {
    Step step;
    int left;
    int right;
    int target;
};

constexpr int kRegisters = 4;
constexpr int kChainSteps = 12;
constexpr int kChains = 30000;

Outcome<Bits> referenceStep(const ChainStep& step, const Bits* registers) {
    const Bits a = registers[step.left];
    const Bits b = registers[step.right];
    switch (step.step) {
        case Step::Add:
            return x87reference::add(a, b);
        case Step::Sub:
            return x87reference::sub(a, b);
        case Step::Mul:
            return x87reference::mul(a, b);
        case Step::Div:
            return x87reference::div(a, b);
        case Step::Assign:
            break;
    }
    // A value rounded to double, then loaded again.
    const Outcome<std::uint64_t> rounded = x87reference::toDouble(a);
    return {x87reference::fromDouble(rounded.result).result, rounded.flags};
}

template <typename Ops>
Extended softStep(const ChainStep& step, const Extended* registers) {
    const Extended a = registers[step.left];
    const Extended b = registers[step.right];
    switch (step.step) {
        case Step::Add:
            return Ops::add(a, b);
        case Step::Sub:
            return Ops::sub(a, b);
        case Step::Mul:
            return Ops::mul(a, b);
        case Step::Div:
            return Ops::div(a, b);
        case Step::Assign:
            break;
    }
    return Ops::toDouble(a);
}

TEST(SoftVersusX87Chains, StopAtTheSameOperationWithTheSameKind) {
    x87reference::useControlWord();
    PatternSource source(0x5EED2001);
    Mismatches mismatches;
    int stopped = 0;
    for (int chain = 0; chain < kChains; ++chain) {
        Bits start[kRegisters];
        for (Bits& value : start) value = source.finite();
        ChainStep steps[kChainSteps];
        for (ChainStep& step : steps) {
            step = {static_cast<Step>(source.below(5)), static_cast<int>(source.below(kRegisters)),
                    static_cast<int>(source.below(kRegisters)), static_cast<int>(source.below(kRegisters))};
        }

        Bits x87[kRegisters];
        std::copy(start, start + kRegisters, x87);
        int x87Stop = kChainSteps;
        unsigned x87Kind = 0;
        for (int i = 0; i < kChainSteps; ++i) {
            const Outcome<Bits> outcome = referenceStep(steps[i], x87);
            if (outcome.flags != 0) {
                x87Stop = i;
                x87Kind = testing::stopKind(outcome.flags);
                break;
            }
            x87[steps[i].target] = outcome.result;
        }
        stopped += x87Stop < kChainSteps;

        Extended unchecked[kRegisters];
        for (int r = 0; r < kRegisters; ++r) unchecked[r] = fromBits(start[r]);
        soft::clearFlags();
        for (const ChainStep& step : steps) unchecked[step.target] = softStep<soft::UncheckedOps>(step, unchecked);
        const bool failed = soft::chainFailed();
        mismatches.check(failed == (x87Stop < kChainSteps) && soft::raisedFlags() == 0,
                         [&] { return "chain " + std::to_string(chain) + ": the unchecked run's single test"; });

        Extended checked[kRegisters];
        for (int r = 0; r < kRegisters; ++r) checked[r] = fromBits(start[r]);
        int softStop = kChainSteps;
        unsigned softKind = 0;
        try {
            for (softStop = 0; softStop < kChainSteps; ++softStop) {
                checked[steps[softStop].target] = softStep<soft::CheckedOps>(steps[softStop], checked);
            }
        } catch (const testing::Stopped& stop) {
            softKind = testing::stopKind(stop.flags);
        }
        soft::clearFlags();
        bool sameValues = true;
        for (int r = 0; r < kRegisters; ++r) sameValues = sameValues && toBits(checked[r]) == x87[r];
        mismatches.check(softStop == x87Stop && softKind == x87Kind && sameValues, [&] {
            return "chain " + std::to_string(chain) + ": x87 stops at " + std::to_string(x87Stop) + " kind " +
                   std::to_string(x87Kind) + ", soft at " + std::to_string(softStop) + " kind " +
                   std::to_string(softKind);
        });
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.report();
    // Both endings must have been seen for the comparison to mean anything.
    EXPECT_GT(stopped, kChains / 10);
    EXPECT_LT(stopped, kChains - kChains / 10);
}

}  // namespace
}  // namespace aki::extended
