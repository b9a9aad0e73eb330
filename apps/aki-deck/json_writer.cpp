#include "apps/aki-deck/json_writer.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {

void JsonWriter::newLine() {
    // A line end and the indent of the level, from one run of blanks while it lasts.
    constexpr std::string_view kIndent = "\n                                                                ";
    const std::size_t width = 1 + 2 * levels_.size();
    if (width <= kIndent.size()) {
        out_.append(kIndent.data(), width);
    } else {
        out_ += '\n';
        out_.append(width - 1, ' ');
    }
}

void JsonWriter::beginValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (levels_.back().members++ > 0) out_ += ',';
    newLine();
}

void JsonWriter::open(char bracket) {
    beginValue();
    out_ += bracket;
    levels_.push_back({bracket == '{'});
}

void JsonWriter::close(char bracket) {
    const bool empty = levels_.back().members == 0;
    levels_.pop_back();
    if (!empty) newLine();
    out_ += bracket;
}

void JsonWriter::beginObject() {
    open('{');
}
void JsonWriter::endObject() {
    close('}');
}
void JsonWriter::beginArray() {
    open('[');
}
void JsonWriter::endArray() {
    close(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
    string(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

void JsonWriter::string(std::string_view bytes) {
    beginValue();
    // Printable ASCII without a quote or a backslash is its own JSON text: the common
    // case, written without the library's escaping.
    const bool plain =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) {
        out_ += '"';
        out_ += bytes;
        out_ += '"';
        return;
    }
    out_ += nlohmann::json(jsonTextOfBytes(bytes)).dump();
}

void JsonWriter::name(std::string_view bytes) {
    if (!names_.page()) {
        string(bytes);
        return;
    }
    beginValue();
    out_ += nlohmann::json(names_.text(bytes)).dump();
}

void JsonWriter::number(double value) {
    beginValue();
    char text[kNumberTextBytes];
    out_.append(text, writeShortestNumber(text, value));
}

void JsonWriter::integer(std::int64_t value) {
    beginValue();
    char text[24];
    out_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void JsonWriter::boolean(bool value) {
    beginValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beginValue();
    out_ += "null";
}

void JsonWriter::drainTo(std::ostream& out) {
    out.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
}

std::string JsonWriter::finish() {
    out_ += '\n';
    return std::move(out_);
}

}  // namespace aki::deck
