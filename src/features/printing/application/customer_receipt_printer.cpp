/*
 * Turns a finished sale into a printed receipt. afterFiscal() and afterNonFiscal() are the ways
 * in; they catch failures and offer a retry, while the methods below them simply throw. In
 * between, the sale's document is located and read, a CustomerReceipt is filled from it together
 * with seller and operator data, and submit() passes the bytes to the print queue. No receipt
 * printer, or a sale document that does not exist, ends the work without a notice. The class keeps
 * nothing but a reference to the container, so a retry can fetch the printer from there again.
 */
#include "features/printing/application/customer_receipt_printer.h"

#include <QDebug>
#include <QJsonArray>

#include "core/i18n/tr.h"
#include "core/services/database_provider.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/data/print_failure.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

namespace {

// Gives nullptr for an absent key and for a value of another type. The result points into m and
// must not be used after m is gone.
const store::Map* mapAt(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    return v.isMap() ? &v.toMap() : nullptr;
}

// A value of another type counts as absent, but an empty string is still a value; callers that
// cannot use one have to test for it, as required() does.
std::optional<QString> textAt(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    if (v.isString()) return v.toString();
    return std::nullopt;
}

std::optional<double> numberAt(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    if (v.isNumber()) return v.toDouble();
    return std::nullopt;
}

std::optional<QDateTime> timeAt(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    if (v.isTimestamp()) return v.toTimestamp().toDateTime();
    return std::nullopt;
}

QString required(const store::Map& context, const QString& key) {
    const std::optional<QString> v = textAt(context, key);
    // An empty id is refused like a missing one, because it would leave an empty segment in the
    // document path.
    if (!v || v->isEmpty()) throw std::invalid_argument(QStringLiteral("missing \"%1\"").arg(key).toStdString());
    return *v;
}

// With companyId "c1" and businessUnitId "b2" this gives "companies/c1/businessUnits/b2". Throws
// if either is missing.
QString businessUnitPath(const store::Map& context) {
    return QStringLiteral("companies/%1/businessUnits/%2")
        .arg(required(context, QStringLiteral("companyId")), required(context, QStringLiteral("businessUnitId")));
}

ReceiptFiscal fiscalOf(const store::Map& m) {
    return ReceiptFiscal{textAt(m, QStringLiteral("invoiceNumber")), textAt(m, QStringLiteral("iic")),
                         textAt(m, QStringLiteral("fic")), textAt(m, QStringLiteral("link"))};
}

QString errorText(const std::exception_ptr& e) { return printFailureText(e); }

// A sale that only the local cache could be asked for, and that it does not hold, is
// not known to be missing: it could not be read.
const store::DocumentSnapshot& readable(const store::DocumentSnapshot& snap) {
    // Only absence reported from the cache is an error. A document the server says is missing
    // passes through, and the printing methods then stop without a receipt.
    if (!snap.exists() && snap.metadata().fromCache)
        throw std::runtime_error(QStringLiteral("%1 could not be read: the database cannot be reached")
                                     .arg(snap.id())
                                     .toStdString());
    // Returns the caller's own argument, which is often the temporary of a co_await. Callers must
    // copy it into a value, as a reference would dangle after the statement.
    return snap;
}

}  // namespace

async::Future<void> CustomerReceiptPrinter::afterFiscal(QString functionName, store::Map arguments, QJsonObject result) {
    // The failure comes back as a value, so nothing is thrown out of this coroutine by the
    // printing and the notice can be built in ordinary code.
    const std::exception_ptr failed = co_await failureOf(printFiscal(functionName, arguments, result));
    if (!failed) co_return;
    qWarning().noquote() << kReceiptAfterFiscalPrefix + functionName + QStringLiteral(" failed: ") + errorText(failed);
    // Nothing reached a printer or the queue: the operator may print it again.
    state::ProviderContainer* container = &container_;
    // The retry runs long after this coroutine's frame has gone, so it owns copies of the name,
    // arguments and result. It fetches the printer through the container, which must still exist
    // then, and a second failure offers the retry again.
    offerRetry(errorText(failed), [container, functionName, arguments, result] {
        container->read(customerReceiptPrinterProvider)->afterFiscal(functionName, arguments, result).ignore();
    });
}

void CustomerReceiptPrinter::offerRetry(const QString& failure, std::function<void()> retry) {
    container_.read(printRetryNoticeProvider)(tolv::tr(kReceiptLostText, failure), std::move(retry));
}

// Chooses by function name where the sale is stored: a round lies inside its table's order, a
// split yields several documents, and the rest have one document each. An unknown name prints
// nothing.
async::Future<void> CustomerReceiptPrinter::printFiscal(QString name, store::Map args, QJsonObject result) {
    const QString invoices = QStringLiteral("invoices");
    const QString tickets = QStringLiteral("tickets");
    if (name == QLatin1String("fiscalizeOrderRound")) {
        co_await printRound(args, result);
        co_return;
    }
    if (name == QLatin1String("fiscalizeSplitOrder") || name == QLatin1String("fiscalizeSplitTicket")) {
        co_await printSplit(args, result, name == QLatin1String("fiscalizeSplitOrder") ? invoices : tickets);
        co_return;
    }
    QString collection;
    QString id;
    QString title = kReceiptTitleFiscal;
    if (name == QLatin1String("fiscalizeTableInvoice")) {
        collection = invoices;
        // The invoice's id is known only from the call's result, whereas the ticket and return ids
        // below were already among its arguments.
        id = result.value(QStringLiteral("invoiceId")).toString();
    } else if (name == QLatin1String("fiscalizeSimpleTicket")) {
        collection = tickets;
        id = textAt(args, QStringLiteral("ticketId")).value_or(QString());
    } else if (name == QLatin1String("fiscalizeCancelInvoice")) {
        collection = QStringLiteral("returns");
        id = textAt(args, QStringLiteral("returnId")).value_or(QString());
        title = kReceiptTitleCorrection;
    } else {
        co_return;
    }
    const QString path = businessUnitPath(args) + QLatin1Char('/') + collection + QLatin1Char('/') + id;
    // Without an id the path names no document, so there is nothing to read.
    if (id.isEmpty()) co_return;
    const store::DocumentReference ref = container_.read(databaseProvider).doc(path);
    const store::DocumentSnapshot snap = readable(co_await ref.get());
    co_await printDoc(args, snap, title);
}

async::Future<void> CustomerReceiptPrinter::afterNonFiscal(std::vector<store::DocumentReference> written) {
    for (const store::DocumentReference& ref : written) {
        // The lambda's captures live in the lambda object, not in the coroutine frame. It must
        // therefore stay a named local until the await below has finished.
        const auto each = [this](store::DocumentReference ref) -> async::Future<void> {
            // .../companies/{c}/businessUnits/{bu}/{collection}/{id}
            const QStringList parts = ref.path().split(QLatin1Char('/'));
            // Counted from the end, so a longer prefix does no harm. For
            // "companies/c1/businessUnits/b2/tickets/t3" n is 6, parts[1] is "c1" and parts[3] is
            // "b2"; fewer than six parts cannot hold both ids.
            const qsizetype n = parts.size();
            if (n < 6) throw std::invalid_argument("not a business unit document: " + ref.path().toStdString());
            const store::Map context{{QStringLiteral("companyId"), parts[n - 5]},
                                     {QStringLiteral("businessUnitId"), parts[n - 3]}};
            store::DocumentSnapshot snap;
            bool cached = false;
            try {
                // The sale has just been written, so the cache is asked first and the receipt need
                // not wait for the server. An exception here only leaves cached false, which leads
                // to the normal read below.
                snap = co_await ref.get(store::Source::Cache);
                cached = snap.exists();
            } catch (...) {
            }
            if (!cached) snap = readable(co_await ref.get());
            co_await printDoc(context, snap, kReceiptTitleSale);
        };
        const std::exception_ptr failed = co_await failureOf(each(ref));
        // Each document fails on its own: the loop goes on with the next one after a failure too.
        if (!failed) continue;
        qWarning().noquote() << kNonFiscalReceiptPrefix + errorText(failed);
        state::ProviderContainer* container = &container_;
        // Carries only the failed document, so a retry does not print the sale's other receipts
        // again.
        offerRetry(errorText(failed), [container, ref] {
            container->read(customerReceiptPrinterProvider)->afterNonFiscal({ref}).ignore();
        });
    }
}

async::Future<std::optional<PrinterConfig>> CustomerReceiptPrinter::receiptPrinter() {
    // Waits for the printers to load instead of taking the current value, so a sale made early
    // still finds its printer.
    const std::vector<PrinterConfig> printers = co_await container_.future(printersProvider);
    co_return receiptPrinterOf(printers);
}

async::Future<void> CustomerReceiptPrinter::printDoc(store::Map context, store::DocumentSnapshot snap, QString title) {
    const std::optional<PrinterConfig> printer = co_await receiptPrinter();
    if (!printer || !snap.exists()) co_return;
    // Refers into snap, which was taken by value and so lives in the coroutine frame across all
    // the waits below.
    const store::Map& data = snap.data();
    const Ticket ticket = Ticket::fromDoc(snap.id(), data);
    // A named empty map, so that the reference below has something lasting to bind to when the
    // sale has no fiscal data.
    const store::Map noFiscal;
    const store::Map& fiscal = mapAt(data, QStringLiteral("fiscal")) ? *mapAt(data, QStringLiteral("fiscal")) : noFiscal;

    CustomerReceipt r;
    r.title = title;
    r.printer = *printer;
    r.seller = co_await seller(context);
    // The ticket's own table wins; the call's arguments are the fallback. After a non-fiscal sale
    // the context holds just the two ids, so the fallback finds nothing there.
    const std::optional<QString> tableId =
        ticket.tableId ? ticket.tableId : textAt(context, QStringLiteral("tableId"));
    r.tableLabel = tableId ? tableName(*tableId) : textAt(data, QStringLiteral("label")).value_or(QString());
    r.operatorName = ticket.operatorName;
    r.operatorCode = co_await operatorCode(context, ticket.operatorUid);
    // The fiscal total goes first, then the document's, then the sum worked out from the ticket.
    // With a fiscal totalPrice of 1200 and a total of 1250 the receipt says 1200.
    r.total = numberAt(fiscal, QStringLiteral("totalPrice"))
                  .value_or(numberAt(data, QStringLiteral("total")).value_or(ticket.total()));
    r.discount = ticket.discountAmount();
    r.paymentLabel = receiptPaymentLabel(ticket.paymentMethod);
    if (ticket.buyer) {
        r.buyerName = ticket.buyer->name;
        r.buyerNipt = ticket.buyer->nipt;
    }
    r.fiscal = fiscalOf(fiscal);
    r.correctsInvoiceNumber = textAt(fiscal, QStringLiteral("correctsInvoiceNumber"));
    r.correctsIic = textAt(fiscal, QStringLiteral("correctsIic"));
    r.time = ticket.completedAt ? ticket.completedAt : ticket.createdAt;
    // The title doubles as the switch for a correction, so a caller that wants a negative receipt
    // has to pass exactly this constant.
    r.negative = title == kReceiptTitleCorrection;
    r.lines = ticket.lines;
    // Built before r is moved away. Table "T4" with invoice number "17" gives "T4 · 17"; the title
    // stands in for whichever part is missing.
    const QString jobTitle = (r.tableLabel.isEmpty() ? title : r.tableLabel) + QStringLiteral(" · ") +
                             r.fiscal.invoiceNumber.value_or(title);
    co_await submit(std::move(r), jobTitle);
}

// A round has no document of its own. Its fiscal data is an entry of the order's fiscalOrders
// list, and its lines are those order lines that carry the same round number.
async::Future<void> CustomerReceiptPrinter::printRound(store::Map args, QJsonObject result) {
    const std::optional<PrinterConfig> printer = co_await receiptPrinter();
    const std::optional<QString> tableId = textAt(args, QStringLiteral("tableId"));
    if (!printer || !tableId) co_return;
    const QString path = businessUnitPath(args) + QStringLiteral("/orders/") + *tableId;
    const store::DocumentReference ref = container_.read(databaseProvider).doc(path);
    const store::DocumentSnapshot snap = readable(co_await ref.get());
    if (!snap.exists()) co_return;
    const store::Map& data = snap.data();

    // Pointers into snap's data, valid because snap stays in this frame until the end. Entries
    // that are not maps are left out.
    std::vector<const store::Map*> rounds;
    if (data.value(QStringLiteral("fiscalOrders")).isList())
        for (const store::Value& v : data.value(QStringLiteral("fiscalOrders")).toList())
            if (v.isMap()) rounds.push_back(&v.toMap());
    if (rounds.empty()) co_return;
    const QString iic = result.value(QStringLiteral("iic")).toString();
    // Falls back to the latest entry. With the codes "A", "B", "C" and a result of "B" the second
    // entry is taken; if none matches, the third is.
    const store::Map* entry = rounds.back();
    for (const store::Map* m : rounds) {
        if (textAt(*m, QStringLiteral("iic")) == iic) {
            entry = m;
            break;
        }
    }
    // An entry without a number counts as round 0, and the loop below then keeps the lines of
    // round 0.
    const int round = entry->value(QStringLiteral("roundNumber")).isNumber()
                          ? int(entry->value(QStringLiteral("roundNumber")).toInt())
                          : 0;
    const Ticket order = Ticket::fromDoc(snap.id(), data);
    std::vector<TicketLine> lines;
    double sum = 0;
    for (const TicketLine& l : order.lines) {
        if (l.roundNumber != round) continue;
        lines.push_back(l);
        // Adds up what is due after line discounts: 500 with 50 off and 300 without a discount
        // make 750. It is used only if the entry has no total of its own.
        sum += l.lineTotal() - l.discountAmount();
    }
    if (lines.empty()) co_return;

    CustomerReceipt r;
    r.title = kReceiptTitleRound;
    r.printer = *printer;
    r.seller = co_await seller(args);
    r.tableLabel = tableName(*tableId);
    r.operatorName = order.operatorName;
    r.operatorCode = co_await operatorCode(args, order.operatorUid);
    r.total = numberAt(*entry, QStringLiteral("total")).value_or(sum);
    r.fiscal = ReceiptFiscal{textAt(*entry, QStringLiteral("invoiceNumber")), textAt(*entry, QStringLiteral("iic")),
                             textAt(*entry, QStringLiteral("fic")), std::nullopt};
    r.time = timeAt(*entry, QStringLiteral("createdAt"));
    r.lines = std::move(lines);
    const QString jobTitle = r.tableLabel + QStringLiteral(" · Porosi #") + QString::number(round);
    co_await submit(std::move(r), jobTitle);
}

// The result names its invoices by iic and not by document id, so each document has to be looked
// up by that field. The receipts are made one after another, in the order of the result.
async::Future<void> CustomerReceiptPrinter::printSplit(store::Map args, QJsonObject result, QString collection) {
    const store::CollectionReference docs =
        container_.read(databaseProvider).collection(businessUnitPath(args) + QLatin1Char('/') + collection);
    const QJsonArray invoices = result.value(QStringLiteral("invoices")).toArray();
    for (const QJsonValue& v : invoices) {
        // An entry without an iic cannot be looked up and is skipped, as is one whose query finds
        // no document.
        if (!v.isObject() || !v.toObject().contains(QStringLiteral("iic"))) continue;
        const QString iic = v.toObject().value(QStringLiteral("iic")).toString();
        const store::Query query = docs.where(QStringLiteral("fiscal.iic"), store::Op::Equal, iic).limit(1);
        const store::QuerySnapshot found = co_await query.get();
        if (found.empty()) continue;
        co_await printDoc(args, found.docs.front(), kReceiptTitleFiscal);
    }
}

async::Future<ReceiptSeller> CustomerReceiptPrinter::seller(store::Map context) {
    const store::Database db = container_.read(databaseProvider);
    const QString companyPath = QStringLiteral("companies/") + required(context, QStringLiteral("companyId"));
    const store::DocumentSnapshot company = co_await db.doc(companyPath).get();
    const store::DocumentSnapshot unit = co_await db.doc(businessUnitPath(context)).get();
    const store::Map& c = company.data();
    const store::Map& u = unit.data();
    // Missing seller fields become empty text, so an incomplete company record does not stop the
    // receipt. Only the currency has a default.
    const auto text = [](const store::Map& m, const QString& key) { return textAt(m, key).value_or(QString()); };
    ReceiptSeller s;
    s.companyName = text(c, QStringLiteral("name"));
    s.address = text(c, QStringLiteral("address"));
    s.nipt = text(c, QStringLiteral("nipt"));
    s.phone = text(c, QStringLiteral("phone"));
    s.currency = textAt(c, QStringLiteral("currency")).value_or(QStringLiteral("ALL"));
    s.businessUnitName = text(u, QStringLiteral("name"));
    s.city = text(c, QStringLiteral("city"));
    s.businessUnitCode = text(u, QStringLiteral("fiscalBusinessUnitCode")).trimmed();
    // Tested after trimming, so a fiscal code of mere spaces also gives way to the unit's ordinary
    // code.
    if (s.businessUnitCode.isEmpty()) s.businessUnitCode = text(u, QStringLiteral("code")).trimmed();
    co_return s;
}

async::Future<QString> CustomerReceiptPrinter::operatorCode(store::Map context, QString operatorUid) {
    if (operatorUid.isEmpty()) co_return QString();
    // The code is an extra on the receipt: if the user cannot be read, the receipt is printed
    // without it instead of failing.
    try {
        const QString path = QStringLiteral("companies/%1/users/%2")
                                 .arg(required(context, QStringLiteral("companyId")), operatorUid);
        const store::DocumentSnapshot user = co_await container_.read(databaseProvider).doc(path).get();
        co_return textAt(user.data(), QStringLiteral("fiscalOperatorCode")).value_or(QString());
    } catch (...) {
        co_return QString();
    }
}

QString CustomerReceiptPrinter::tableName(const QString& tableId) const {
    // Asked first, so that read() is reached only when the container already has the catalogue.
    if (!container_.exists(salesCatalogProvider)) return tableId;
    const SalesCatalog* catalog = container_.read(salesCatalogProvider).value();
    if (!catalog) return tableId;
    for (const Zone& zone : catalog->zones)
        for (const ZoneTable& table : zone.tables)
            if (table.id == tableId) return table.name;
    return tableId;
}

// Takes the receipt by value because the printer's name is still needed after the wait. An
// exception from here travels up to the entry methods and becomes a retry offer.
async::Future<void> CustomerReceiptPrinter::submit(CustomerReceipt receipt, QString jobTitle) {
    const QByteArray bytes = buildCustomerReceipt(receipt).build();
    // The queue is not held across the wait: it holds the job this frame waits on.
    const PrintOutcome outcome = co_await container_.read(printQueueProvider)
                                     ->submit(bytes, QStringLiteral("receipt"), receipt.printer, jobTitle);
    // Not a failure: the job stays in the queue. Only a notice is shown, since offering a retry as
    // well could print the receipt twice.
    if (!outcome.printed) {
        qWarning().noquote() << QStringLiteral("Customer receipt waits in the print queue: ") + outcome.failure;
        container_.read(printNoticeProvider)(tolv::tr(kReceiptQueuedText, receipt.printer.name));
    }
}

// Both hooks hold the container by reference, so it must outlive them. The sale's data is copied
// into the coroutines' parameters and need only last for the call.
SaleReceiptHooks customerReceiptHooks(state::ProviderContainer& container) {
    return SaleReceiptHooks{
        [&container](const std::vector<store::DocumentReference>& written) {
            container.read(customerReceiptPrinterProvider)->afterNonFiscal(written).ignore();
        },
        [&container](const QString& functionName, const store::Map& arguments, const QJsonObject& result) {
            container.read(customerReceiptPrinterProvider)->afterFiscal(functionName, arguments, result).ignore();
        }};
}

const state::Provider<std::shared_ptr<CustomerReceiptPrinter>> customerReceiptPrinterProvider(
    "customerReceiptPrinter", [](state::Ref& ref) { return std::make_shared<CustomerReceiptPrinter>(ref.container()); });

}  // namespace tolv
