#pragma once
// The e-invoicing simulator: our stand-in for the outside e-invoicing service behind the
// fiscal functions. It numbers invoices per business unit, kind and year, issues the
// issuer's code NSLF (a keyed signature over everything that tells the document apart:
// seller, business unit, kind, date, number, total, the operation that asked for it and
// the invoice a correction corrects; 32 hex digits), the invoice identifier NIVF (a UUID) and the verification link, registers
// opening cash declarations and answers taxpayer look-ups. Everything it issued is kept
// in private tables of the database file, keyed by the operation that asked for it, so
// that a retried operation gets the same numbers, also after a restart.
//
// Its mode makes it behave like the real service on a bad day: unreachable, slow or
// refusing. The mode comes from the command line and, when a mode file is set, from
// that file, read at every request, so that tests switch it while the process runs.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"

namespace sqlite {
class Connection;
}

namespace cloud {

enum class EInvoiceMode { Up, Down, Slow, Refuse };

std::optional<EInvoiceMode> einvoiceModeFromText(const QString& text);  // "up", "down", "slow", "refuse"
QString einvoiceModeText(EInvoiceMode mode);

struct EInvoicingSettings {
    // The signing key of the NSLF codes; empty: the simulator refuses to issue.
    QByteArray key;
    EInvoiceMode mode = EInvoiceMode::Up;
    // When set and holding a mode, it overrides `mode`; read at every request.
    QString modeFile;
    // How long a slow service takes to answer: past the till's 9 s direct-call limit.
    async::Duration slowDelay = std::chrono::seconds(12);
    QString verifyBaseUrl = QStringLiteral("https://verify.einvoice-simulator.invalid/invoice");
};

// What an invoice is issued for. A fiscal order is a table's round sent to the kitchen;
// a correction reverses an earlier invoice.
enum class EInvoiceKind { Invoice, Order, Correction };

struct EInvoiceRequest {
    QString opId;  // the operation asking; with seq, the key of what is issued
    int seq = 0;   // the invoice's place within the operation (the groups of a split)
    QString companyId;
    QString businessUnitId;
    EInvoiceKind kind = EInvoiceKind::Invoice;
    QString sellerNipt;
    QString businessUnitCode;
    double total = 0;  // signed: a correction is issued for minus the corrected total
    // A correction names the invoice it corrects.
    QString correctsIic;
    QString correctsInvoiceNumber;
};

struct IssuedEInvoice {
    QString invoiceNumber;  // "{n}/{year}", n counting per business unit, kind and year
    QString iic;            // NSLF: 32 upper-case hex digits
    QString fic;            // NIVF: a UUID
    QString link;           // the verification address with its query members
    double total = 0;
    qint64 issuedAtMs = 0;
};

struct Taxpayer {
    QString tin;
    QString name;
    QString address;
    QString town;
    QString country;
};

class EInvoicingSimulator {
public:
    EInvoicingSimulator(const QString& databasePath, EInvoicingSettings settings, async::Scheduler& scheduler);
    ~EInvoicingSimulator();
    EInvoicingSimulator(const EInvoicingSimulator&) = delete;
    EInvoicingSimulator& operator=(const EInvoicingSimulator&) = delete;

    // The mode in force now: the mode file's when it holds one, else the set mode.
    EInvoiceMode mode() const;
    void setMode(EInvoiceMode mode);
    void setSlowDelay(async::Duration delay);
    bool hasKey() const { return !key_.isEmpty(); }

    // One round trip to the service: fails CallError UNAVAILABLE when down, the
    // service's refusal (FAILED_PRECONDITION) when refusing; completes after the slow
    // delay when slow.
    async::Future<void> reach();

    // Issues the invoice, or gives back what was issued for (opId, seq) before. A
    // repeat whose total differs (the sale changed before the first attempt was
    // recorded) keeps its number and identifier and is signed again. FAILED_PRECONDITION
    // without a signing key; INVALID_ARGUMENT for a total that is not a finite amount
    // within a billion. The total is kept in whole cents.
    IssuedEInvoice issue(const EInvoiceRequest& request);
    // Gives back what was issued for opId, when the documents that would have carried it
    // were never written: each number that is still its counter's last is taken back, so
    // that the numbering has no gaps. A number issued after it stays taken (and stays
    // with opId, for a retry to get it again).
    void giveBack(const QString& opId);
    // Registers the opening cash of a business unit; the declaration's identifier.
    // Repeating opId gives the first identifier.
    QString declareCash(const QString& opId, const QString& companyId, const QString& businessUnitId,
                        double amount);

    // Taxpayers whose tax number starts with the term or whose name contains it
    // (letter case ignored), by tax number, at most limit.
    std::vector<Taxpayer> findTaxpayers(const QString& term, int limit) const;
    // Adds or replaces a register entry; true when something changed.
    bool putTaxpayer(const Taxpayer& taxpayer);

    // What the simulator issued for a business unit (tests and diagnostics).
    int issuedCount(const QString& companyId, const QString& businessUnitId) const;

    // The NSLF of an invoice: the keyed signature over the request (seller, business
    // unit, kind, operation, corrected invoice), the date, the number and the total.
    QString signature(const EInvoiceRequest& request, qint64 issuedAtMs, const QString& invoiceNumber,
                      double total) const;

private:
    QString linkFor(const EInvoiceRequest& request, const IssuedEInvoice& issued) const;

    std::unique_ptr<sqlite::Connection> db_;
    EInvoicingSettings settings_;
    QByteArray key_;  // derived from the configured key
    async::Scheduler& scheduler_;
};

}  // namespace cloud
