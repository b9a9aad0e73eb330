#include "apps/aki-batch/report_compare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

#include "apps/aki-profile/report_reader.h"

namespace aki::batch {
namespace {

std::string_view trimTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string_view bodyOf(std::string_view record) {
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    return record;
}

// The records of a file with their line ends, a block at a time; a record longer than
// kLongest comes in pieces, so memory stays bounded whatever the file holds.
class RawRecords {
public:
    explicit RawRecords(const std::filesystem::path& path) : in_(path, std::ios::binary), block_(kBlock, '\0') {}
    bool opened() const { return static_cast<bool>(in_); }
    // The next record and its line end ("\n" and a "\r" before it), or false at the end.
    bool next(std::string& record) {
        record.clear();
        while (record.size() < kLongest) {
            if (start_ == end_ && !fill()) return !record.empty();
            const char* from = block_.data() + start_;
            const std::size_t room = std::min(end_ - start_, kLongest - record.size());
            const void* lineEnd = std::memchr(from, '\n', room);
            const std::size_t taken =
                lineEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - from) + 1 : room;
            record.append(from, taken);
            start_ += taken;
            bytes_ += taken;
            if (lineEnd != nullptr) return true;
        }
        return true;
    }
    std::uint64_t bytes() const { return bytes_; }
    bool atEnd() { return start_ == end_ && !fill(); }
    bool failed() const { return in_.bad(); }

private:
    static constexpr std::size_t kLongest = 4096;
    static constexpr std::size_t kBlock = 1 << 16;

    bool fill() {
        in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
        start_ = 0;
        end_ = static_cast<std::size_t>(in_.gcount());
        return end_ > 0;
    }

    std::ifstream in_;
    std::string block_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bytes_ = 0;
};

// Whether two files hold the same bytes, a block at a time; nullopt when either
// cannot be read.
std::optional<bool> sameBytes(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    if (!a || !b) return std::nullopt;
    std::string blockA(1 << 16, '\0');
    std::string blockB(1 << 16, '\0');
    for (;;) {
        a.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        b.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        if (a.bad() || b.bad()) return std::nullopt;
        if (a.gcount() != b.gcount() ||
            std::memcmp(blockA.data(), blockB.data(), static_cast<std::size_t>(a.gcount())) != 0) {
            return false;
        }
        if (a.gcount() == 0) return true;
    }
}

// Cases and station rows of a report without converting its numbers: a case begins
// with the record "1", and a station row is the one record of a report that is
// kStationRowLength long. For reports that are compared byte for byte, where no
// field is read.
void countRecords(const std::filesystem::path& report, Comparison& result) {
    RawRecords records(report);
    std::string record;
    while (records.next(record)) {
        const std::string_view body = bodyOf(record);
        if (body == "1") ++result.newCases;
        if (body.size() == static_cast<std::size_t>(kStationRowLength)) ++result.newStations;
    }
}

std::string lineEndOf(std::string_view record) {
    const std::string_view body = bodyOf(record);
    const std::string_view end = record.substr(body.size());
    if (end == "\r\n") return "CR LF";
    if (end == "\n") return "LF";
    if (end == "\r") return "CR";
    return "no line end";
}

// The first byte difference of each kind, with how many records show it.
struct ByteKinds {
    struct Seen {
        int count = 0;
        Difference first;
    };
    Seen lineEnds;
    Seen trailingBlanks;
    Seen other;
    std::optional<Difference> lastBlock;  // or a file ending where the other goes on
    bool identical = true;
    std::string unreadable;  // why one of them cannot be read, and whether it is the old one
    bool oldUnreadable = false;

    static void note(Seen& seen, int line, std::string column, std::string oldText, std::string newText) {
        if (seen.count++ > 0) return;
        seen.first.kind = Difference::Kind::Bytes;
        seen.first.line = line;
        seen.first.column = std::move(column);
        seen.first.oldText = std::move(oldText);
        seen.first.newText = std::move(newText);
    }
};

constexpr std::uint64_t kReportBlockBytes = 1024;  // aki writes its report in such blocks

ByteKinds compareBytes(const std::filesystem::path& oldReport, const std::filesystem::path& newReport) {
    ByteKinds kinds;
    RawRecords oldRecords(oldReport);
    RawRecords newRecords(newReport);
    if (!oldRecords.opened() || !newRecords.opened()) {
        kinds.identical = false;
        kinds.unreadable = "cannot be read";
        kinds.oldUnreadable = !oldRecords.opened();
        return kinds;
    }
    std::string oldRecord;
    std::string newRecord;
    bool prefix = true;  // every record so far is the same in both
    for (int line = 1;; ++line) {
        const bool haveOld = oldRecords.next(oldRecord);
        const bool haveNew = newRecords.next(newRecord);
        if (!haveOld && !haveNew) break;
        // A file cut inside a record ends in a piece of the other's record.
        const bool oldCut = haveOld && haveNew && oldRecord.size() < newRecord.size() &&
                            newRecord.starts_with(oldRecord) && oldRecords.atEnd();
        const bool newCut = haveOld && haveNew && newRecord.size() < oldRecord.size() &&
                            oldRecord.starts_with(newRecord) && newRecords.atEnd();
        if (haveOld != haveNew || oldCut || newCut) {
            kinds.identical = false;
            if (prefix) {
                // One file stops where the other goes on: a last block never written
                // when it stops on a block's boundary.
                const std::uint64_t shorter = haveOld ? newRecords.bytes() : oldRecords.bytes();
                Difference ending;
                ending.kind = Difference::Kind::Bytes;
                ending.line = line;
                const bool onBoundary = shorter > 0 && shorter % kReportBlockBytes == 0;
                ending.column = onBoundary ? "last block" : "end of file";
                const std::string endsHere = "ends at byte " + std::to_string(shorter);
                const bool oldEnds = !haveOld || oldCut;
                ending.oldText = oldEnds ? endsHere : "goes on";
                ending.newText = oldEnds ? "goes on" : endsHere;
                kinds.lastBlock = ending;
            }
            break;
        }
        if (oldRecord == newRecord) continue;
        kinds.identical = false;
        prefix = false;
        const std::string_view oldBody = bodyOf(oldRecord);
        const std::string_view newBody = bodyOf(newRecord);
        if (oldBody == newBody) {
            ByteKinds::note(kinds.lineEnds, line, "line ends", lineEndOf(oldRecord), lineEndOf(newRecord));
        } else if (trimTrailingBlanks(oldBody) == trimTrailingBlanks(newBody)) {
            ByteKinds::note(kinds.trailingBlanks, line, "trailing blanks",
                            std::to_string(oldBody.size()) + " characters",
                            std::to_string(newBody.size()) + " characters");
            if (lineEndOf(oldRecord) != lineEndOf(newRecord)) {
                ByteKinds::note(kinds.lineEnds, line, "line ends", lineEndOf(oldRecord), lineEndOf(newRecord));
            }
        } else {
            ByteKinds::note(kinds.other, line, "bytes", "record " + std::to_string(line),
                            "record " + std::to_string(line));
        }
    }
    if (oldRecords.failed() || newRecords.failed()) {
        kinds.unreadable = "cannot be read to its end";
        kinds.oldUnreadable = oldRecords.failed();
    }
    return kinds;
}

std::string endingText(const ReportEnding& ending) {
    std::string text;
    if (ending.line > 0) text += "line " + std::to_string(ending.line) + ": ";
    text += ending.message.empty() ? "not a report" : ending.message;
    return text;
}

bool isNotAReport(const ReportEnding& ending) {
    return ending.kind == ReportEnding::Kind::NotAReport || ending.kind == ReportEnding::Kind::ReadFailed;
}

class FieldComparer {
public:
    FieldComparer(codepages::CodePage page, const DifferenceSink& sink, Comparison& result)
        : page_(page), sink_(sink), result_(result) {}

    void emit(Difference difference) {
        ++result_.fieldsDiffering;
        if (!result_.first) result_.first = difference;
        if (sink_) sink_(difference);
    }

    Difference at(int caseNumber, int station, std::string stationName, std::string column) const {
        Difference difference;
        difference.caseNumber = caseNumber;
        difference.station = station;
        difference.stationName = std::move(stationName);
        difference.column = std::move(column);
        return difference;
    }

    void field(int caseNumber, int station, const std::string& name, std::string_view column,
               const ReportField& oldField, const ReportField& newField) {
        if (oldField.state == newField.state && oldField.text == newField.text) return;
        Difference difference = at(caseNumber, station, name, std::string(column));
        difference.oldText = oldField.text;
        difference.newText = newField.text;
        emit(std::move(difference));
    }

    void compareCase(int caseNumber, const ReportCase& oldCase, const ReportCase& newCase) {
        if (oldCase.streamName != newCase.streamName) {
            Difference difference = at(caseNumber, 0, {}, "stream name");
            difference.oldText = decoded(oldCase.streamName);
            difference.newText = decoded(newCase.streamName);
            emit(std::move(difference));
        }
        field(caseNumber, 0, {}, "B", oldCase.b, newCase.b);
        field(caseNumber, 0, {}, "Io", oldCase.io, newCase.io);
        field(caseNumber, 0, {}, "Ho", oldCase.ho, newCase.ho);
        const std::size_t common = std::min(oldCase.stations.size(), newCase.stations.size());
        for (std::size_t k = 0; k < common; ++k) {
            const StationRow& oldRow = oldCase.stations[k];
            const StationRow& newRow = newCase.stations[k];
            const int station = static_cast<int>(k) + 1;
            // A row is named as the old report names it.
            const std::string name = decoded(oldRow.stationName);
            if (oldRow.stationName != newRow.stationName) {
                Difference difference = at(caseNumber, station, name, "ST.NO.");
                difference.oldText = name;
                difference.newText = decoded(newRow.stationName);
                emit(std::move(difference));
            }
            const std::array<const ReportField*, 8> oldFields = {
                &oldRow.printedDistance, &oldRow.i1,           &oldRow.i2,
                &oldRow.slope,           &oldRow.averageSlope, &oldRow.reachLength,
                &oldRow.elevationChange, &oldRow.bedElevation};
            const std::array<const ReportField*, 8> newFields = {
                &newRow.printedDistance, &newRow.i1,           &newRow.i2,
                &newRow.slope,           &newRow.averageSlope, &newRow.reachLength,
                &newRow.elevationChange, &newRow.bedElevation};
            for (std::size_t f = 0; f < oldFields.size(); ++f) {
                field(caseNumber, station, name, kStationFields[f].title, *oldFields[f], *newFields[f]);
            }
        }
        rows(caseNumber, oldCase, common, Difference::Kind::MissingRow);
        rows(caseNumber, newCase, common, Difference::Kind::ExtraRow);
        if (oldCase.complete != newCase.complete) {
            Difference difference = at(caseNumber, 0, {}, "closing rule");
            difference.oldText = oldCase.complete ? "present" : "missing";
            difference.newText = newCase.complete ? "present" : "missing";
            emit(std::move(difference));
        }
    }

    void wholeCase(int caseNumber, const ReportCase& reportCase, Difference::Kind kind) {
        Difference difference = at(caseNumber, 0, {}, "case");
        difference.kind = kind;
        const std::string rows = std::to_string(reportCase.stations.size()) + " rows";
        const bool missing = kind == Difference::Kind::MissingCase;
        difference.oldText = missing ? rows : "missing";
        difference.newText = missing ? "missing" : rows;
        emit(std::move(difference));
    }

private:
    void rows(int caseNumber, const ReportCase& reportCase, std::size_t from, Difference::Kind kind) {
        for (std::size_t k = from; k < reportCase.stations.size(); ++k) {
            Difference difference =
                at(caseNumber, static_cast<int>(k) + 1, decoded(reportCase.stations[k].stationName), "row");
            difference.kind = kind;
            const bool missing = kind == Difference::Kind::MissingRow;
            difference.oldText = missing ? "present" : "missing";
            difference.newText = missing ? "missing" : "present";
            emit(std::move(difference));
        }
    }

    std::string decoded(const std::string& bytes) const { return codepages::decode(page_, bytes); }

    codepages::CodePage page_;
    const DifferenceSink& sink_;
    Comparison& result_;
};

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

std::string Difference::stationText() const {
    if (kind == Kind::Bytes) return {};
    if (station == 0) return kind == Kind::Field ? "heading" : std::string();
    return stationName.empty() ? std::to_string(station) : std::to_string(station) + " " + stationName;
}

std::string Difference::describe() const {
    if (kind == Kind::Bytes) {
        return column + " (record " + std::to_string(line) + "): " + oldText + " -> " + newText;
    }
    std::string text = "case " + std::to_string(caseNumber);
    const std::string where = stationText();
    if (!where.empty()) text += (station == 0 ? ", " : ", station ") + where;
    switch (kind) {
        case Kind::MissingCase:
        case Kind::MissingRow:
            return text + ": only in the old report";
        case Kind::ExtraCase:
        case Kind::ExtraRow:
            return text + ": only in the new report";
        default:
            return text + ", " + column + ": " + quoted(oldText) + " -> " + quoted(newText);
    }
}

Comparison compareReports(const std::filesystem::path& oldReport, const std::filesystem::path& newReport,
                          codepages::CodePage page, const DifferenceSink& sink) {
    Comparison result;
    // Most reports of an archive are the same as their new run's: they are read once.
    if (sameBytes(oldReport, newReport).value_or(false)) {
        result.identical = true;
        countRecords(newReport, result);
        return result;
    }
    const ByteKinds bytes = compareBytes(oldReport, newReport);
    if (!bytes.unreadable.empty()) {
        result.notAReport = bytes.unreadable;
        result.oldIsNotAReport = bytes.oldUnreadable;
        return result;
    }
    result.identical = bytes.identical;
    if (!bytes.identical) {
        // Neither is checked as it goes: a file that is no report is said before any
        // difference, not after a list of cases missing from it.
        for (const auto& [isOld, path] : {std::pair{true, &oldReport}, std::pair{false, &newReport}}) {
            std::ifstream in(*path, std::ios::binary);
            ReportReader reader(in);
            ReportCase reportCase;
            while (reader.nextCase(reportCase)) {
            }
            if (isNotAReport(reader.ending())) {
                result.notAReport = endingText(reader.ending());
                result.oldIsNotAReport = isOld;
                return result;
            }
        }
    }

    std::ifstream oldIn(oldReport, std::ios::binary);
    std::ifstream newIn(newReport, std::ios::binary);
    ReportReader oldReader(oldIn);
    ReportReader newReader(newIn);
    FieldComparer comparer(page, sink, result);
    ReportCase oldCase;
    ReportCase newCase;
    for (int caseNumber = 1;; ++caseNumber) {
        const bool haveOld = oldReader.nextCase(oldCase);
        const bool haveNew = newReader.nextCase(newCase);
        if (!haveOld && !haveNew) break;
        if (haveNew) {
            ++result.newCases;
            result.newStations += static_cast<int>(newCase.stations.size());
        }
        if (haveOld && haveNew) {
            comparer.compareCase(caseNumber, oldCase, newCase);
        } else if (haveOld) {
            comparer.wholeCase(caseNumber, oldCase, Difference::Kind::MissingCase);
        } else {
            comparer.wholeCase(caseNumber, newCase, Difference::Kind::ExtraCase);
        }
    }
    if (bytes.identical) {
        // Identical bytes are identical reports, even of a run that wrote no case.
        result.fieldsDiffering = 0;
        result.first.reset();
        return result;
    }
    if (isNotAReport(oldReader.ending())) {
        result.notAReport = endingText(oldReader.ending());
        result.oldIsNotAReport = true;
        return result;
    }
    if (isNotAReport(newReader.ending())) {
        result.notAReport = endingText(newReader.ending());
        return result;
    }
    // The byte differences that are no field's, after the fields.
    std::vector<Difference> byteDifferences;
    if (bytes.lineEnds.count > 0) byteDifferences.push_back(bytes.lineEnds.first);
    if (bytes.trailingBlanks.count > 0) byteDifferences.push_back(bytes.trailingBlanks.first);
    // A file that merely ends early shows as cases and rows missing; a last block
    // missing is said as well, as it tells how the report came to be short.
    if (bytes.lastBlock && (bytes.lastBlock->column == "last block" || result.fieldsDiffering == 0)) {
        byteDifferences.push_back(*bytes.lastBlock);
    }
    if (bytes.other.count > 0 && result.fieldsDiffering == 0) byteDifferences.push_back(bytes.other.first);
    for (const Difference& difference : byteDifferences) {
        if (!result.first) result.first = difference;
        if (sink) sink(difference);
    }
    return result;
}

Comparison countReport(const std::filesystem::path& report) {
    Comparison result;
    countRecords(report, result);
    return result;
}

}  // namespace aki::batch
