#pragma once
// A printer of the business unit, as its document under businessUnits/{bu}/printers
// stores it. Plain record, no I/O.
#include <QSet>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

enum class PrinterConnection { network, windows };
enum class PrinterRole { receipt };
enum class PrinterCharset { cp1252, cp858 };

QString memberName(PrinterConnection c);
QString memberName(PrinterRole r);
QString memberName(PrinterCharset c);
// "Windows-1252" or "CP858 (DOS Latin-1 + €)".
QString charsetLabel(PrinterCharset c);

struct PrinterConfig {
    QString id;
    QString name = QStringLiteral("Printer");
    PrinterConnection connection = PrinterConnection::network;
    QString host;
    int port = 9100;
    QString windowsName;
    int paperWidthMm = 80;
    QSet<PrinterRole> roles{PrinterRole::receipt};
    PrinterCharset charset = PrinterCharset::cp1252;
    int codeTable = 16;
    QStringList categoryCodes;  // a set, kept in stored order

    // Throws RecordFormatError on a value of the wrong kind; "id" is required.
    static PrinterConfig fromJson(const store::Map& m);
    // The eleven keys in stored order, "id" first.
    store::Map toJson() const;
    // The document's fields: toJson without "id".
    store::Map toDocument() const;

    bool hasRole(PrinterRole r) const { return roles.contains(r); }
    // "host:port" for a network printer, the Windows name otherwise.
    QString address() const;
    // 48 characters a line above 58 mm, else 32.
    int lineWidth() const { return paperWidthMm > 58 ? 48 : 32; }

    bool operator==(const PrinterConfig&) const = default;
};

// A new printer's id: the time in microseconds since the epoch, in decimal digits; the
// microseconds within now's millisecond come from the system clock, and an id made
// within the same millisecond as the one before is above it, so two never repeat.
QString newPrinterId(const QDateTime& now);

}  // namespace tolv
