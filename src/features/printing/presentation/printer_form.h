#pragma once
// The printer dialog's form as plain values, and the rules that turn it into the printer
// to save: defaults for blank fields, the network address check, the Windows printer
// chosen for a new printer, and the texts of the printers screen.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "features/printing/domain/print_job.h"
#include "features/printing/domain/printer_config.h"

namespace tolv {

struct PrinterForm {
    QString name = QStringLiteral("Receipt printer");
    PrinterConnection connection = PrinterConnection::windows;
    QString host = QStringLiteral("192.168.123.100");
    QString port = QStringLiteral("9100");
    QString windowsName;
    int width = 80;
    PrinterCharset charset = PrinterCharset::cp1252;
    QString codeTable = QStringLiteral("16");
    QSet<PrinterRole> roles{PrinterRole::receipt};
    QStringList categories;  // a set, in the order chosen

    // The printer's values, or a new printer's when none.
    static PrinterForm of(const std::optional<PrinterConfig>& printer);
};

// An IPv4 or IPv6 address, or a host name of letters, digits and inner hyphens.
bool isValidPrinterHost(const QString& host);

// For a network printer, what is wrong with its address (a translated text); empty when
// it can be saved. Other printers are not checked: their host and port stay unused.
QString printerAddressProblem(const PrinterForm& form);

// The printer to save: the edited printer's id, else the time in microseconds; a blank
// name gives "Printer", a port or table that is not a whole number 9100 or 16.
PrinterConfig printerFromForm(const PrinterForm& form, const std::optional<QString>& id, const QDateTime& now);

// The installed printer a new printer starts with: the first whose name holds "rongta"
// (any case) or starts with "RP" (any case), else the first; empty without names.
QString preselectedWindowsPrinter(const QStringList& names);

// A tile's subtitle: address, paper width, "receipt", the category count; " · " between.
QString printerSubtitle(const PrinterConfig& printer);

// day.month hours:minutes, each two digits.
QString printJobTime(const QDateTime& t);

// The pending job's second line, and a done or removed job's subtitle.
QString pendingJobStatus(const PrintJob& job);
QString recentJobSubtitle(const PrintJob& job);

}  // namespace tolv
