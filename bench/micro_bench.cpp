// Micro-benchmarks of the pieces a station row goes through: the real input
// conversion, the decimal digits and the real output field, the format walk of one
// report row, the station record read planned and along the walk, and the slope
// terms of one station.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "aki/arithmetic_errors.h"
#include "aki/deck.h"
#include "aki/equations.h"
#include "aki/model.h"
#include "aki/report.h"
#include "decimal/read_number.h"
#include "decimal/write_number.h"
#include "extended/extended.h"
#include "os/os.h"
#include "recio/format.h"
#include "recio/planned_read.h"
#include "recio/read_side.h"
#include "recio/statements.h"
#include "recio/units.h"
#include "recio/walk.h"
#include "recio/write_side.h"

namespace {

using namespace aki;

// Field texts as the deck's collection keeps them (blanks and leading zeros gone).
constexpr std::string_view kRealTexts[] = {
    ".472",    "453.801", "4.7891", "19.685", "21.219", "1.641", "24.387", "5.323",
    "161.456", "20.157",  "125",    "1.25E2", "37.914", ".05",   "8.3",    "2500.",
};

void BM_ParseReal(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        RealResult result = parseReal(kRealTexts[i], 6);
        benchmark::DoNotOptimize(result);
        i = i + 1 == std::size(kRealTexts) ? 0 : i + 1;
    }
}
BENCHMARK(BM_ParseReal);

struct FieldCase {
    double value;
    std::int32_t width;
    std::int32_t decimals;
};

// The nine columns' kinds of value, as a benchmark deck's rows give them.
constexpr FieldCase kRowFields[] = {
    {20.157, 6, 3},  {0.0220702, 11, 7},  {0.0798432123, 11, 7}, {0.1019134, 11, 7}, {0.05095671234, 11, 7},
    {197.0, 9, 1},   {20.0821234, 10, 3}, {181.538123, 12, 3},   {0.0, 9, 1},        {2.675, 5, 2},
    {-12.25, 10, 3}, {123.4565, 12, 3},
};

void BM_DecimalDigits(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        DecimalDigits digits = decimalDigits(kRowFields[i].value);
        benchmark::DoNotOptimize(digits);
        i = i + 1 == std::size(kRowFields) ? 0 : i + 1;
    }
}
BENCHMARK(BM_DecimalDigits);

void BM_FormatRealField(benchmark::State& state) {
    FieldText field;
    std::size_t i = 0;
    for (auto _ : state) {
        const FieldCase& c = kRowFields[i];
        formatRealField(c.value, c.width, c.decimals, field);
        benchmark::DoNotOptimize(field);
        benchmark::ClobberMemory();
        i = i + 1 == std::size(kRowFields) ? 0 : i + 1;
    }
}
BENCHMARK(BM_FormatRealField);

// Values of an F11.7 column (the slopes) for the two ways to the same field text.
constexpr double kSlopeColumn[] = {0.0220702, 0.0798432123, 0.1019134, 0.05095671234, 0.0215926, 0.080369,
                                   0.1019615, 0.1019375,    0.0213186, 0.0806775,     0.101996,  0.1019788};

void BM_ShortRealField(benchmark::State& state) {
    static char out[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeShortRealField(kSlopeColumn[i], 11, 7, 0, out));
        benchmark::ClobberMemory();
        i = i + 1 == std::size(kSlopeColumn) ? 0 : i + 1;
    }
}
BENCHMARK(BM_ShortRealField);

void BM_FixedRealField(benchmark::State& state) {
    static char out[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeFixedRealField<11, 7>(kSlopeColumn[i], 0, out));
        benchmark::ClobberMemory();
        i = i + 1 == std::size(kSlopeColumn) ? 0 : i + 1;
    }
}
BENCHMARK(BM_FixedRealField);

StationTable& sampleStations() {
    static StationTable stations = [] {
        StationTable table;
        for (std::int32_t k = 1; k < StationCapacity; ++k) {
            Name& name = table.stationName[k];
            name.fill(' ');
            name[0] = 'C';
            name[1] = static_cast<char>('0' + k / 10);
            name[2] = static_cast<char>('0' + k % 10);
            table.distance[k] = 0.472 + 0.3 * k;
            table.printedDistance[k] = 20.157 + 0.3 * k;
            table.i1[k] = 0.0220702 - 0.0001 * k;
            table.i2[k] = 0.0798432 + 0.0001 * k;
            table.slope[k] = table.i1[k] + table.i2[k];
            table.averageSlope[k] = 0.1019375 + 0.00001 * k;
            table.reachLength[k] = 197.0 + k;
            table.elevationChange[k] = 20.082 + 0.01 * k;
            table.bedElevation[k] = 161.456 + 20.0 * k;
        }
        return table;
    }();
    return stations;
}

// The station row statement's walk and conversions on a buffer that never fills, so no
// system call is timed: each row starts again at the front of the buffer.
void BM_StationRowWalk(benchmark::State& state) {
    const StationTable& stations = sampleStations();
    static unsigned char buffer[FileBufferSize];
    Connection connection;
    connection.state.buffer = buffer;
    connection.attributes.bufferSize = FileBufferSize;
    connection.state.writing = true;  // no cut
    std::int32_t k = 1;
    for (auto _ : state) {
        connection.state.bufferIndex = 0;
        const IoItem list[] = {
            IoItem::character(const_cast<char*>(stations.stationName[k].data()), NameLength),
            IoItem::real(stations.printedDistance[k]),
            IoItem::real(stations.i1[k]),
            IoItem::real(stations.i2[k]),
            IoItem::real(stations.slope[k]),
            IoItem::real(stations.averageSlope[k]),
            IoItem::real(stations.reachLength[k]),
            IoItem::real(stations.elevationChange[k]),
            IoItem::real(stations.bedElevation[k]),
        };
        WriteSide side(connection);
        transferList(StatementKind::Write, kStationRow, list, side);
        benchmark::ClobberMemory();
        k = k == 99 ? 1 : k + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
BENCHMARK(BM_StationRowWalk);

// The whole station row statement on the report unit, here connected to /dev/null:
// unit selection, the planned statement with its conversions, and the 1024-byte block
// writes.
void BM_WriteStationRow(benchmark::State& state) {
    const StationTable& stations = sampleStations();
    initializeUnits();
    OpenOptions options;
    options.status = OpenStatus::Old;
    openUnit(ReportUnit, "/dev/null", options);
    const ReportWriter report;
    std::int32_t k = 1;
    for (auto _ : state) {
        report.writeStationRow(stations, k);
        k = k == 99 ? 1 : k + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
BENCHMARK(BM_WriteStationRow);

// A block of the benchmark deck's station records, read over and over from a buffer
// that is never loaded, so no system call is timed: the planned statement body, and
// the walk's.
struct StationBlock {
    static constexpr int kRecords = 48;  // 21 bytes each: the block is 1008 bytes
    unsigned char buffer[FileBufferSize];
    Connection connection;
    StationBlock() {
        for (int i = 0; i < kRecords; ++i) {
            const int k = 1 + i;
            char record[22];
            std::snprintf(record, sizeof record, "C0001-%02d  %10.3f\n", k, 0.472 + 0.31 * k);
            std::memcpy(buffer + 21 * i, record, 21);
        }
        connection.state.buffer = buffer;
        connection.attributes.bufferSize = FileBufferSize;
        connection.state.lastIndex = 21 * kRecords - 1;
    }
    void rewindAtEnd() {
        if (connection.state.bufferIndex > connection.state.lastIndex) connection.state.bufferIndex = 0;
    }
};

template <typename Read>
void readStations(benchmark::State& state, Read read) {
    StationBlock block;
    StationTable& stations = sampleStations();
    std::int32_t k = 1;
    for (auto _ : state) {
        block.rewindAtEnd();
        const std::array list{IoItem::character(stations.stationName[k].data(), NameLength),
                              IoItem::real(stations.distance[k])};
        read(block.connection, list);
        benchmark::ClobberMemory();
        k = k == 99 ? 1 : k + 1;
    }
}

void BM_ReadStationPlanned(benchmark::State& state) {
    readStations(state, [](Connection& connection, const auto& list) {
        constexpr auto& kPlan = readPlan<kStationRecord, IoType::Character, IoType::Real64>;
        benchmark::DoNotOptimize(read_plan_detail::readFromPlan<kPlan>(connection, list.data()));
    });
}
BENCHMARK(BM_ReadStationPlanned);

void BM_ReadStationWalked(benchmark::State& state) {
    readStations(state, [](Connection& connection, const auto& list) {
        ReadSide side(connection);
        transferList(StatementKind::Read, kStationRecord, list, side);
    });
}
BENCHMARK(BM_ReadStationWalked);

void BM_ComputeStationTerms(benchmark::State& state) {
    CaseInput input;
    input.ioReciprocal = 453.801;
    input.ho = 4.7891;
    input.x1 = 21.219;
    input.x2 = 1.641;
    input.d1 = 24.387;
    input.d2 = 5.323;
    double io = 0;
    double b = 0;
    computeCaseValues(input, io, b);
    StationTable& stations = sampleStations();
    std::int32_t k = 1;
    for (auto _ : state) {
        computeStationTerms(k, input, io, b, stations);
        benchmark::ClobberMemory();
        k = k == 99 ? 1 : k + 1;
    }
}
BENCHMARK(BM_ComputeStationTerms);

}  // namespace

int main(int argc, char** argv) {
    // The equations run in the program's arithmetic environment.
    aki::setUpArithmetic();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
