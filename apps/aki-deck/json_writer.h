// A JSON document written as it goes, indented by two blanks. Numbers are written by
// shortestNumberText, which the JSON library does not offer (its dump writes a short
// round-trip form, not always the shortest, as 100.0 and 1e+100); strings are escaped
// by the JSON library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aki::deck {

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The member's name; its value comes next.
    JsonWriter& key(std::string_view name);
    // Deck bytes, made JSON text by jsonTextOfBytes.
    void string(std::string_view bytes);
    void number(double value);  // finite
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();

    // The document, with a final line end.
    std::string finish();
    // The text written since the last drain, for a document written out as it goes.
    std::string drain() { return std::exchange(out_, {}); }

private:
    void beginValue();
    void open(char bracket);
    void close(char bracket);
    void newLine();

    std::string out_;
    struct Level {
        bool object;
        int members = 0;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace aki::deck
