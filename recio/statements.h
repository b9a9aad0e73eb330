// The read and write statements: a unit, a record format and an item list.
#pragma once

#include <initializer_list>

#include "recio/format.h"
#include "recio/io_context.h"
#include "recio/io_list.h"

namespace aki {

struct Connection;
// The connection of a formatted statement's unit, made current; ends the run when the
// unit is connected for another kind of record.
Connection& beginFormattedStatement(int unit, StatementKind kind);

void executeWrite(int unit, RecordFormat format, IoList list);
void executeRead(int unit, RecordFormat format, IoList list);
// The body of a read statement whose unit has been selected: one walk over the format
// and the list, through the connection's buffer.
void readRecord(Connection& connection, RecordFormat format, IoList list);
inline void executeWrite(int unit, RecordFormat format, std::initializer_list<IoItem> list = {}) {
    executeWrite(unit, format, IoList(list.begin(), list.size()));
}
inline void executeRead(int unit, RecordFormat format, std::initializer_list<IoItem> list) {
    executeRead(unit, format, IoList(list.begin(), list.size()));
}

}  // namespace aki
