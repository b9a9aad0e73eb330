#include "recio/format.h"

#include "recio/read_side.h"
#include "recio/write_side.h"
#include "recio/units.h"

namespace aki {

using format_detail::transferAll;
using format_detail::walk;
using format_detail::WalkMode;

Connection& beginFormattedStatement(int unit, StatementKind kind) {
    Connection& connection = selectUnit(unit, kind);
    if (connection.recordKind != RecordKind::Terminal && connection.recordKind != RecordKind::FormattedSequential) {
        ioErrorStop(msg::FormattedNotConsistent);
    }
    return connection;
}

const EditItem& nextDataItem(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    return *walk<WalkMode::FindData>(cursor, format, side);
}

void finishFormat(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    walk<WalkMode::Finish>(cursor, format, side);
}

void transferList(StatementKind direction, RecordFormat format, IoList list, RecordSide& side) {
    transferAll(direction, format, list, side);
}

void executeWrite(int unit, RecordFormat format, IoList list) {
    Connection& connection = beginFormattedStatement(unit, StatementKind::Write);
    WriteSide side(connection);
    transferAll(StatementKind::Write, format, list, side);
}

void executeRead(int unit, RecordFormat format, IoList list) {
    Connection& connection = beginFormattedStatement(unit, StatementKind::Read);
    ReadSide side(connection);
    transferAll(StatementKind::Read, format, list, side);
}

}  // namespace aki
