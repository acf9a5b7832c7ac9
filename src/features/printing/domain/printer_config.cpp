/*
 * Converts printer settings between the stored map and PrinterConfig, and makes ids for new
 * printers. Reading is strict about a missing id and about numbers of the wrong type, but unknown
 * names for connection and charset fall back to network and cp1252. The memberName functions give
 * the texts that toJson writes, and fromJson compares with the same words, so a changed name has
 * to change on both sides or saved settings read back differently.
 */
#include "features/printing/domain/printer_config.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "features/sales/domain/field_reader.h"

namespace tolv {

QString memberName(PrinterConnection c) {
    return c == PrinterConnection::windows ? QStringLiteral("windows") : QStringLiteral("network");
}
// Ignores its argument, so a second role would need a real choice here as well as in fromJson and
// toJson.
QString memberName(PrinterRole) { return QStringLiteral("receipt"); }
QString memberName(PrinterCharset c) {
    return c == PrinterCharset::cp858 ? QStringLiteral("cp858") : QStringLiteral("cp1252");
}
QString charsetLabel(PrinterCharset c) {
    return c == PrinterCharset::cp858 ? QStringLiteral("CP858 (DOS Latin-1 + €)") : QStringLiteral("Windows-1252");
}

namespace {

// An absent field takes the fallback, which fromJson fills with the member's default. A present
// value that is not a number is reported through fail, not replaced.
int wholeNumber(const FieldReader& r, const QString& key, int fallback) {
    const store::Value* v = r.present(key);
    if (!v) return fallback;
    if (!v->isNumber()) r.fail(key, QStringLiteral("a number"));
    return truncateToInt(*v);
}

}  // namespace

PrinterConfig PrinterConfig::fromJson(const store::Map& m) {
    const FieldReader r(m, QStringLiteral("PrinterConfig"));
    PrinterConfig p;
    if (!r.present(QStringLiteral("id"))) r.fail(QStringLiteral("id"), QStringLiteral("a text"));
    p.id = r.text(QStringLiteral("id"));
    p.name = r.text(QStringLiteral("name"), p.name);
    p.connection = r.text(QStringLiteral("connection")) == QLatin1String("windows") ? PrinterConnection::windows
                                                                                     : PrinterConnection::network;
    p.host = r.text(QStringLiteral("host"));
    p.port = wholeNumber(r, QStringLiteral("port"), p.port);
    p.windowsName = r.text(QStringLiteral("windowsName"));
    p.paperWidthMm = wholeNumber(r, QStringLiteral("paperWidthMm"), p.paperWidthMm);
    // A stored list replaces the default roles, so an empty one means no role at all, while a
    // missing one keeps the defaults. Entries other than "receipt" are skipped.
    if (const store::List* roles = r.list(QStringLiteral("roles"))) {
        p.roles.clear();
        for (const store::Value& v : *roles)
            if (v.isString() && v.toString() == memberName(PrinterRole::receipt)) p.roles.insert(PrinterRole::receipt);
    }
    p.charset = r.text(QStringLiteral("charset")) == QLatin1String("cp858") ? PrinterCharset::cp858
                                                                             : PrinterCharset::cp1252;
    p.codeTable = wholeNumber(r, QStringLiteral("codeTable"), p.codeTable);
    if (const store::List* codes = r.list(QStringLiteral("categoryCodes"))) {
        for (const store::Value& v : *codes) {
            const QString code = valueTextForm(v);
            // Drops repeats but keeps the first-seen order: A, B, A reads as A, B.
            if (!p.categoryCodes.contains(code)) p.categoryCodes << code;
        }
    }
    return p;
}

store::Map PrinterConfig::toJson() const {
    store::List roleList;
    if (roles.contains(PrinterRole::receipt)) roleList.emplace_back(memberName(PrinterRole::receipt));
    store::List codes;
    for (const QString& c : categoryCodes) codes.emplace_back(c);
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("connection"), memberName(connection)},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("windowsName"), windowsName},
        {QStringLiteral("paperWidthMm"), paperWidthMm},
        {QStringLiteral("roles"), roleList},
        {QStringLiteral("charset"), memberName(charset)},
        {QStringLiteral("codeTable"), codeTable},
        {QStringLiteral("categoryCodes"), codes},
    };
}

// The map has no id, so whoever reads it back must add one before fromJson, which reports a
// missing id as a failure.
store::Map PrinterConfig::toDocument() const {
    store::Map m = toJson();
    m.remove(QStringLiteral("id"));
    return m;
}

QString PrinterConfig::address() const {
    if (connection == PrinterConnection::windows) return windowsName;
    return host + QLatin1Char(':') + QString::number(port);
}

// The id is now in milliseconds times 1000 plus the system clock's microseconds below one
// millisecond, as decimal text. The last id is shared by the threads of this process only, so it
// doesn't rule out equal ids made by two tills.
QString newPrinterId(const QDateTime& now) {
    static std::atomic<qint64> last{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    qint64 id = now.toMSecsSinceEpoch() * 1000 + micros % 1000;
    qint64 previous = last.load();
    while (true) {
        // Within one millisecond each id goes above the one before.
        const bool sameMillisecond = previous / 1000 == id / 1000;
        // If the last id was 5400 and this one comes out as 5200, both lie in millisecond 5 and
        // the result is 5401. In another millisecond the id is taken as it is, even below the last
        // one when now lies earlier.
        const qint64 next = sameMillisecond ? std::max(id, previous + 1) : id;
        // When another thread got in first, the exchange fails and loads its id into previous, so
        // the next pass compares with that one. A spurious failure just repeats the pass.
        if (last.compare_exchange_weak(previous, next)) {
            id = next;
            break;
        }
    }
    return QString::number(id);
}

}  // namespace tolv
