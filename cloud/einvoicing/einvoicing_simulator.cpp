/*
 * Issues invoice numbers, signed codes and verification links, and registers cash declarations and
 * taxpayers, all in SQLite tables that outlive the process. issue takes a number from a counter
 * row, signs the request with it, builds the link from the signature and stores the result under
 * the operation's id and seq; giveBack undoes this in reverse. Each of the writing methods does
 * its reads and writes inside one db_->immediate call. Amounts are compared, stored and signed as
 * whole cents. The mode acts only through reach, which issue and declareCash do not call, so a
 * caller that wants an outage or a delay awaits reach first.
 */
#include "cloud/einvoicing/einvoicing_simulator.h"

#include <sodium.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <cmath>
#include <stdexcept>

#include "cloud/server/call_status.h"
#include "platform/sqlite/connection.h"

namespace cloud {
namespace {

// IF NOT EXISTS lets the constructor run this on an existing file and keep its rows. The primary
// key (op_id, seq) of the issued table is what ties a repeated request to its first answer. The
// two kind columns differ: counters hold counterKind's text, where corrections count as "invoice",
// while issued rows hold kindText's, where they stay "correction".
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS _cloud_einvoice_counters(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  year INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY(company_id, business_unit_id, kind, year));
CREATE TABLE IF NOT EXISTS _cloud_einvoice_issued(
  op_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  invoice_number TEXT NOT NULL,
  iic TEXT NOT NULL,
  fic TEXT NOT NULL,
  link TEXT NOT NULL,
  total_cents INTEGER NOT NULL,
  issued_ms INTEGER NOT NULL,
  PRIMARY KEY(op_id, seq));
CREATE INDEX IF NOT EXISTS _cloud_einvoice_issued_by_unit
  ON _cloud_einvoice_issued(company_id, business_unit_id);
CREATE TABLE IF NOT EXISTS _cloud_einvoice_cash(
  op_id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  fic TEXT NOT NULL,
  amount_cents INTEGER NOT NULL,
  declared_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS _cloud_einvoice_taxpayers(
  tin TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  town TEXT NOT NULL,
  country TEXT NOT NULL);
)sql";

constexpr double kMaxAmount = 1000000000;

// Whole cents of an amount the service takes: finite and within a billion either way.
qint64 cents(double amount) {
    // The check comes before the conversion because llround has no defined result for NaN,
    // infinity or a value too large for its type. At the limit the result is 100000000000 cents,
    // far inside qint64.
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount)
        throw CallError(Status::InvalidArgument,
                        QStringLiteral("The e-invoicing service takes amounts of at most %1.").arg(qint64(kMaxAmount)));
    // Rounds rather than truncates: 19.99 * 100 is slightly below 1999 in binary floating point,
    // and a plain cast would give 1998.
    return static_cast<qint64>(std::llround(amount * 100.0));
}

// The sign is written separately because whole loses it for amounts under one unit: -5 cents gives
// whole 0 and part 5, hence "-0.05". The part is padded to two digits, so 1205 gives "12.05" and
// not "12.5".
QString moneyText(qint64 cents) {
    const qint64 whole = std::llabs(cents) / 100, part = std::llabs(cents) % 100;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? QStringLiteral("-") : QString()).arg(whole).arg(part, 2, 10, QLatin1Char('0'));
}

QString kindText(EInvoiceKind kind) {
    switch (kind) {
    case EInvoiceKind::Invoice: return QStringLiteral("invoice");
    case EInvoiceKind::Order: return QStringLiteral("order");
    case EInvoiceKind::Correction: return QStringLiteral("correction");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("invoice");
}

// Corrections are invoices too and share their numbering.
QString counterKind(EInvoiceKind kind) {
    // With invoice 7 as the last one, a correction becomes 8 and the next invoice 9, while orders
    // keep counting on their own row. giveBack maps stored kinds through here as well, so that it
    // finds the row issue used.
    return kind == EInvoiceKind::Order ? QStringLiteral("order") : QStringLiteral("invoice");
}

// Local time with its offset, as the service stamps an invoice.
QString issuedTimeText(qint64 ms) {
    // A date-time in plain local time prints no offset in ISO form; converting it to a fixed
    // offset adds one, as in 2025-06-01T14:30:00+02:00. Milliseconds are dropped. Both the
    // signature and the link use this text, so a change here alters the codes signed from then on.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray deriveKey(const QByteArray& configured) {
    // An empty setting stays an empty key instead of becoming the hash of nothing; hasKey,
    // signature and issue all test for that emptiness.
    if (configured.isEmpty()) return {};
    // Hashing turns a configured key of whatever length into exactly the length libsodium
    // recommends for a keyed hash, which signature then relies on.
    QByteArray out(crypto_generichash_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                       reinterpret_cast<const unsigned char*>(configured.constData()),
                       static_cast<unsigned long long>(configured.size()), nullptr, 0);
    return out;
}

[[noreturn]] void unavailable() {
    throw CallError(Status::Unavailable,
                    QStringLiteral("The e-invoicing service cannot be reached (e-invoicing simulator, mode down)."));
}

}  // namespace

std::optional<EInvoiceMode> einvoiceModeFromText(const QString& text) {
    // Trimming lets a mode file end with a line break: " Down\n" reads as Down. Other text gives
    // nullopt, which mode() takes as "no mode in the file".
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("up")) return EInvoiceMode::Up;
    if (t == QLatin1String("down")) return EInvoiceMode::Down;
    if (t == QLatin1String("slow")) return EInvoiceMode::Slow;
    if (t == QLatin1String("refuse")) return EInvoiceMode::Refuse;
    return std::nullopt;
}

QString einvoiceModeText(EInvoiceMode mode) {
    switch (mode) {
    case EInvoiceMode::Up: return QStringLiteral("up");
    case EInvoiceMode::Down: return QStringLiteral("down");
    case EInvoiceMode::Slow: return QStringLiteral("slow");
    case EInvoiceMode::Refuse: return QStringLiteral("refuse");
    }
    return QStringLiteral("up");
}

EInvoicingSimulator::EInvoicingSimulator(const QString& databasePath, EInvoicingSettings settings,
                                         async::Scheduler& scheduler)
    : db_(std::make_unique<sqlite::Connection>(databasePath, "e-invoicing simulator database")),
      settings_(std::move(settings)),
      scheduler_(scheduler) {
    // libsodium returns 1 when it was already initialised, so only a negative result is a failure.
    // This has to come before deriveKey, which calls into the library.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    db_->immediate([&] { db_->exec(kSchema); });
    key_ = deriveKey(settings_.key);
}

// Defined here because the header only forward-declares sqlite::Connection, and unique_ptr needs
// the complete type to delete it.
EInvoicingSimulator::~EInvoicingSimulator() = default;

EInvoiceMode EInvoicingSimulator::mode() const {
    if (!settings_.modeFile.isEmpty()) {
        QFile file(settings_.modeFile);
        if (file.open(QIODevice::ReadOnly)) {
            // At most 64 bytes are read, enough for a mode word with some white space. A file that
            // is missing, unreadable or holds no known word is no error: the set mode applies.
            if (const auto fromFile = einvoiceModeFromText(QString::fromUtf8(file.read(64)))) return *fromFile;
        }
    }
    return settings_.mode;
}

// Shows in mode() only while the mode file holds no valid mode, since the file wins.
void EInvoicingSimulator::setMode(EInvoiceMode mode) { settings_.mode = mode; }

void EInvoicingSimulator::setSlowDelay(async::Duration delay) { settings_.slowDelay = delay; }

async::Future<void> EInvoicingSimulator::reach() {
    // Read once, so that the checks below judge the same mode even if the file changes between
    // them.
    const EInvoiceMode now = mode();
    if (now == EInvoiceMode::Down) unavailable();
    if (now == EInvoiceMode::Refuse)
        throw CallError(Status::FailedPrecondition,
                        QStringLiteral("The e-invoicing service refused the request (e-invoicing simulator, mode refuse)."));
    if (now == EInvoiceMode::Slow) {
        co_await async::delay(settings_.slowDelay, scheduler_);
        // The service may have gone away while the answer was on its way.
        if (mode() == EInvoiceMode::Down) unavailable();
    }
}

QString EInvoicingSimulator::signature(const EInvoiceRequest& request, qint64 issuedAtMs,
                                       const QString& invoiceNumber, double total) const {
    // issue checks the key too, but this method is public and can be called directly; without the
    // check an empty key would yield an unkeyed hash that anyone could compute.
    if (key_.isEmpty()) throw CallError(Status::FailedPrecondition, QStringLiteral("The e-invoicing simulator has no signing key."));
    // Every part is length-prefixed, so that no two different requests give one message.
    QByteArray message;
    // The order of the parts belongs to the signature: reordering, adding or dropping one changes
    // the code of every document. Time and money go in as the same texts the link shows.
    for (const QString& part : {request.sellerNipt, request.companyId, request.businessUnitId, request.businessUnitCode,
                                kindText(request.kind), issuedTimeText(issuedAtMs), invoiceNumber,
                                moneyText(cents(total)), request.opId, QString::number(request.seq),
                                request.correctsIic, request.correctsInvoiceNumber}) {
        const QByteArray bytes = part.toUtf8();
        // The parts "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; joined without
        // lengths both would be "abc". The length counts UTF-8 bytes, not characters.
        message += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()),
                       reinterpret_cast<const unsigned char*>(key_.constData()), static_cast<size_t>(key_.size()));
    // 16 bytes make the 32 hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex().toUpper());
}

// Needs iic, issuedAtMs, invoiceNumber and total already set in issued, so it runs after
// signature.
QString EInvoicingSimulator::linkFor(const EInvoiceRequest& request, const IssuedEInvoice& issued) const {
    QUrl url(settings_.verifyBaseUrl);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("iic"), issued.iic);
    query.addQueryItem(QStringLiteral("nipt"), request.sellerNipt);
    query.addQueryItem(QStringLiteral("issued"), issuedTimeText(issued.issuedAtMs));
    query.addQueryItem(QStringLiteral("number"), issued.invoiceNumber);
    query.addQueryItem(QStringLiteral("bu"), request.businessUnitCode);
    query.addQueryItem(QStringLiteral("total"), moneyText(cents(issued.total)));
    // The query is already percent-encoded, so it is set in strict mode, which takes it as it
    // stands instead of repairing it.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

IssuedEInvoice EInvoicingSimulator::issue(const EInvoiceRequest& request) {
    if (key_.isEmpty())
        throw CallError(Status::FailedPrecondition,
                        QStringLiteral("The e-invoicing simulator has no signing key (--einvoice-key-file or "
                                       "TOLV_EINVOICE_KEY)."));
    // Converted before the transaction, so that a refused total uses up no number.
    const qint64 totalCents = cents(request.total);
    return db_->immediate([&]() -> IssuedEInvoice {
        IssuedEInvoice out;
        // Taken back from the cents, so that the returned, signed and linked totals agree: 19.994
        // becomes 19.99 in all of them.
        out.total = static_cast<double>(totalCents) / 100.0;
        auto existing = db_->prepare(
            "SELECT invoice_number, fic, total_cents, issued_ms, iic, link FROM _cloud_einvoice_issued "
            "WHERE op_id = ?1 AND seq = ?2");
        existing.bind(1, request.opId).bind(2, qint64(request.seq));
        if (existing.step()) {
            out.invoiceNumber = existing.text(0);
            out.fic = existing.text(1);
            // The total alone decides whether the stored answer still holds. When it does, time,
            // code and link come back unchanged, so a retry gets the identical invoice.
            if (existing.int64(2) == totalCents) {
                out.issuedAtMs = existing.int64(3);
                out.iic = existing.text(4);
                out.link = existing.text(5);
                return out;
            }
            // The total changed, say from 12.00 to 15.00: number and fic stay, while time, code
            // and link are made anew. Storing the new cents lets a further repeat with 15.00 take
            // the branch above.
            out.issuedAtMs = scheduler_.nowMs();
            out.iic = signature(request, out.issuedAtMs, out.invoiceNumber, out.total);
            out.link = linkFor(request, out);
            db_->prepare(
                   "UPDATE _cloud_einvoice_issued SET iic = ?3, link = ?4, total_cents = ?5, issued_ms = ?6 "
                   "WHERE op_id = ?1 AND seq = ?2")
                .bind(1, request.opId)
                .bind(2, qint64(request.seq))
                .bind(3, out.iic)
                .bind(4, out.link)
                .bind(5, totalCents)
                .bind(6, out.issuedAtMs)
                .run();
            return out;
        }

        out.issuedAtMs = scheduler_.nowMs();
        // The year in local time, matching the date issuedTimeText prints. A new year finds no
        // counter row, so numbering restarts at 1.
        const qint64 year = QDateTime::fromMSecsSinceEpoch(out.issuedAtMs).date().year();
        const QString kind = counterKind(request.kind);
        // The first document of a unit, kind and year inserts the row with 1; later ones hit the
        // conflict and add 1. After giveBack has lowered a counter to 0, the same update yields 1
        // again.
        db_->prepare(
               "INSERT INTO _cloud_einvoice_counters(company_id, business_unit_id, kind, year, last_number) "
               "VALUES(?1, ?2, ?3, ?4, 1) ON CONFLICT(company_id, business_unit_id, kind, year) "
               "DO UPDATE SET last_number = last_number + 1")
            .bind(1, request.companyId)
            .bind(2, request.businessUnitId)
            .bind(3, kind)
            .bind(4, year)
            .run();
        auto counter = db_->prepare(
            "SELECT last_number FROM _cloud_einvoice_counters "
            "WHERE company_id = ?1 AND business_unit_id = ?2 AND kind = ?3 AND year = ?4");
        counter.bind(1, request.companyId).bind(2, request.businessUnitId).bind(3, kind).bind(4, year);
        // The result needs no test, as the statement before has just made sure of the row.
        counter.step();
        out.invoiceNumber = QStringLiteral("%1/%2").arg(counter.int64(0)).arg(year);
        out.fic = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The code covers the number and the link carries the code, which fixes the order: number,
        // signature, link, then the insert.
        out.iic = signature(request, out.issuedAtMs, out.invoiceNumber, out.total);
        out.link = linkFor(request, out);
        db_->prepare(
               "INSERT INTO _cloud_einvoice_issued(op_id, seq, company_id, business_unit_id, kind, invoice_number, "
               "iic, fic, link, total_cents, issued_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
            .bind(1, request.opId)
            .bind(2, qint64(request.seq))
            .bind(3, request.companyId)
            .bind(4, request.businessUnitId)
            .bind(5, kindText(request.kind))
            .bind(6, out.invoiceNumber)
            .bind(7, out.iic)
            .bind(8, out.fic)
            .bind(9, out.link)
            .bind(10, totalCents)
            .bind(11, out.issuedAtMs)
            .run();
        return out;
    });
}

void EInvoicingSimulator::giveBack(const QString& opId) {
    db_->immediate([&] {
        auto issued = db_->prepare(
            "SELECT seq, company_id, business_unit_id, kind, invoice_number FROM _cloud_einvoice_issued "
            "WHERE op_id = ?1 ORDER BY seq DESC");
        issued.bind(1, opId);
        struct Row {
            qint64 seq;
            QString companyId, businessUnitId, kind, number;
        };
        // The rows are collected first because the loop below deletes from the table this query
        // reads.
        std::vector<Row> rows;
        while (issued.step())
            rows.push_back({issued.int64(0), issued.text(1), issued.text(2), issued.text(3), issued.text(4)});
        // The last group of a split took the highest number: given back first.
        for (const Row& row : rows) {
            // "8/2025" splits into the number 8 and the counter's year 2025. The year comes from
            // the number and not from today, so giving back after New Year still reaches the old
            // counter.
            const QStringList parts = row.number.split(QLatin1Char('/'));
            if (parts.size() != 2) continue;
            const QString kind = counterKind(row.kind == QLatin1String("order") ? EInvoiceKind::Order : EInvoiceKind::Invoice);
            // Lowers the counter only if this number is still its last. With 7 and 8 taken by this
            // operation and the counter at 8, row 8 brings it to 7 and row 7 to 6; if another
            // operation already holds 9, neither matches and both rows stay.
            auto taken = db_->prepare(
                "UPDATE _cloud_einvoice_counters SET last_number = last_number - 1 "
                "WHERE company_id = ?1 AND business_unit_id = ?2 AND kind = ?3 AND year = ?4 AND last_number = ?5");
            taken.bind(1, row.companyId)
                .bind(2, row.businessUnitId)
                .bind(3, kind)
                .bind(4, parts[1].toLongLong())
                .bind(5, parts[0].toLongLong())
                .run();
            // Has to be read right after the update, as it reports the latest change on the
            // connection. Zero means the counter has moved on, and the row is kept.
            if (sqlite3_changes(db_->handle()) == 0) continue;
            db_->prepare("DELETE FROM _cloud_einvoice_issued WHERE op_id = ?1 AND seq = ?2")
                .bind(1, opId)
                .bind(2, row.seq)
                .run();
        }
    });
}

QString EInvoicingSimulator::declareCash(const QString& opId, const QString& companyId, const QString& businessUnitId,
                                         double amount) {
    return db_->immediate([&]() -> QString {
        auto existing = db_->prepare("SELECT fic FROM _cloud_einvoice_cash WHERE op_id = ?1");
        existing.bind(1, opId);
        // A repeat returns before the amount is looked at, so the amount first declared stays on
        // record.
        if (existing.step()) return existing.text(0);
        const QString fic = QUuid::createUuid().toString(QUuid::WithoutBraces);
        db_->prepare(
               "INSERT INTO _cloud_einvoice_cash(op_id, company_id, business_unit_id, fic, amount_cents, declared_ms) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
            .bind(1, opId)
            .bind(2, companyId)
            .bind(3, businessUnitId)
            .bind(4, fic)
            .bind(5, cents(amount))
            .bind(6, scheduler_.nowMs())
            .run();
        return fic;
    });
}

std::vector<Taxpayer> EInvoicingSimulator::findTaxpayers(const QString& term, int limit) const {
    // Matched here rather than with LIKE, whose wildcards the term could carry.
    auto st = db_->prepare("SELECT tin, name, address, town, country FROM _cloud_einvoice_taxpayers ORDER BY tin");
    std::vector<Taxpayer> out;
    // The limit is tested before the next row is fetched, so a limit of 0 or less gives an empty
    // list. An empty term matches each row, giving the first entries by tax number.
    while (static_cast<int>(out.size()) < limit && st.step()) {
        Taxpayer t{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
        if (t.tin.startsWith(term, Qt::CaseInsensitive) || t.name.contains(term, Qt::CaseInsensitive))
            out.push_back(std::move(t));
    }
    return out;
}

bool EInvoicingSimulator::putTaxpayer(const Taxpayer& t) {
    return db_->immediate([&]() -> bool {
        auto current = db_->prepare("SELECT name, address, town, country FROM _cloud_einvoice_taxpayers WHERE tin = ?1");
        current.bind(1, t.tin);
        // An identical entry is left alone and reported as unchanged. The tax number is not
        // compared, since the query selected by it.
        if (current.step() && current.text(0) == t.name && current.text(1) == t.address &&
            current.text(2) == t.town && current.text(3) == t.country)
            return false;
        db_->prepare(
               "INSERT INTO _cloud_einvoice_taxpayers(tin, name, address, town, country) VALUES(?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(tin) DO UPDATE SET name = excluded.name, address = excluded.address, "
               "town = excluded.town, country = excluded.country")
            .bind(1, t.tin)
            .bind(2, t.name)
            .bind(3, t.address)
            .bind(4, t.town)
            .bind(5, t.country)
            .run();
        return true;
    });
}

// Counts rows of all kinds. A repeated request counts once, and a number given back no longer
// counts.
int EInvoicingSimulator::issuedCount(const QString& companyId, const QString& businessUnitId) const {
    auto st = db_->prepare(
        "SELECT COUNT(*) FROM _cloud_einvoice_issued WHERE company_id = ?1 AND business_unit_id = ?2");
    st.bind(1, companyId).bind(2, businessUnitId);
    // COUNT(*) yields one row even when nothing matches, so the step needs no test.
    st.step();
    return static_cast<int>(st.int64(0));
}

}  // namespace cloud
