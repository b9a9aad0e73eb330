// A JSON document written as it goes, indented by two blanks. Numbers are written by
// shortestNumberText, which the JSON library does not offer (its dump writes a short
// round-trip form, not always the shortest, as 100.0 and 1e+100); strings are escaped
// by the JSON library.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {

class JsonWriter {
public:
    // names: how name() makes a name's bytes text.
    explicit JsonWriter(NameText names = {}) : names_(names) {}
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The member's name; its value comes next.
    JsonWriter& key(std::string_view name);
    // Deck bytes, made JSON text by jsonTextOfBytes.
    void string(std::string_view bytes);
    // A name of the deck (the stream's, a station's), made text by the NameText.
    void name(std::string_view bytes);
    void number(double value);  // finite
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();

    // The document, with a final line end.
    std::string finish();
    // The text written so far, written to out, for a document written out as it goes;
    // the writer keeps its storage for what comes next.
    void drainTo(std::ostream& out);

private:
    void beginValue();
    void open(char bracket);
    void close(char bracket);
    void newLine();

    NameText names_;
    std::string out_;
    struct Level {
        bool object;
        int members = 0;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace aki::deck
