#include "apps/aki-deck/deck_writer.h"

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

// The forms of a decimal with a point, most readable first: fixed with a leading zero,
// fixed without it, an exponent after E, an exponent after a bare sign.
std::vector<std::string> pointForms(bool negative, Decimal decimal) {
    decimal = normalized(decimal.significand, decimal.exponent);
    const std::string digits = std::to_string(decimal.significand);
    const int length = static_cast<int>(digits.size());
    const int beforePoint = length + decimal.exponent;
    const std::string sign = negative ? "-" : "";
    std::vector<std::string> forms;
    if (decimal.exponent >= 0) {
        forms.push_back(sign + digits + std::string(static_cast<std::size_t>(decimal.exponent), '0') + ".");
    } else if (beforePoint > 0) {
        forms.push_back(sign + digits.substr(0, static_cast<std::size_t>(beforePoint)) + "." +
                        digits.substr(static_cast<std::size_t>(beforePoint)));
    } else {
        const std::string fraction = "." + std::string(static_cast<std::size_t>(-beforePoint), '0') + digits;
        forms.push_back(sign + "0" + fraction);
        forms.push_back(sign + fraction);
    }
    const int scale = beforePoint - 1;
    const std::string mantissa = sign + digits.substr(0, 1) + "." + digits.substr(1);
    forms.push_back(mantissa + "E" + std::to_string(scale));
    forms.push_back(mantissa + (scale < 0 ? "-" : "+") + std::to_string(std::abs(scale)));
    return forms;
}

// The forms without a point, whose digits the field's decimals scale: the digits with
// an exponent after E or a bare sign, or alone. Only where no form with a point fits,
// as for 12345678E9 in F10.6 (1.2345678e10), whose forms with a point are too wide.
std::vector<std::string> impliedPointForms(bool negative, Decimal decimal, std::int32_t decimals) {
    decimal = normalized(decimal.significand, decimal.exponent);
    const std::string digits = (negative ? "-" : "") + std::to_string(decimal.significand);
    const int scale = decimal.exponent + decimals;
    if (scale == 0) return {digits};
    return {digits + "E" + std::to_string(scale), digits + (scale < 0 ? "-" : "+") + std::to_string(std::abs(scale))};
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
    RecordText(RecordRole role, std::string where) : fields_(fieldsOf(role)), where_(std::move(where)) {}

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
        const std::string what = where_ + ", " + std::string(field.name) + " (" + editText(field.edit) + ")";
        if (!std::isfinite(value)) throw InputError(what + ": the value is not a finite number");
        const FieldText text = realFieldText(value, field.edit);
        if (!text.exact) {
            throw InputError(what + ": " + shownValue(value) + " has no text of " + std::to_string(field.edit.width) +
                             " columns that aki reads back to it; the nearest that fits is " + text.text + " (" +
                             shownValue(text.reads) + ")");
        }
        line_ += rightJustified(text.text, field.edit.width);
    }

    void integer(const DeckField& field, std::int32_t value) {
        const std::string text = integerText(value);
        if (static_cast<std::int32_t>(text.size()) > field.edit.width) {
            throw InputError(where_ + ", " + std::string(field.name) + " (" + editText(field.edit) + "): " + text +
                             " is wider than its " + std::to_string(field.edit.width) + " columns");
        }
        line_ += rightJustified(text, field.edit.width);
    }

    // Names keep their bytes; the last field of a record needs no padding.
    void name(const DeckField& field, const std::string& bytes) {
        const std::string what = where_ + ", " + std::string(field.name) + " \"" + shownText(bytes) + "\"";
        if (bytes.find_first_of("\r\n") != std::string::npos)
            throw InputError(what + ": a name cannot hold a line end");
        if (static_cast<std::int32_t>(bytes.size()) > field.edit.width) {
            throw InputError(what + " is " + std::to_string(bytes.size()) + " bytes, longer than its " +
                             std::to_string(field.edit.width) + " columns");
        }
        line_ += bytes;
        if (used_ + 1 < fields_.size()) line_.append(static_cast<std::size_t>(field.edit.width) - bytes.size(), ' ');
    }

    std::span<const DeckField> fields_;
    std::string where_;
    std::size_t used_ = 0;
    std::string line_;
};

}  // namespace

FieldText realFieldText(double value, const EditItem& field) {
    if (value == 0) return {"0.", !std::signbit(value), 0.0};
    const bool negative = std::signbit(value);
    const ShortestDecimal shortest = shortestDecimal(value);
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
                const std::vector<std::string> forms = withPoint
                                                           ? pointForms(negative, candidate)
                                                           : impliedPointForms(negative, candidate, field.decimals);
                for (const std::string& form : forms) {
                    if (static_cast<std::int32_t>(form.size()) > field.width) continue;
                    const RealResult read = parseReal(form, field.decimals);
                    if (read.error != NumberError::None) break;
                    if (bitCast<std::uint64_t>(read.value) == bitCast<std::uint64_t>(value)) return {form, true, value};
                    if (!anyFits || std::fabs(read.value - value) < std::fabs(nearest.reads - value)) {
                        nearest = {form, false, read.value};
                        anyFits = true;
                    }
                    break;  // the forms of one decimal read alike: the first that fits decides
                }
            }
        }
    }
    return nearest;
}

std::string deckText(const DeckValues& values) {
    if (values.cases.empty()) throw InputError("a deck needs at least one case");
    std::string deck = RecordText(RecordRole::StreamName, "the stream name record").of(values);
    const std::string_view endFlag = fieldOf(&CaseValues::endFlag).name;
    for (std::size_t n = 0; n < values.cases.size(); ++n) {
        const CaseValues& oneCase = values.cases[n];
        const std::string where = "case " + std::to_string(n + 1);
        const bool last = n + 1 == values.cases.size();
        if (last && oneCase.endFlag != 1) {
            throw InputError(where + ", " + std::string(endFlag) + " " + std::to_string(oneCase.endFlag) +
                             ": the last case needs end flag 1, or aki reads on past the end of the deck");
        }
        if (!last && oneCase.endFlag == 1) {
            throw InputError(where + ", " + std::string(endFlag) +
                             " 1: aki stops reading after this case, so the cases after it would "
                             "never be read");
        }
        deck += RecordText(RecordRole::FirstParameters, where).of(oneCase);
        deck += RecordText(RecordRole::SecondParameters, where).of(oneCase);
        if (oneCase.stations.size() >= static_cast<std::size_t>(StationCapacity)) {
            throw InputError(where + " has " + std::to_string(oneCase.stations.size()) +
                             " stations; a case holds at most " + std::to_string(StationCapacity - 1));
        }
        deck += RecordText(RecordRole::StationCount, where).of(oneCase);
        for (std::size_t k = 0; k < oneCase.stations.size(); ++k) {
            deck += RecordText(RecordRole::Station, where + ", station " + std::to_string(k + 1)).of(oneCase.stations[k]);
        }
    }
    // Blanks at the end of a name only pad its field: the deck reads without them.
    DeckValues expected = values;
    expected.streamName = withoutPadding(expected.streamName);
    for (CaseValues& oneCase : expected.cases) {
        for (StationValues& station : oneCase.stations) station.name = withoutPadding(station.name);
    }
    const DeckReading reading = readDeck(deck);
    if (reading.ending.status != 0 || !sameValues(valuesOfReading(reading), expected)) {
        throw std::logic_error("the deck made does not read back to its values");
    }
    return deck;
}

}  // namespace aki::deck
