#include "apps/aki-deck/json_writer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {

void JsonWriter::newLine() {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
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
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    if (plain) {
        out_ += '"';
        out_ += bytes;
        out_ += '"';
        return;
    }
    out_ += nlohmann::json(jsonTextOfBytes(bytes)).dump();
}

void JsonWriter::number(double value) {
    beginValue();
    out_ += shortestNumberText(value);
}

void JsonWriter::integer(std::int64_t value) {
    beginValue();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    beginValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beginValue();
    out_ += "null";
}

std::string JsonWriter::finish() {
    out_ += '\n';
    return std::move(out_);
}

}  // namespace aki::deck
