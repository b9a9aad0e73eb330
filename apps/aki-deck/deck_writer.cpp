#include "apps/aki-deck/deck_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <variant>

#include "aki/model.h"
#include "apps/aki-deck/deck_layout.h"
#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"
#include "decimal/read_number.h"
#include "port/bit_cast.h"
#include "port/charconv.h"

namespace aki::deck {
namespace {

// The decimal significand * 10^exponent.
struct Decimal {
    std::uint64_t significand = 0;
    int exponent = 0;
};

constexpr int kMaxDigits = 19;  // beyond the 18 digits the program's conversion keeps

std::uint64_t powerOfTen(int n) {
    std::uint64_t power = 1;
    while (n-- > 0) power *= 10;
    return power;
}

Decimal normalized(std::uint64_t significand, int exponent) {
    while (significand != 0 && significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    return {significand, exponent};
}

int digitCount(std::uint64_t digits) {
    int count = 1;
    while (digits >= 10) {
        digits /= 10;
        ++count;
    }
    return count;
}

// The shortest digits rounded to n significant digits (half up), as n digits.
Decimal roundedTo(const ShortestDecimal& shortest, int n) {
    const int length = digitCount(shortest.digits);
    if (n >= length) return {shortest.digits * powerOfTen(n - length), shortest.exponent - (n - length)};
    const std::uint64_t dropped = powerOfTen(length - n);
    std::uint64_t significand = shortest.digits / dropped;
    if (shortest.digits % dropped >= dropped / 2) ++significand;
    return {significand, shortest.exponent + (length - n)};
}

// The text of a form, made in place: a form is never wider than a field.
class FormText {
public:
    FormText& put(char c) {
        bytes_[size_++] = c;
        return *this;
    }
    FormText& put(char c, int count) {
        while (count-- > 0) put(c);
        return *this;
    }
    // The digits of value from the index-th, most significant first.
    FormText& digits(std::uint64_t value, int from = 0, int to = kAll) {
        std::array<char, 20> text{};
        int length = 0;
        do {
            text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int k = from; k < std::min(to, length); ++k) put(text[static_cast<std::size_t>(length - 1 - k)]);
        return *this;
    }
    FormText& exponent(int scale, char positiveSign) {
        if (scale < 0) {
            put('-');
        } else if (positiveSign != 0) {
            put(positiveSign);
        }
        return digits(static_cast<std::uint64_t>(std::abs(scale)));
    }
    std::string_view text() const { return {bytes_.data(), size_}; }

    static constexpr int kAll = 64;

private:
    std::array<char, 64> bytes_{};
    std::size_t size_ = 0;
};

// The first of the forms of a decimal with a point that fits width, or empty. The
// forms, most readable first: fixed with a leading zero, fixed without it, an exponent
// after E, an exponent after a bare sign. Only the one taken is made.
FormText firstPointForm(bool negative, Decimal decimal, std::int32_t width) {
    decimal = normalized(decimal.significand, decimal.exponent);
    const int length = digitCount(decimal.significand);
    const int beforePoint = length + decimal.exponent;
    const int signWidth = negative ? 1 : 0;
    FormText form;
    if (negative) form.put('-');
    if (decimal.exponent >= 0) {
        if (signWidth + length + decimal.exponent + 1 <= width) {
            return form.digits(decimal.significand).put('0', decimal.exponent).put('.');
        }
    } else if (beforePoint > 0) {
        if (signWidth + length + 1 <= width) {
            return form.digits(decimal.significand, 0, beforePoint).put('.').digits(decimal.significand, beforePoint);
        }
    } else {
        if (signWidth + 2 - beforePoint + length <= width) {
            return form.put('0').put('.').put('0', -beforePoint).digits(decimal.significand);
        }
        if (signWidth + 1 - beforePoint + length <= width) {
            return form.put('.').put('0', -beforePoint).digits(decimal.significand);
        }
    }
    const int scale = beforePoint - 1;
    const int scaleDigits = digitCount(static_cast<std::uint64_t>(std::abs(scale)));
    const int mantissaWidth = signWidth + length + 1;
    form.digits(decimal.significand, 0, 1).put('.').digits(decimal.significand, 1);
    if (mantissaWidth + 1 + scaleDigits + (scale < 0 ? 1 : 0) <= width) return form.put('E').exponent(scale, 0);
    if (mantissaWidth + 1 + scaleDigits <= width) return form.exponent(scale, '+');
    return {};
}

// The first form without a point that fits width, or empty: the digits, which the
// field's decimals scale, with an exponent after E or a bare sign, or alone. Only
// where no form with a point fits, as for 12345678E9 in F10.6 (1.2345678e10), whose
// forms with a point are too wide.
FormText firstImpliedPointForm(bool negative, Decimal decimal, const EditItem& field) {
    decimal = normalized(decimal.significand, decimal.exponent);
    const int digitsWidth = digitCount(decimal.significand) + (negative ? 1 : 0);
    const int scale = decimal.exponent + field.decimals;
    FormText form;
    if (negative) form.put('-');
    form.digits(decimal.significand);
    if (scale == 0) return digitsWidth <= field.width ? form : FormText();
    const int scaleDigits = digitCount(static_cast<std::uint64_t>(std::abs(scale)));
    if (digitsWidth + 1 + scaleDigits + (scale < 0 ? 1 : 0) <= field.width) return form.put('E').exponent(scale, 0);
    if (digitsWidth + 1 + scaleDigits <= field.width) return form.exponent(scale, '+');
    return {};
}

std::string integerText(std::int32_t value) {
    return std::to_string(value);
}

std::string rightJustified(const std::string& text, std::int32_t width) {
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string shownValue(double value) {
    return plainNumberText(value);
}

// A record being made from the values of its fields, with where they come from for
// messages.
class RecordText {
public:
    RecordText(RecordRole role, std::string where, const NameText& names, std::size_t station = 0)
        : fields_(fieldsOf(role)), where_(std::move(where)), names_(names), station_(station) {}

    // Every field of the record, its value taken from holder.
    template <typename Holder>
    std::string of(const Holder& holder) {
        for (const DeckField& field : fields_) {
            const FieldValue value = valueOf(field, holder);
            if (const auto* real = std::get_if<double>(&value)) {
                this->real(field, *real);
            } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
                this->integer(field, *integer);
            } else {
                name(field, std::get<std::string>(value));
            }
            ++used_;
        }
        return line_ + "\r\n";
    }

private:
    void real(const DeckField& field, double value) {
        const auto what = [&] { return where_ + ", " + std::string(field.name) + " (" + editText(field.edit) + ")"; };
        if (!std::isfinite(value))
            throw FieldValueError(what() + ": the value is not a finite number", field, station_);
        const FieldText text = realFieldText(value, field.edit);
        if (!text.exact) {
            throw FieldValueError(what() + ": " + shownValue(value) + " has no text of " +
                                      std::to_string(field.edit.width) +
                                      " columns that aki reads back to it; the nearest that fits is " + text.text +
                                      " (" + shownValue(text.reads) + ")",
                                  field, station_);
        }
        line_.append(static_cast<std::size_t>(field.edit.width) - text.text.size(), ' ');
        line_ += text.text;
    }

    void integer(const DeckField& field, std::int32_t value) {
        const std::string text = integerText(value);
        if (static_cast<std::int32_t>(text.size()) > field.edit.width) {
            throw FieldValueError(where_ + ", " + integerOutOfRange(field, text, value < 0), field, station_);
        }
        line_ += rightJustified(text, field.edit.width);
    }

    // Names keep their bytes; the last field of a record needs no padding.
    void name(const DeckField& field, const std::string& bytes) {
        const auto what = [&] { return where_ + ", " + std::string(field.name) + " " + names_.quoted(bytes); };
        if (bytes.find_first_of("\r\n") != std::string::npos)
            throw FieldValueError(what() + ": a name cannot hold a line end", field, station_);
        if (static_cast<std::int32_t>(bytes.size()) > field.edit.width) {
            // A long name's excerpt gives its length already.
            const std::string length =
                bytes.size() > kExcerptBytes ? "" : " is " + std::to_string(bytes.size()) + " bytes,";
            throw FieldValueError(what() + length + " longer than its " + std::to_string(field.edit.width) + " columns",
                                  field, station_);
        }
        line_ += bytes;
        if (used_ + 1 < fields_.size()) line_.append(static_cast<std::size_t>(field.edit.width) - bytes.size(), ' ');
    }

    std::span<const DeckField> fields_;
    std::string where_;
    const NameText& names_;
    std::size_t station_;
    std::size_t used_ = 0;
    std::string line_;
};

}  // namespace

namespace {

// Whether the program's conversion may read the decimal back to value. It is within a
// unit of the correctly rounded double, so it cannot where that is more than two units
// from value. That double is known cheaply where the digits and the power of ten are
// exact doubles, as one multiplication or division rounds once; elsewhere, maybe.
bool mayReadBack(const Decimal& decimal, double value) {
    constexpr std::uint64_t kExactDigits = std::uint64_t{1} << 53;
    constexpr int kExactPowers = 22;
    if (decimal.significand > kExactDigits || decimal.exponent < -kExactPowers || decimal.exponent > kExactPowers) {
        return true;
    }
    double power = 1;
    for (int k = 0; k < std::abs(decimal.exponent); ++k) power *= 10;
    const double digits = static_cast<double>(decimal.significand);
    const double rounded = decimal.exponent >= 0 ? digits * power : digits / power;
    const std::uint64_t a = bitCast<std::uint64_t>(rounded);
    const std::uint64_t b = bitCast<std::uint64_t>(std::fabs(value));
    return (a > b ? a - b : b - a) <= 2;
}

// The search of realFieldText; with onlyExact, the decimals that cannot read back to
// value are passed over, so that what it finds is right only when exact.
FieldText searchFieldText(double value, const EditItem& field, const ShortestDecimal& shortest, bool onlyExact) {
    const bool negative = std::signbit(value);
    FieldText nearest;
    bool anyFits = false;
    for (const bool withPoint : {true, false}) {
        for (int n = 1; n <= kMaxDigits; ++n) {
            const Decimal rounded = roundedTo(shortest, n);
            // The program's conversion is within a unit of the correctly rounded double,
            // so the decimals next to the rounded one may be the ones that read back.
            for (const int step : {0, -1, 1, -2, 2}) {
                if (step < 0 && rounded.significand <= static_cast<std::uint64_t>(-step)) continue;
                const Decimal candidate{
                    rounded.significand + static_cast<std::uint64_t>(static_cast<std::int64_t>(step)),
                    rounded.exponent};
                if (onlyExact && !mayReadBack(candidate, value)) continue;
                // The forms of one decimal read alike: the first that fits decides.
                const FormText made = withPoint ? firstPointForm(negative, candidate, field.width)
                                                : firstImpliedPointForm(negative, candidate, field);
                const std::string_view form = made.text();
                if (form.empty()) continue;
                const RealResult read = parseReal(form, field.decimals);
                if (read.error != NumberError::None) continue;
                if (bitCast<std::uint64_t>(read.value) == bitCast<std::uint64_t>(value)) {
                    return {std::string(form), true, value};
                }
                if (!anyFits || std::fabs(read.value - value) < std::fabs(nearest.reads - value)) {
                    nearest = {std::string(form), false, read.value};
                    anyFits = true;
                }
            }
        }
    }
    return nearest;
}

}  // namespace

FieldText realFieldText(double value, const EditItem& field) {
    if (value == 0) return {"0.", !std::signbit(value), 0.0};
    const ShortestDecimal shortest = shortestDecimal(value);
    // The exact text in the quick search; the nearest only in the whole one.
    FieldText text = searchFieldText(value, field, shortest, true);
    if (!text.exact) text = searchFieldText(value, field, shortest, false);
    return text;
}

IntegerRange integerRange(const EditItem& field) {
    std::int64_t most = 1;
    for (std::int32_t k = 0; k < field.width; ++k) most *= 10;
    // A minus sign takes a column of its own.
    return {-(most / 10 - 1), most - 1};
}

std::string integerOutOfRange(const DeckField& field, std::string_view valueText, bool negative) {
    const IntegerRange range = integerRange(field.edit);
    return std::string(field.name) + " (" + editText(field.edit) + "): " + std::string(valueText) +
           " does not fit its " + std::to_string(field.edit.width) + " columns; the nearest value that fits is " +
           std::to_string(negative ? range.least : range.most);
}

namespace {

// Cases read back at a time: enough that the reads' setting up is small beside them.
constexpr std::size_t kHeldBytes = 1 << 16;

// A deck around a stream name record: one case of no stations with end flag 1.
std::string withEmptyLastCase(const std::string& streamRecord) {
    const DeckField& endFlag = fieldOf(&CaseValues::endFlag);
    return streamRecord + "\r\n" + std::string(static_cast<std::size_t>(endFlag.last - 1), ' ') + "1\r\n\r\n";
}

void mustReadBack(const std::string& deck, const DeckValues& expected) {
    const DeckReading reading = readDeck(deck);
    if (reading.ending.status != 0 || !sameValues(valuesOfReading(reading), expected)) {
        throw std::logic_error("the deck made does not read back to its values");
    }
}

}  // namespace

DeckWriter::DeckWriter(Sink sink, NameText names) : sink_(std::move(sink)), names_(names) {}

DeckWriter::~DeckWriter() {
    if (early_ != nullptr) std::fclose(early_);
}

void DeckWriter::streamName(std::string_view name) {
    DeckValues values;
    values.streamName = std::string(name);
    streamRecord_ = RecordText(RecordRole::StreamName, "the stream name record", names_).of(values);
    // Blanks at the end of a name only pad its field: the deck reads without them.
    DeckValues expected;
    expected.streamName = withoutPadding(name);
    expected.cases.emplace_back().endFlag = 1;
    mustReadBack(withEmptyLastCase(streamRecord_), expected);
    haveStreamName_ = true;
    // Nothing goes out before the first cases are read back, unless cases wait for it.
    if (early_ != nullptr) passHead();
}

void DeckWriter::passHead() {
    headPassed_ = true;
    sink_(streamRecord_);
    if (early_ == nullptr) return;
    std::rewind(early_);
    std::array<char, 1 << 16> block{};
    for (std::size_t count; (count = std::fread(block.data(), 1, block.size(), early_)) > 0;) {
        sink_({block.data(), count});
    }
    if (std::ferror(early_)) throw std::runtime_error("the cases before the stream name cannot be read back");
    std::fclose(early_);
    early_ = nullptr;
}

void DeckWriter::addCase(const CaseValues& oneCase, bool last) {
    const std::string where = "case " + std::to_string(cases_ + 1);
    const std::string_view endFlag = fieldOf(&CaseValues::endFlag).name;
    if (last && oneCase.endFlag != 1) {
        throw FieldValueError(where + ", " + std::string(endFlag) + " " + std::to_string(oneCase.endFlag) +
                                  ": the last case needs end flag 1, or aki reads on past the end of the deck",
                              fieldOf(&CaseValues::endFlag), 0);
    }
    if (!last && oneCase.endFlag == 1) {
        throw FieldValueError(where + ", " + std::string(endFlag) +
                                  " 1: aki stops reading after this case, so the cases after it would "
                                  "never be read",
                              fieldOf(&CaseValues::endFlag), 0);
    }
    std::string records = RecordText(RecordRole::FirstParameters, where, names_).of(oneCase);
    const std::size_t secondAt = records.size();
    records += RecordText(RecordRole::SecondParameters, where, names_).of(oneCase);
    if (oneCase.stations.size() >= static_cast<std::size_t>(StationCapacity)) {
        throw FieldValueError(where + " has " + std::to_string(oneCase.stations.size()) +
                                  " stations; a case holds at most " + std::to_string(StationCapacity - 1),
                              fieldOf(&CaseValues::stations), oneCase.stations.size());
    }
    records += RecordText(RecordRole::StationCount, where, names_).of(oneCase);
    for (std::size_t k = 0; k < oneCase.stations.size(); ++k) {
        records += RecordText(RecordRole::Station, where + ", station " + std::to_string(k + 1), names_, k + 1)
                       .of(oneCase.stations[k]);
    }
    ++cases_;
    lastEndFlagAt_ = heldRecords_.size() + secondAt + static_cast<std::size_t>(fieldOf(&CaseValues::endFlag).first - 1);
    heldRecords_ += records;
    CaseValues& expected = heldValues_.emplace_back(oneCase);
    for (StationValues& station : expected.stations) station.name = withoutPadding(station.name);
    if (heldRecords_.size() >= kHeldBytes) checkAndPass();
}

void DeckWriter::finish() {
    if (cases_ == 0) throw InputError("a deck needs at least one case");
    checkAndPass();
    if (!haveStreamName_) throw InputError("a deck needs a stream name");
}

// The held cases are read back as a deck of their own, the last of them given end
// flag 1 there so that the reads stop after it, behind a blank stream name.
void DeckWriter::checkAndPass() {
    if (heldValues_.empty()) return;
    const EditItem& endFlagEdit = fieldOf(&CaseValues::endFlag).edit;
    const std::string endFlagText = heldRecords_.substr(lastEndFlagAt_, static_cast<std::size_t>(endFlagEdit.width));
    DeckValues expected;
    expected.cases = std::move(heldValues_);
    expected.cases.back().endFlag = 1;
    std::string deck = "\r\n" + heldRecords_;
    deck.replace(2 + lastEndFlagAt_, endFlagText.size(), rightJustified("1", endFlagEdit.width));
    mustReadBack(deck, expected);
    heldValues_.clear();
    pass(heldRecords_);
    heldRecords_.clear();
}

void DeckWriter::pass(std::string_view bytes) {
    if (haveStreamName_) {
        if (!headPassed_) passHead();
        sink_(bytes);
        return;
    }
    if (early_ == nullptr) early_ = std::tmpfile();
    if (early_ == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), early_) != bytes.size()) {
        throw std::runtime_error("no temporary file for the cases before the stream name");
    }
}

std::string deckText(const DeckValues& values) {
    if (values.cases.empty()) throw InputError("a deck needs at least one case");
    std::string deck;
    DeckWriter writer([&deck](std::string_view bytes) { deck += bytes; });
    writer.streamName(values.streamName);
    for (std::size_t n = 0; n < values.cases.size(); ++n) writer.addCase(values.cases[n], n + 1 == values.cases.size());
    writer.finish();
    return deck;
}

}  // namespace aki::deck
