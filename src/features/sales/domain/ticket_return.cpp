/*
 * Turns a stored returns document into a TicketReturn and sums its returned quantities by item
 * code.
 */
#include "features/sales/domain/ticket_return.h"

#include "features/sales/domain/field_reader.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

TicketReturn TicketReturn::fromDoc(const store::Map& data) {
    const FieldReader r(data, QStringLiteral("TicketReturn"));
    // These reads are made only for their check: the values are dropped, so a wrong kind here
    // fails the whole document although the key is not kept.
    for (const char* key : {"sourceCollection", "shiftId", "operatorUid", "operatorName", "reasonCode", "note"})
        r.optionalText(QString::fromLatin1(key));
    r.boolean(QStringLiteral("isFullReturn"));
    if (const store::Map* f = r.map(QStringLiteral("fiscal")))
        FieldReader(*f, QStringLiteral("TicketReturn.fiscal")).optionalText(QStringLiteral("invoiceNumber"));

    TicketReturn t;
    t.sourceId = r.text(QStringLiteral("sourceId"));
    t.lines = readLines(r.list(QStringLiteral("lines")));
    t.total = r.number(QStringLiteral("total"));
    return t;
}

double TicketReturn::qtyFor(const QString& itemCode) const {
    double sum = 0;
    // Lines may repeat an item code, so matches are added up: 1 and 2 of one code give 3.
    for (const TicketLine& l : lines)
        if (l.itemCode == itemCode) sum += l.qty;
    return sum;
}

}  // namespace tolv
