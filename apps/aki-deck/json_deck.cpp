#include "apps/aki-deck/json_deck.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "aki/model.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {
namespace {

using Json = nlohmann::json;

// A byte's place in the text, both from 1; columns count bytes.
struct TextPlace {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

std::string placeText(const TextPlace& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

[[noreturn]] void failAt(const TextPlace& place, const std::string& message) {
    throw InputError(placeText(place) + ": " + message);
}

// The bytes on their way to the JSON parser, with the place of each and of the token
// it belongs to, and the bounds on what can run on without end. It follows strings
// (their quotes and escapes) only as far as it must to know where a token starts; the
// parser judges the rest.
class JsonScanner {
public:
    explicit JsonScanner(ByteSource& input) : input_(input), current_(input.get()) {}

    bool atEnd() const { return current_ == ByteSource::kEnd; }
    char current() const { return static_cast<char>(current_); }

    // Takes the current byte and looks at the next: the byte the parser reads next is
    // held, so that each byte is fetched once.
    void advance() {
        const int byte = current_;
        if (byte == ByteSource::kEnd) return;
        current_ = input_.get();
        last_ = next_;
        if (byte == '\n' || (byte == '\r' && current_ != '\n')) {
            ++next_.line;
            next_.column = 1;
        } else {
            ++next_.column;
        }
        const bool first = offset_++ == 0;
        if (byte == 0) failAt(last_, "a NUL byte, which JSON text never holds: " + std::string(kWideText));
        if (first && (byte == 0xFE || byte == 0xFF)) {
            failAt(last_, "a UTF-16 or UTF-32 byte order mark: save the file as UTF-8");
        }
        if (inString_) {
            string(static_cast<char>(byte));
            return;
        }
        const bool bare = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '+' || byte == '.';
        const bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
        if (bare) {
            if (!inBare_) begin(true);
            keep(static_cast<char>(byte));
            if (run_ > kLongestJsonNumber) {
                failAt(tokenStart_, "a number longer than " + std::to_string(kLongestJsonNumber) + " bytes, " +
                                        quotedExcerpt(excerpt_, run_) + ": no number in a deck is so long");
            }
            return;
        }
        inBare_ = false;
        if (blank) {
            if (++blanks_ > kLongestJsonBlanks) {
                failAt(last_, "more than " + std::to_string(kLongestJsonBlanks) +
                                  " blanks and line ends in a row: no deck's document holds so many");
            }
            return;
        }
        blanks_ = 0;
        if (byte == '"') {
            begin(false);
            inString_ = true;
        } else if (byte == '{' || byte == '[') {
            tokenStart_ = last_;
        }
    }

    // Where the token of the latest value or key starts, and where the latest byte is.
    const TextPlace& tokenStart() const { return tokenStart_; }
    const TextPlace& lastPlace() const { return last_; }

private:
    void begin(bool bare) {
        tokenStart_ = last_;
        inBare_ = bare;
        run_ = 0;
        blanks_ = 0;
        excerpt_.clear();
    }

    void keep(char byte) {
        ++run_;
        if (excerpt_.size() < kExcerptBytes + 4) excerpt_ += byte;
    }

    void string(char byte) {
        if (escaped_) {
            escaped_ = false;
        } else if (byte == '\\') {
            escaped_ = true;
        } else if (byte == '"') {
            inString_ = false;
            return;
        }
        keep(byte);
        if (run_ > kLongestJsonString) {
            failAt(tokenStart_, "a string longer than " + std::to_string(kLongestJsonString) + " bytes, " +
                                    quotedExcerpt(excerpt_, run_) +
                                    ": no text in a deck is so long (a stream name holds 80 bytes, a station's "
                                    "name 10)");
        }
    }

    ByteSource& input_;
    int current_;
    TextPlace next_;
    TextPlace last_;
    TextPlace tokenStart_;
    std::uint64_t offset_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool inBare_ = false;
    std::size_t run_ = 0;  // bytes of the string or number so far
    std::size_t blanks_ = 0;
    std::string excerpt_;
};

// The scanner as the parser's input: an input iterator over its bytes.
class ScannerIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    ScannerIterator() = default;
    explicit ScannerIterator(JsonScanner& scanner) : scanner_(&scanner) {}

    char operator*() const { return scanner_->current(); }
    ScannerIterator& operator++() {
        scanner_->advance();
        return *this;
    }
    // Only ever compared with the end, the iterator of no scanner.
    bool operator==(const ScannerIterator& other) const { return atEnd() == other.atEnd(); }
    bool operator!=(const ScannerIterator& other) const { return !(*this == other); }

private:
    bool atEnd() const { return scanner_ == nullptr || scanner_->atEnd(); }
    JsonScanner* scanner_ = nullptr;
};

bool isReal(const DeckField& field) {
    return std::holds_alternative<double CaseValues::*>(field.member) ||
           std::holds_alternative<double StationValues::*>(field.member);
}
bool isInteger(const DeckField& field) {
    return std::holds_alternative<std::int32_t CaseValues::*>(field.member);
}

// Whether a number's text has a digit other than 0 before its exponent: one that the
// double it reads as, 0, has lost.
bool hasNonzeroDigits(std::string_view text) {
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// The objects and arrays of the document, each open one a level.
enum class Level : std::uint8_t { Document, Cases, Case, Stations, Station };

class DeckHandler {
public:
    DeckHandler(JsonScanner& scanner, JsonDeckSink& sink, const NameText& names)
        : scanner_(scanner),
          sink_(sink),
          names_(names),
          fields_(caseFields()),
          stationFields_(fieldsOf(RecordRole::Station)) {}

    // nlohmann's SAX events: false stops the parse, which errors never need (they throw).
    bool null() { return value(Kind::Other); }
    bool boolean(bool) { return value(Kind::Other); }
    bool number_integer(std::int64_t number) {
        integer_ = number;
        negative_ = number < 0;
        real_ = static_cast<double>(number);
        return value(Kind::Integer);
    }
    bool number_unsigned(std::uint64_t number) {
        integer_.reset();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            integer_ = static_cast<std::int64_t>(number);
        }
        unsignedText_ = std::to_string(number);
        negative_ = false;
        real_ = static_cast<double>(number);
        return value(Kind::Integer);
    }
    bool number_float(double number, const std::string& text) {
        real_ = number;
        floatText_ = text;
        return value(Kind::Real);
    }
    bool string(std::string& text) {
        text_ = std::move(text);
        return value(Kind::String);
    }
    bool binary(Json::binary_t&) { return value(Kind::Other); }
    bool start_object(std::size_t) { return value(Kind::Object); }
    bool start_array(std::size_t) { return value(Kind::Array); }
    bool key(std::string& name) {
        keyPlace_ = scanner_.tokenStart();
        member(name);
        return true;
    }
    bool end_object() {
        close();
        return true;
    }
    bool end_array() {
        close();
        return true;
    }
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& error) {
        if (error.id == 406)
            failAt(scanner_.tokenStart(),
                   "the number " + quotedExcerpt(lastToken) + " is beyond the range of a double");
        // "[json.exception.parse_error.101] parse error at line 1, column 15: syntax error ...;
        // last read: '...'": the reason alone, with an excerpt of what was read.
        std::string what = error.what();
        const std::size_t tagEnd = what.find("] ");
        if (tagEnd != std::string::npos) what.erase(0, tagEnd + 2);
        const std::size_t reasonAt = what.find(": ");
        if (what.starts_with("parse error") && reasonAt != std::string::npos) what.erase(0, reasonAt + 2);
        const std::size_t lastRead = what.find("; last read: ");
        if (lastRead != std::string::npos) what = what.substr(0, lastRead) + "; last read: " + quotedExcerpt(lastToken);
        failAt(scanner_.lastPlace(), "not JSON: " + what);
    }

private:
    enum class Kind : std::uint8_t { Integer, Real, String, Object, Array, Other };

    // The members of an object, with where each was given, to refuse a second time.
    struct Members {
        std::array<std::optional<TextPlace>, 16> given{};
        int current = -1;  // the index of the member whose value comes next
    };

    std::string caseWhere() const { return "case " + std::to_string(caseCount_); }
    std::string stationWhere() const { return caseWhere() + ", station " + std::to_string(held_.stations.size()); }

    [[noreturn]] void fail(const std::string& message) const { failAt(scanner_.tokenStart(), message); }

    // A key of the open object: known, and not given before.
    void member(const std::string& name) {
        const Level level = levels_.back();
        const std::string where = level == Level::Document ? "the document"
                                  : level == Level::Case   ? caseWhere()
                                                           : stationWhere();
        int index = -1;
        if (level == Level::Document) {
            if (name == streamNameField().jsonName) index = 0;
            if (name == "cases") index = 1;
        } else if (level == Level::Case) {
            for (std::size_t k = 0; k < fields_.size(); ++k) {
                if (name == fields_[k]->jsonName) index = static_cast<int>(k);
            }
        } else {
            for (std::size_t k = 0; k < stationFields_.size(); ++k) {
                if (name == stationFields_[k].jsonName) index = static_cast<int>(k);
            }
        }
        if (index < 0) failAt(keyPlace_, where + ": unknown member " + quotedExcerpt(name));
        Members& members = members_.back();
        if (const std::optional<TextPlace>& first = members.given[static_cast<std::size_t>(index)]) {
            failAt(keyPlace_, where + ": member \"" + name + "\" given twice (first at " + placeText(*first) + ")");
        }
        members.given[static_cast<std::size_t>(index)] = keyPlace_;
        members.current = index;
    }

    bool value(Kind kind) {
        const TextPlace place = scanner_.tokenStart();
        if (levels_.empty()) {
            if (kind != Kind::Object) fail("the document must be an object with streamName and cases");
            open(Level::Document);
            return true;
        }
        switch (levels_.back()) {
            case Level::Document:
                documentValue(kind);
                break;
            case Level::Cases:
                if (kind != Kind::Object) fail("case " + std::to_string(caseCount_ + 1) + " must be an object");
                startCase();
                break;
            case Level::Case:
                caseValue(kind, place);
                break;
            case Level::Stations:
                if (held_.stations.size() + 1 >= static_cast<std::size_t>(StationCapacity)) {
                    fail(caseWhere() + ", station " + std::to_string(held_.stations.size() + 1) +
                         ": a case holds at most " + std::to_string(StationCapacity - 1) + " stations");
                }
                held_.stations.emplace_back();
                stationPlaces_.emplace_back();
                if (kind != Kind::Object) fail(stationWhere() + " must be an object with name and distance");
                open(Level::Station);
                break;
            case Level::Station:
                stationValue(kind, place);
                break;
        }
        return true;
    }

    void open(Level level) {
        levels_.push_back(level);
        members_.emplace_back();
    }

    void documentValue(Kind kind) {
        const int member = members_.back().current;
        if (member == 0) {
            if (kind != Kind::String) fail(std::string(streamNameField().jsonName) + " must be a string");
            streamNamePlace_ = scanner_.tokenStart();
            const std::string bytes = nameBytes(std::string(streamNameField().jsonName));
            handOn([&] { sink_.streamName(bytes); });
            haveStreamName_ = true;
        } else {
            if (kind != Kind::Array) fail("the document needs cases: an array of at least one case");
            open(Level::Cases);
        }
    }

    void startCase() {
        if (holding_) passHeld(false);
        held_ = CaseValues();
        endFlagGiven_ = false;
        fieldPlaces_.assign(fields_.size(), TextPlace());
        stationPlaces_.clear();
        ++caseCount_;
        open(Level::Case);
    }

    void caseValue(Kind kind, const TextPlace& place) {
        const std::size_t index = static_cast<std::size_t>(members_.back().current);
        const DeckField& field = *fields_[index];
        const auto what = [&] { return caseWhere() + ", " + std::string(field.jsonName); };
        fieldPlaces_[index] = place;
        if (isReal(field)) {
            store(field, realValue(kind, what), held_);
        } else if (isInteger(field)) {
            if (kind != Kind::Integer) fail(what() + " must be a whole number");
            const IntegerRange range = integerRange(field.edit);
            if (!integer_ || *integer_ < range.least || *integer_ > range.most) {
                fail(caseWhere() + ", " +
                     integerOutOfRange(field, integer_ ? std::to_string(*integer_) : unsignedText_, negative_));
            }
            store(field, static_cast<std::int32_t>(*integer_), held_);
            endFlagGiven_ = true;
        } else {
            if (kind != Kind::Array) fail(what() + " must be an array");
            open(Level::Stations);
        }
    }

    void stationValue(Kind kind, const TextPlace& place) {
        const std::size_t index = static_cast<std::size_t>(members_.back().current);
        const DeckField& field = stationFields_[index];
        const auto what = [&] { return stationWhere() + ", " + std::string(field.jsonName); };
        stationPlaces_.back()[index] = place;
        StationValues& station = held_.stations.back();
        if (isReal(field)) {
            store(field, realValue(kind, what), station);
        } else {
            if (kind != Kind::String) fail(what() + " must be a string");
            store(field, nameBytes(what()), station);
        }
    }

    // The bytes of the latest string, a name, in the names' code page.
    std::string nameBytes(const std::string& what) const {
        // The parser gives only well-formed UTF-8.
        if (!names_.page()) return bytesOfJsonText(text_).value_or(std::string());
        std::string problem;
        std::optional<std::string> bytes = names_.bytes(text_, problem);
        if (!bytes) fail(what + " " + quotedExcerpt(text_) + ": " + problem);
        return std::move(*bytes);
    }

    template <typename What>
    double realValue(Kind kind, const What& what) {
        if (kind != Kind::Integer && kind != Kind::Real) fail(what() + " must be a number");
        if (kind == Kind::Real && real_ == 0 && hasNonzeroDigits(floatText_)) {
            sink_.warning(placeText(scanner_.tokenStart()) + ": " + what() + ": " + quotedExcerpt(floatText_) +
                          " is too small for a double and is taken as 0");
        }
        return real_;
    }

    void close() {
        const Level level = levels_.back();
        const Members members = members_.back();
        levels_.pop_back();
        members_.pop_back();
        const TextPlace here = scanner_.lastPlace();
        switch (level) {
            case Level::Document:
                if (!haveStreamName_) failAt(here, "the document has no " + std::string(streamNameField().jsonName));
                if (!members.given[1]) failAt(here, "the document needs cases: an array of at least one case");
                break;
            case Level::Cases:
                if (!holding_) failAt(here, "the document needs cases: an array of at least one case");
                passHeld(true);
                break;
            case Level::Case:
                for (std::size_t k = 0; k < fields_.size(); ++k) {
                    if (isReal(*fields_[k]) && fields_[k]->required && !members.given[k]) {
                        failAt(here, caseWhere() + " has no " + std::string(fields_[k]->jsonName));
                    }
                }
                casePlace_ = here;
                holding_ = true;
                break;
            case Level::Stations:
                break;
            case Level::Station:
                if (!members.given[0] || !members.given[1]) {
                    failAt(here, stationWhere() + " needs a " + std::string(stationFields_[0].jsonName) + " and a " +
                                     std::string(stationFields_[1].jsonName));
                }
                break;
        }
    }

    // The case read last goes on once it is known whether another follows.
    void passHeld(bool last) {
        if (!endFlagGiven_) held_.endFlag = last ? 1 : 0;
        handOn([&] { sink_.oneCase(held_, last); });
        holding_ = false;
    }

    // A value the sink cannot take is an error at the place of the value.
    template <typename Call>
    void handOn(Call call) {
        try {
            call();
        } catch (const FieldValueError& error) {
            failAt(placeOf(error.field(), error.station()), error.what());
        }
    }

    TextPlace placeOf(const DeckField& field, std::size_t station) const {
        if (&field == &streamNameField()) return streamNamePlace_;
        for (std::size_t k = 0; k < stationFields_.size(); ++k) {
            if (&field == &stationFields_[k] && station >= 1 && station <= stationPlaces_.size()) {
                return stationPlaces_[station - 1][k];
            }
        }
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            if (&field == fields_[k] && (fieldPlaces_[k].column > 1 || fieldPlaces_[k].line > 1))
                return fieldPlaces_[k];
        }
        return casePlace_;
    }

    static const DeckField& streamNameField() { return fieldsOf(RecordRole::StreamName).front(); }

    JsonScanner& scanner_;
    JsonDeckSink& sink_;
    const NameText& names_;
    const std::vector<const DeckField*> fields_;
    const std::span<const DeckField> stationFields_;

    std::vector<Level> levels_;
    std::vector<Members> members_;
    TextPlace keyPlace_;

    // The value of the latest event.
    std::optional<std::int64_t> integer_;
    std::string unsignedText_;
    bool negative_ = false;
    double real_ = 0;
    std::string floatText_;
    std::string text_;

    TextPlace streamNamePlace_;
    bool haveStreamName_ = false;
    // The case being read, or read and held until it is known whether it is the last,
    // with the places of its values.
    CaseValues held_;
    bool holding_ = false;
    bool endFlagGiven_ = false;
    int caseCount_ = 0;
    std::vector<TextPlace> fieldPlaces_;
    std::vector<std::array<TextPlace, 2>> stationPlaces_;
    TextPlace casePlace_;
};

class ValuesCollector final : public JsonDeckSink {
public:
    void streamName(std::string_view name) override { values.streamName = std::string(name); }
    void oneCase(const CaseValues& oneCase, bool) override { values.cases.push_back(oneCase); }
    void warning(const std::string&) override {}
    DeckValues values;
};

}  // namespace

void readJsonDeck(ByteSource& input, JsonDeckSink& sink, const NameText& names) {
    JsonScanner scanner(input);
    DeckHandler handler(scanner, sink, names);
    Json::sax_parse(ScannerIterator(scanner), ScannerIterator(), &handler, Json::input_format_t::json, true);
}

DeckValues valuesFromJson(std::string_view text, const NameText& names) {
    ByteSource input(text);
    ValuesCollector collector;
    readJsonDeck(input, collector, names);
    return collector.values;
}

}  // namespace aki::deck
