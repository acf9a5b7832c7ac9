/*
 * Builds a shift from its stored fields, reading each through one FieldReader made for that
 * document.
 */
#include "features/shift/domain/pos_shift.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

PosShift PosShift::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("shift %1").arg(id));
    PosShift s;
    s.id = id;
    s.operatorUid = r.text(QStringLiteral("operatorUid"));
    s.operatorName = r.text(QStringLiteral("operatorName"));
    s.openingCash = r.number(QStringLiteral("openingCash"));
    // Stays empty when absent, so a drawer not yet counted differs from one counted as 0.
    s.closingCash = r.optionalNumber(QStringLiteral("closingCash"));
    s.openedAt = r.dateTime(QStringLiteral("openedAt"));
    s.closedAt = r.dateTime(QStringLiteral("closedAt"));
    // Without a status the shift counts as open.
    s.status = r.text(QStringLiteral("status"), QStringLiteral("open"));
    return s;
}

}  // namespace tolv
