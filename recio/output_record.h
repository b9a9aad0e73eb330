// The write side of the record operations: records are assembled straight into the
// connection's block buffer and reach the file, or the screen, a block at a time.
#pragma once

#include <cstdint>

#include "recio/format.h"
#include "recio/os.h"
#include "recio/units.h"
#include "recio/write_convert.h"

namespace aki {

class WriteSide final : public RecordSide {
public:
    // The begin step of a write statement: the first write to a file cuts it.
    explicit WriteSide(Connection& connection);

    void putLiteral(std::string_view text) override;
    void skipColumns(std::int32_t count) override;
    void transferField(const IoItem& item, const EditItem& field) override;
    void endRecord() override;

private:
    void put(const char* text, std::int32_t length);
    void putRepeated(char byte, std::int32_t count);
    void putPendingBlanks();
    void makeRoom();

    Connection& connection_;
    std::uint32_t column_ = 0;         // characters put into the current record
    std::uint32_t pendingBlanks_ = 0;  // blanks owed before the next character
};

// Writes the first count bytes of the buffer to the connection's handle, through the
// carriage control of the console for the terminal kind; then the buffer is empty.
void writeBlock(Connection& connection, std::int32_t count);

// The message for a failed block write.
int writeFailureMessage(os::Failure failure);

}  // namespace aki
