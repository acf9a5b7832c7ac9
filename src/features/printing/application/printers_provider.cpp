/*
 * Keeps the business unit's printer list in step with its database collection and wires up the
 * services that print. PrintersController builds again when the print scope changes: the first
 * snapshot completes the future build() returned, and later ones replace the state directly. Its
 * upsert and remove write only to the collection, so an edit reaches the list through the
 * listener. When the server has no printers yet, the list this till kept in its preferences is
 * taken over. Documents go from PrintService to PrinterTransport, which takes its spooler from a
 * provider of its own.
 */
#include "features/printing/application/printers_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/printing/application/print_scope.h"
#include "features/printing/data/print_failure.h"
#include "platform/prefs/preferences.h"

namespace tolv {

namespace {

// Waits for a write at most 5 s; after that it completes from the offline cache.
async::Future<void> settle(async::Future<void> write) {
    try {
        co_await async::withTimeout(write, kPrinterWriteWait);
    } catch (const async::TimeoutError&) {
        // The write goes on without a listener. Only the timeout is swallowed here; a write that
        // fails within the wait still throws to the caller of upsert or remove.
        write.ignore();
    }
}

void sortByName(std::vector<PrinterConfig>& list) {
    // Names that differ only in case, such as "Bar" and "bar", compare equal and keep their
    // incoming order, so receiptPrinterOf, which takes the first match, does not switch between
    // them at random.
    std::stable_sort(list.begin(), list.end(), [](const PrinterConfig& a, const PrinterConfig& b) {
        return a.name.toLower() < b.name.toLower();
    });
}

// Converts recursively, so nested lists and maps keep their shape. Every JSON number becomes a
// double, so 9100 arrives as 9100.0, and null gives an empty value.
store::Value fromJson(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) return v.toString();
    if (v.isArray()) {
        store::List l;
        for (const QJsonValue& e : v.toArray()) l.push_back(fromJson(e));
        return l;
    }
    if (v.isObject()) {
        store::Map m;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) m.insert(it.key(), fromJson(it.value()));
        return m;
    }
    return {};
}

// The former local list; any failure gives an empty list.
std::vector<PrinterConfig> parseFormerList(const QString& text) {
    std::vector<PrinterConfig> out;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isArray()) return {};
        for (const QJsonValue& v : doc.array()) {
            // One entry that is not an object discards the whole list, as does one PrinterConfig
            // refuses. The result is all or nothing because firstList deletes the stored text
            // after uploading, and a partial list would lose the rest.
            if (!v.isObject()) return {};
            out.push_back(PrinterConfig::fromJson(fromJson(v).toMap()));
        }
    } catch (...) {
        return {};
    }
    return out;
}

store::Map storedForm(const PrinterConfig& p, const QString& uid) {
    store::Map m = p.toDocument();
    m.insert(QStringLiteral("updatedAt"), store::Value::serverTimestamp());
    // The field is written even without a user, as an empty value.
    m.insert(QStringLiteral("updatedBy"), uid.isEmpty() ? store::Value() : store::Value(uid));
    return m;
}

}  // namespace

std::vector<PrinterConfig> printersFromSnapshot(const store::QuerySnapshot& snap) {
    std::vector<PrinterConfig> list;
    for (const store::DocumentSnapshot& doc : snap.docs) {
        store::Map data = doc.data();
        // The document's own id replaces any "id" field in its data, since upsert and remove
        // address the document by this id.
        data.insert(QStringLiteral("id"), doc.id());
        try {
            list.push_back(PrinterConfig::fromJson(data));
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Printer document %1 skipped: %2").arg(doc.id(), QString::fromUtf8(e.what()));
        }
    }
    sortByName(list);
    return list;
}

async::Future<std::vector<PrinterConfig>> PrintersController::build() {
    const std::optional<PrintScope> scope = ref().watch(printScopeProvider);
    // Cleared before the scope check, so that after losing the scope upsert and remove throw
    // instead of writing to the previous unit's collection.
    collection_.reset();
    uid_.clear();
    if (!scope) return async::makeReady(std::vector<PrinterConfig>{});
    uid_ = scope->uid;
    collection_ = printCollection(ref().read(databaseProvider), *scope, QStringLiteral("printers"));

    async::Promise<std::vector<PrinterConfig>> first;
    auto seen = std::make_shared<bool>(false);
    auto alive = std::make_shared<bool>(true);
    auto sub = std::make_shared<async::Subscription>(collection_->snapshots().listen(
        [this, first, seen, alive](const store::QuerySnapshot& snap) mutable {
            if (*seen) {
                setData(printersFromSnapshot(snap));
                return;
            }
            *seen = true;
            firstList(snap).onComplete([first, alive](const auto& done) mutable {
                // firstList may still be waiting for the preferences when this build is disposed;
                // its late result is then dropped.
                if (!*alive) return;
                if (done.isFailed())
                    first.setError(done.error());
                else
                    first.setValue(done.value());
            });
        },
        [this, first, seen](std::exception_ptr e) mutable {
            // Before the first snapshot an error has to fail the future, or whoever awaits build()
            // would wait on; afterwards that future is spoken for and the error becomes the state.
            if (!*seen)
                first.setError(e);
            else
                setState(state::AsyncValue<std::vector<PrinterConfig>>::error(e));
        }));
    ref().onDispose([sub, alive] {
        *alive = false;
        sub->cancel();
    });
    return first.future();
}

async::Future<std::vector<PrinterConfig>> PrintersController::firstList(store::QuerySnapshot snap) {
    // An empty snapshot from the cache only means nothing is known locally yet. Taking over the
    // former list then could write old printers over a list the server already has.
    if (!snap.empty() || snap.metadata.fromCache) co_return printersFromSnapshot(snap);
    std::shared_ptr<prefs::Preferences> prefs = ref().read(preferencesProvider);
    std::vector<PrinterConfig> former;
    try {
        if (const std::optional<QString> text = co_await prefs->get(kFormerPrintersKey)) former = parseFormerList(*text);
    } catch (...) {
        former.clear();
    }
    // The collection is checked again because build() may have run without a scope during the wait
    // above.
    if (former.empty() || !collection_) co_return printersFromSnapshot(snap);
    std::vector<async::Future<void>> writes;
    for (const PrinterConfig& p : former) writes.push_back(collection_->doc(p.id).set(storedForm(p, uid_)));
    // The stored list is removed only once all writes have succeeded. After a failure it stays for
    // a later attempt, which writes to the same document ids and so makes no duplicates. The
    // caller gets the list without waiting for this.
    async::whenAll(std::move(writes)).onComplete([prefs](const async::Future<void>& done) {
        if (done.isFailed()) return;
        prefs->remove(kFormerPrintersKey).ignore();
    });
    co_return former;
}

async::Future<void> PrintersController::upsert(PrinterConfig printer) {
    if (!collection_) throw PrinterStateError(QStringLiteral("This device is not paired to a business unit."));
    co_await settle(collection_->doc(printer.id).set(storedForm(printer, uid_)));
}

async::Future<void> PrintersController::remove(QString printerId) {
    if (!collection_) throw PrinterStateError(QStringLiteral("This device is not paired to a business unit."));
    co_await settle(collection_->doc(printerId).remove());
}

const state::AsyncNotifierProvider<PrintersController> printersProvider("printers");

// Null by default. The transport then lists no Windows printers and fails a raw print with a
// PrinterStateError, while network printers work as usual.
const state::Provider<std::shared_ptr<spooler::Spooler>> spoolerProvider(
    "spooler", [](state::Ref&) { return std::shared_ptr<spooler::Spooler>(); });

const state::Provider<std::shared_ptr<PrinterTransport>> printerTransportProvider(
    "printerTransport", [](state::Ref& ref) { return std::make_shared<PrinterTransport>(ref.watch(spoolerProvider)); });

async::Future<void> PrintService::send(const PrinterConfig& printer, const EscPosBuilder& document) const {
    return transport_->sendToPrinter(printer, document.build());
}

async::Future<void> PrintService::testPrint(const PrinterConfig& printer) const {
    return send(printer, buildTestPage(printer, async::Scheduler::instance().nowDateTime()));
}

const state::Provider<std::shared_ptr<PrintService>> printServiceProvider(
    "printService", [](state::Ref& ref) { return std::make_shared<PrintService>(ref.watch(printerTransportProvider)); });

EscPosBuilder buildTestPage(const PrinterConfig& printer, const QDateTime& now) {
    EscPosBuilder b = EscPosBuilder::forPrinter(printer);
    // Size and bold stay in force until changed, so the next line resets both before the plain
    // text.
    b.align(EscAlign::center).size(2, 2).bold(true).line(QStringLiteral("TOLV POS"));
    b.size().bold(false).line(QStringLiteral("Test print"));
    b.align(EscAlign::left).separator();
    b.row(QStringLiteral("Printer"), printer.name);
    b.row(QStringLiteral("Connection"), printer.address());
    b.row(QStringLiteral("Paper"), QString::number(printer.paperWidthMm) + QStringLiteral(" mm"));
    b.row(QStringLiteral("Receipt"), printer.hasRole(PrinterRole::receipt) ? QStringLiteral("yes") : QStringLiteral("no"));
    b.row(QStringLiteral("Order categories"), QString::number(printer.categoryCodes.size()));
    b.row(QStringLiteral("Letters"), charsetLabel(printer.charset) + QStringLiteral(" / ") + QString::number(printer.codeTable));
    b.separator().line(QStringLiteral("Shkronja shqip: ë Ë ç Ç €"));
    b.row(QStringLiteral("Kafe ekspres"), QStringLiteral("120.00"));
    b.row(QStringLiteral("Ujë mineral 0.5L"), QStringLiteral("80.00"));
    b.separator(QStringLiteral("="));
    b.bold(true).row(QStringLiteral("TOTAL"), QStringLiteral("200.00")).bold(false);
    b.align(EscAlign::center).line(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    b.cut();
    return b;
}

// The default does nothing with the text but is a callable function, so callers need no check for
// an empty one.
const state::Provider<PrintNotice> printNoticeProvider("printNotice", [](state::Ref&) {
    return PrintNotice([](const QString&) {});
});

const state::Provider<PrintRetryNotice> printRetryNoticeProvider("printRetryNotice", [](state::Ref& ref) {
    state::ProviderContainer* container = &ref.container();
    return PrintRetryNotice([container](const QString& text, std::function<void()>) {
        // The notice is looked up at each call and the retry callback is dropped. The container is
        // held by plain pointer, so it must outlive this function.
        container->read(printNoticeProvider)(text);
    });
});

// On a list from printersFromSnapshot the name decides: if "Bar" and "Counter" both have the
// receipt role, "Bar" is returned.
std::optional<PrinterConfig> receiptPrinterOf(const std::vector<PrinterConfig>& printers) {
    for (const PrinterConfig& p : printers)
        if (p.hasRole(PrinterRole::receipt)) return p;
    return std::nullopt;
}

}  // namespace tolv
