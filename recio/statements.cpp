#include "recio/statements.h"

#include "recio/read_side.h"
#include "recio/units.h"
#include "recio/walk.h"
#include "recio/write_side.h"

namespace aki {

using format_detail::transferAll;

Connection& beginFormattedStatement(int unit, StatementKind kind) {
    Connection& connection = selectUnit(unit, kind);
    const RecordKind recordKind = connection.attributes.recordKind;
    if (recordKind != RecordKind::Terminal && recordKind != RecordKind::FormattedSequential) {
        ioErrorStop(msg::FormattedNotConsistent);
    }
    return connection;
}

void executeWrite(int unit, RecordFormat format, IoList list) {
    Connection& connection = beginFormattedStatement(unit, StatementKind::Write);
    WriteSide side(connection);
    transferAll(StatementKind::Write, format, list, side);
}

void executeRead(int unit, RecordFormat format, IoList list) {
    readRecord(beginFormattedStatement(unit, StatementKind::Read), format, list);
}

void readRecord(Connection& connection, RecordFormat format, IoList list) {
    if (connection.attributes.readObserver != nullptr) [[unlikely]]
        connection.attributes.readObserver->recordBegins(format, readPosition(connection));
    ReadSide side(connection);
    transferAll(StatementKind::Read, format, list, side);
}

}  // namespace aki
