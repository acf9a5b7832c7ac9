/*
 * Turns a stored printer into the dialog's text fields and back, and words the lines that the
 * printers screen shows for printers and jobs. PrinterForm::of() fills the form,
 * printerAddressProblem() judges it, and printerFromForm() builds the record to save. The last one
 * replaces unreadable numbers with defaults and checks no range, so the address check has to pass
 * before it is called.
 */
#include "features/printing/presentation/printer_form.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "core/i18n/tr.h"

namespace tolv {
namespace {

// toInt() fails on blank text, on trailing letters and on a number too large for int, and each of
// these gives the fallback: " 9100 " reads as 9100, "91a" as the fallback.
int wholeNumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

PrinterForm PrinterForm::of(const std::optional<PrinterConfig>& printer) {
    PrinterForm f;
    // A new printer keeps the defaults of PrinterForm, which differ from those of PrinterConfig:
    // it starts as a Windows printer, not a network one.
    if (!printer) return f;
    f.name = printer->name;
    f.connection = printer->connection;
    f.host = printer->host;
    f.port = QString::number(printer->port);
    f.windowsName = printer->windowsName;
    f.width = printer->paperWidthMm;
    f.charset = printer->charset;
    f.codeTable = QString::number(printer->codeTable);
    f.roles = printer->roles;
    f.categories = printer->categoryCodes;
    return f;
}

bool isValidPrinterHost(const QString& host) {
    // 253 characters is the longest a DNS name can be in text form.
    if (host.isEmpty() || host.size() > 253) return false;
    QHostAddress address;
    // Addresses are tried before names, since the digits test and the label pattern below would
    // turn down a valid IPv4 or IPv6 address.
    if (address.setAddress(host)) return true;
    // Digits and dots only would be a malformed IPv4 address, not a name.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(host).hasMatch()) return false;
    // One label: 1 + 61 + 1 characters at most, which is the DNS limit of 63, with no hyphen at
    // either end. split() keeps empty parts, so "till..bar" and "till." fail here too.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch()) return false;
    return true;
}

QString printerAddressProblem(const PrinterForm& form) {
    if (form.connection != PrinterConnection::network) return {};
    if (!isValidPrinterHost(form.host.trimmed())) return tolv::tr("Enter the printer's IP address or host name.");
    bool ok = false;
    // A blank port is refused here, so after this check the 9100 fallback in printerFromForm()
    // serves Windows printers alone.
    const int port = form.port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return tolv::tr("The port must be a number from 1 to 65535.");
    return {};
}

PrinterConfig printerFromForm(const PrinterForm& form, const std::optional<QString>& id, const QDateTime& now) {
    PrinterConfig p;
    p.id = id ? *id : newPrinterId(now);
    p.name = form.name.trimmed().isEmpty() ? QStringLiteral("Printer") : form.name.trimmed();
    p.connection = form.connection;
    p.host = form.host.trimmed();
    p.port = wholeNumberOr(form.port, 9100);
    p.windowsName = form.windowsName;
    p.paperWidthMm = form.width;
    p.roles = form.roles;
    p.charset = form.charset;
    p.codeTable = wholeNumberOr(form.codeTable, 16);
    p.categoryCodes = form.categories;
    return p;
}

QString preselectedWindowsPrinter(const QStringList& names) {
    // The order of the list decides, not the kind of match: the first name that meets either test
    // wins.
    for (const QString& n : names)
        if (n.toLower().contains(QLatin1String("rongta")) || n.toUpper().startsWith(QLatin1String("RP"))) return n;
    return names.isEmpty() ? QString() : names.first();
}

QString printerSubtitle(const PrinterConfig& printer) {
    QStringList parts{printer.address(), QString::number(printer.paperWidthMm) + QStringLiteral(" mm")};
    if (printer.hasRole(PrinterRole::receipt)) parts << tolv::tr("receipt");
    if (!printer.categoryCodes.isEmpty()) parts << tolv::tr("{0} categories", printer.categoryCodes.size());
    return parts.join(QStringLiteral(" · "));
}

QString printJobTime(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM HH:mm")); }

QString pendingJobStatus(const PrintJob& job) {
    if (job.status == PrintJobStatus::printing)
        return tolv::tr("Printing on {0}", job.claimedBy.value_or(QStringLiteral("?")));
    return tolv::tr("NOT printed yet — waiting for a till with the printer");
}

QString recentJobSubtitle(const PrintJob& job) {
    QString who = job.printedBy.value_or(QStringLiteral("?"));
    if (job.printedByUser && !job.printedByUser->isEmpty()) who += QStringLiteral(" · ") + *job.printedByUser;
    // A job without a printing time shows the time it was created.
    const QString when = printJobTime(job.printedAt.value_or(job.createdAt));
    // Any status but done is worded as removed, so callers must pass finished jobs only.
    return job.status == PrintJobStatus::done ? tolv::tr("Printed by {0} · {1}", who, when)
                                              : tolv::tr("Removed without printing by {0} · {1}", who, when);
}

}  // namespace tolv
