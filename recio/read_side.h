// The read side of the record operations: records cut from the file through the
// connection's block buffer, fields converted to values.
#pragma once

#include <cstdint>

#include "recio/walk.h"
#include "recio/units.h"

namespace aki {

class ReadSide final : public RecordSide {
public:
    // The begin step of a read statement: reading goes on where the last one stopped.
    explicit ReadSide(Connection& connection) : connection_(connection) {}

    void putLiteral(std::string_view text) override;
    void skipColumns(std::int32_t count) override;
    void transferField(const IoItem& item, const EditItem& field) override;
    void endRecord() override;

private:
    // The next byte, loading a block when the buffer is used up; not taken.
    unsigned char peek();
    // Runs transfer(peek, take) over the bytes of a field of the given width, giving it
    // the quicker pair when the whole field is in the buffer; returns its result.
    template <typename Transfer>
    std::int32_t overFieldBytes(std::int32_t width, Transfer transfer);
    void readCharacters(char* variable, std::int32_t length, std::int32_t width);
    // Collects the characters of a numeric field that carry its value.
    std::string_view collectNumber(std::int32_t width);

    Connection& connection_;
    char numberText_[MaxNumericWidth];
};

// Loads the next block of the file into the buffer. A run of Ctrl-Z and NUL bytes that
// reaches the end of the file is not part of it, and a last record without a line end
// gets one. Past the end, the run stops with the end-of-file error.
void fillBuffer(Connection& connection);

}  // namespace aki
