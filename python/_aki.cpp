// aki._aki: the program run inside the Python interpreter, and aki-deck's readers,
// writers and check, for the Python classes of aki/__init__.py. The run state is one
// per process, so every call that runs the program's code holds one lock, taken with
// the interpreter's lock let go: other Python threads go on while a run lasts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aki/in_process.h"
#include "aki/run.h"
#include "apps/aki-deck/deck_check.h"
#include "apps/aki-deck/deck_run.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"
#include "apps/aki-deck/json_deck.h"
#include "apps/aki-deck/text_bytes.h"
#include "decimal/write_number.h"

namespace py = pybind11;

namespace aki::python {
namespace {

std::mutex& runLock() {
    static std::mutex lock;
    return lock;
}

// Runs body with the interpreter's lock let go and the run lock held.
template <typename Body>
auto serialized(Body&& body) {
    const py::gil_scoped_release released;
    const std::lock_guard<std::mutex> held(runLock());
    return body();
}

// The station columns of the cases, in the order the Python side names them.
enum Column : int {
    Distance,
    PrintedDistance,
    I1,
    I2,
    Slope,
    AverageSlope,
    ReachLength,
    ElevationChange,
    BedElevation,
    ColumnCount
};

// The case values in the order the Python side names them.
enum CaseValue : int { IoReciprocal, Ho, DistanceOffset, X1, X2, D1, D2, FirstBedElevation, Io, B, CaseValueCount };

std::string_view padded(const Name& name) {
    return {name.data(), name.size()};
}

// Every case's values as its rows were printed from them, gathered while the run goes
// on (without the interpreter: nothing here touches a Python object).
class CaseCollector final : public CaseObserver {
public:
    void caseWritten(const Name& name, const CaseInput& input, double io, double b,
                     const StationTable& stations) override {
        if (cases.empty()) streamName = deck::withoutPadding(padded(name));
        cases.push_back({input.ioReciprocal, input.ho, input.distanceOffset, input.x1, input.x2, input.d1, input.d2,
                         input.firstBedElevation, io, b});
        integers.push_back({input.endFlag, input.stationCount});
        std::string names;
        const std::int32_t count = input.stationCount;
        for (std::int32_t k = 1; k <= count; ++k) {
            if (k > 1) names.push_back('\n');  // a record never holds one
            names += deck::withoutPadding(padded(stations.stationName[k]));
            columns[Distance].push_back(stations.distance[k]);
            columns[PrintedDistance].push_back(stations.printedDistance[k]);
            columns[I1].push_back(stations.i1[k]);
            columns[I2].push_back(stations.i2[k]);
            columns[Slope].push_back(stations.slope[k]);
            columns[AverageSlope].push_back(stations.averageSlope[k]);
            columns[ReachLength].push_back(stations.reachLength[k]);
            columns[ElevationChange].push_back(stations.elevationChange[k]);
            columns[BedElevation].push_back(stations.bedElevation[k]);
        }
        stationNames.push_back(std::move(names));
        offsets.push_back(static_cast<std::int64_t>(columns[Distance].size()));
    }

    std::string streamName;
    std::vector<std::array<double, CaseValueCount>> cases;
    std::vector<std::array<std::int32_t, 2>> integers;
    std::vector<std::string> stationNames;  // per case, joined by LF
    std::vector<std::int64_t> offsets{0};   // of each case's first station in the columns
    std::array<std::vector<double>, ColumnCount> columns;
};

// A NumPy array over the vector's own storage, which it keeps alive.
template <typename T>
py::array_t<T> arrayOf(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
    auto* kept = new std::vector<T>(std::move(values));
    const py::capsule owner(kept, [](void* held) { delete static_cast<std::vector<T>*>(held); });
    return py::array_t<T>(std::move(shape), kept->data(), owner);
}

template <typename T, std::size_t N>
py::array_t<T> tableOf(std::vector<std::array<T, N>>&& rows) {
    std::vector<T> flat;
    flat.reserve(rows.size() * N);
    for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    return arrayOf(std::move(flat), {static_cast<py::ssize_t>(rows.size()), static_cast<py::ssize_t>(N)});
}

py::bytes bytesOf(std::string_view bytes) {
    return {bytes.data(), bytes.size()};
}

// How names become text: the code page of encoding= (None: UTF-8, other bytes kept).
deck::NameText namesOf(const std::optional<std::string>& encoding) {
    if (!encoding) return {};
    const std::optional<codepages::CodePage> page = codepages::codePageNamed(*encoding);
    if (!page) {
        throw py::value_error("unknown encoding " + deck::quotedExcerpt(*encoding) +
                              "; the known ones: " + codepages::knownCodePageNames());
    }
    return deck::NameText(page);
}

// Text for Python from deck bytes: UTF-8 (or the names' code page) as it is, other bytes
// as U+EF80 to U+EFFF, as aki-deck's JSON has them.
py::str textOf(std::string_view bytes, const deck::NameText& names = {}) {
    const std::string text = names.text(bytes);
    return {text.data(), text.size()};
}

// The deck bytes of Python text, inverting textOf; what names the text for the error.
std::string bytesOfText(const std::string& text, const std::string& what, const deck::NameText& names = {}) {
    std::string problem;
    std::optional<std::string> bytes = names.bytes(text, problem);
    if (!bytes) throw deck::InputError(what + " " + deck::quotedExcerpt(text) + ": " + problem);
    return std::move(*bytes);
}

// The run: deck bytes, or a path read as AKI.DAT. Returns (status, report, screen,
// standard error, stream name, case values, case integers, offsets, station names,
// columns).
py::tuple run(const std::optional<py::bytes>& deckBytes, const std::optional<py::bytes>& deckPath,
              const std::optional<std::string>& encoding) {
    const deck::NameText names = namesOf(encoding);
    // A view of the caller's bytes object, which is held for the call and cannot change.
    const std::string_view bytes = deckBytes ? std::string_view(*deckBytes) : std::string_view();
    std::string path;
    if (deckPath) path = std::string(*deckPath);
    CaseCollector collector;
    InProcessResult result = serialized([&] {
        InProcessOptions options{.deckBytes = bytes, .caseObserver = &collector};
        if (deckPath) options.deckPath = path.c_str();
        return runInProcess(options);
    });
    const py::ssize_t stations = static_cast<py::ssize_t>(collector.columns[Distance].size());
    py::list columns;
    for (auto& column : collector.columns) columns.append(arrayOf(std::move(column), {stations}));
    py::list stationNames;
    for (const std::string& joined : collector.stationNames) stationNames.append(textOf(joined, names));
    const py::ssize_t caseCount = static_cast<py::ssize_t>(collector.cases.size());
    return py::make_tuple(result.status, bytesOf(result.report), bytesOf(result.standardOutput),
                          bytesOf(result.standardError), textOf(collector.streamName, names),
                          tableOf(std::move(collector.cases)), tableOf(std::move(collector.integers)),
                          arrayOf(std::move(collector.offsets), {caseCount + 1}), stationNames, columns);
}

// A deck's values as Python data: {"stream_name": str, "cases": [{"io_reciprocal": ...,
// "end_flag": int, "stations": [(name, distance), ...]}]}, and back.
py::dict pythonValues(const deck::DeckValues& values, const deck::NameText& names = {}) {
    py::list cases;
    for (const deck::CaseValues& oneCase : values.cases) {
        py::list stations;
        for (const deck::StationValues& station : oneCase.stations)
            stations.append(py::make_tuple(textOf(station.name, names), station.distance));
        py::dict values;
        values["io_reciprocal"] = oneCase.ioReciprocal;
        values["ho"] = oneCase.ho;
        values["distance_offset"] = oneCase.distanceOffset;
        values["x1"] = oneCase.x1;
        values["x2"] = oneCase.x2;
        values["d1"] = oneCase.d1;
        values["d2"] = oneCase.d2;
        values["first_bed_elevation"] = oneCase.firstBedElevation;
        values["end_flag"] = oneCase.endFlag;
        values["stations"] = stations;
        cases.append(values);
    }
    py::dict deck;
    deck["stream_name"] = textOf(values.streamName, names);
    deck["cases"] = cases;
    return deck;
}

deck::DeckValues deckValues(const py::dict& deck, const deck::NameText& names = {}) {
    deck::DeckValues values;
    values.streamName = bytesOfText(deck["stream_name"].cast<std::string>(), "the stream name", names);
    for (const py::handle item : deck["cases"]) {
        const py::dict oneCase = py::reinterpret_borrow<py::dict>(item);
        deck::CaseValues& into = values.cases.emplace_back();
        into.ioReciprocal = oneCase["io_reciprocal"].cast<double>();
        into.ho = oneCase["ho"].cast<double>();
        into.distanceOffset = oneCase["distance_offset"].cast<double>();
        into.x1 = oneCase["x1"].cast<double>();
        into.x2 = oneCase["x2"].cast<double>();
        into.d1 = oneCase["d1"].cast<double>();
        into.d2 = oneCase["d2"].cast<double>();
        into.firstBedElevation = oneCase["first_bed_elevation"].cast<double>();
        into.endFlag = oneCase["end_flag"].cast<std::int32_t>();
        for (const py::handle station : oneCase["stations"]) {
            const auto [name, distance] = station.cast<std::pair<std::string, double>>();
            const std::string what = "case " + std::to_string(values.cases.size()) + ", station " +
                                     std::to_string(into.stations.size() + 1) + ", the name";
            into.stations.push_back({bytesOfText(name, what, names), distance});
        }
    }
    return values;
}

// The values of a deck that reads to its end, or the message of the reading's stop:
// (status, standard error, values or None).
py::tuple readValues(const py::bytes& deckBytes, const std::optional<std::string>& encoding) {
    const deck::NameText names = namesOf(encoding);
    const std::string_view bytes(deckBytes);
    const auto [reading, values] = serialized([&] {
        deck::DeckReading reading = deck::readDeck(bytes);
        std::optional<deck::DeckValues> values;
        if (reading.ending.status == 0) values = deck::valuesOfReading(reading);
        return std::pair{std::move(reading), std::move(values)};
    });
    return py::make_tuple(reading.ending.status, bytesOf(reading.ending.standardError),
                          values ? py::object(pythonValues(*values, names)) : py::object(py::none()));
}

py::bytes deckText(const py::dict& deck, const std::optional<std::string>& encoding) {
    const deck::DeckValues values = deckValues(deck, namesOf(encoding));
    const std::string text = serialized([&] { return deck::deckText(values); });
    return bytesOf(text);
}

py::dict check(const py::bytes& deckBytes, const std::optional<std::string>& encoding) {
    const std::optional<codepages::CodePage> page = namesOf(encoding).page();
    const std::string_view bytes(deckBytes);
    const deck::CheckResult checked = serialized([&] { return deck::checkDeck(bytes, page); });
    py::list warnings;
    for (const deck::Warning& warning : checked.warnings) {
        py::dict shown;
        shown["line"] = warning.line;
        shown["first"] = warning.first;
        shown["last"] = warning.last;
        shown["kind"] = warning.kind;
        shown["message"] = textOf(warning.message);
        warnings.append(shown);
    }
    const deck::Outcome& outcome = checked.outcome;
    py::dict predicted;
    predicted["kind"] = std::string(deck::outcomeKindName(outcome.kind));
    predicted["status"] = outcome.status;
    predicted["message"] = textOf(outcome.message);
    predicted["line"] = outcome.line;
    predicted["first"] = outcome.first;
    predicted["last"] = outcome.last;
    predicted["field"] = std::string(outcome.field);
    predicted["record"] =
        outcome.line == 0 ? std::string() : deck::recordName(outcome.role, outcome.caseNumber, outcome.station);
    predicted["case"] = outcome.caseNumber;
    predicted["station"] = outcome.station;
    predicted["step"] =
        outcome.step ? py::object(py::str(std::string(deck::stepName(*outcome.step)))) : py::object(py::none());
    predicted["cases"] = outcome.cases;
    predicted["stations"] = outcome.stations;
    py::dict result;
    result["warnings"] = warnings;
    result["outcome"] = predicted;
    return result;
}

// Fw.d as the report writes it: ".0670674" for 0.0670674001 in F11.7 (right-justified
// to 11 characters), asterisks where the value does not fit.
py::str formatField(double value, int width, int decimals) {
    if (width < 1 || width > 128) throw py::value_error("width must be 1 to 128");
    if (decimals < 0 || decimals >= width) throw py::value_error("decimals must be 0 to width - 1");
    std::array<char, 128 + BytesStoredPastField> field{};
    const std::int32_t length = writeRealField(value, width, decimals, 0, field.data());
    return {field.data(), static_cast<std::size_t>(length)};
}

}  // namespace
}  // namespace aki::python

PYBIND11_MODULE(_aki, module) {
    using namespace aki;
    using namespace aki::python;
    module.doc() = "aki's program and aki-deck's deck code, run in this process; see the package aki.";
    py::register_exception<deck::InputError>(module, "InputError", PyExc_ValueError);
    module.def("run", &run, py::arg("deck_bytes"), py::arg("deck_path"), py::arg("encoding") = py::none());
    module.def("read_values", &readValues, py::arg("deck_bytes"), py::arg("encoding") = py::none());
    module.def("deck_text", &deckText, py::arg("values"), py::arg("encoding") = py::none());
    module.def("values_from_json", [](const std::string& text) { return pythonValues(deck::valuesFromJson(text)); });
    module.def("values_json", [](const py::dict& values) { return deck::valuesJson(deckValues(values)); });
    module.def("check", &check, py::arg("deck_bytes"), py::arg("encoding") = py::none());
    module.def("format_field", &formatField, py::arg("value"), py::arg("width"), py::arg("decimals"));
    module.attr("STATION_COLUMNS") =
        py::make_tuple("distance", "printed_distance", "i1", "i2", "slope", "average_slope", "reach_length",
                       "elevation_change", "bed_elevation");
    module.attr("CASE_VALUES") = py::make_tuple("io_reciprocal", "ho", "distance_offset", "x1", "x2", "d1", "d2",
                                                "first_bed_elevation", "io", "b");
}
