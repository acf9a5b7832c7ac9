#pragma once
// One sale document: an open, completed or cancelled counter ticket, a table's open order
// (id = table id) or an invoice. Subtotal, discount and total are worked out from the
// lines on each call and never read from the document.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/b2b_buyer.h"
#include "features/sales/domain/ticket_line.h"
#include "platform/store/value.h"

namespace tolv {

enum class TicketStatus { open, completed, cancelled };

struct Ticket {
    QString id;
    QString label;
    QString customerCode;
    std::optional<B2bBuyer> buyer;
    QString locationCode;
    std::vector<TicketLine> lines;
    QString operatorUid;
    QString operatorName;
    QString paymentMethod;  // a PaymentMethod code or ""
    QString discountType;   // "percent", "value" or ""
    double discountValue = 0;
    QString note;
    std::optional<QDateTime> completedAt;  // "completedAt", else "invoicedAt"
    std::optional<QDateTime> createdAt;
    std::optional<QString> tableId;
    int currentRound = 0;  // the last round sent to the kitchen and bar
    std::optional<QString> invoiceNumber;  // "fiscal"."invoiceNumber"
    std::optional<QString> iic;            // "fiscal"."iic"
    bool nonFiscal = false;
    // Read with their kinds; the receipt reads what it needs from the document itself.
    TicketStatus status = TicketStatus::open;
    std::optional<QString> zoneId;
    std::optional<QString> fiscalLink;  // "fiscal"."link"

    // throws RecordFormatError on a value of the wrong kind
    static Ticket fromDoc(const QString& id, const store::Map& data);

    double subtotal() const;
    double discountAmount() const;
    double total() const { return subtotal() - discountAmount(); }
    bool hasPendingLines() const;

    bool operator==(const Ticket&) const = default;
};

// A "lines" list: entries that are not maps are skipped, the others read in order.
std::vector<TicketLine> readLines(const store::List* list);

}  // namespace tolv
