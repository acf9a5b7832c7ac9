#pragma once
// A till for printing tests: the shared sales till's fresh database file and preferences,
// a paired business unit with a signed-in user, and a transport that records what it was
// asked to print.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/data/print_failure.h"
#include "tests/src/features/sales/support/sales_till.h"
#include "tests/support/async_helpers.h"
#include "tools/printer/escpos_decoder.h"

namespace printingtest {

using namespace tolv;

using salestest::FixedPairing;

// Records every send; a printer id in failures fails with that error, one in held never
// completes until released; asked whether it takes documents, one in answering does.
class FakeTransport : public PrinterTransport {
public:
    FakeTransport() : PrinterTransport(nullptr) {}
    struct Sent {
        QString printerId;
        QByteArray bytes;
    };
    async::Future<void> sendToPrinter(const PrinterConfig& printer, const QByteArray& bytes) const override {
        sent.push_back({printer.id, bytes});
        if (onSend) onSend(printer);
        if (auto it = failures.find(printer.id); it != failures.end()) return async::makeFailed<void>(it->second);
        if (held.count(printer.id)) return held.at(printer.id).future();
        return async::makeReady();
    }
    async::Future<bool> takesDocuments(const PrinterConfig& printer) const override {
        ++probes;
        return async::makeReady(answering.contains(printer.id));
    }
    async::Future<QStringList> listWindowsPrinters() const override {
        ++listed;
        return async::makeReady(windowsPrinters);
    }
    void failWith(const QString& printerId, std::exception_ptr e) { failures[printerId] = std::move(e); }

    std::function<void(const PrinterConfig&)> onSend;
    mutable std::vector<Sent> sent;
    std::map<QString, std::exception_ptr> failures;
    std::map<QString, async::Promise<void>> held;
    QStringList windowsPrinters;
    mutable int listed = 0;
    QSet<QString> answering;  // printer ids that take documents when asked
    mutable int probes = 0;
};

// A stream that gives one value to each listener, on a later loop turn.
template <class T>
async::Stream<T> singleValue(T value) {
    return async::Stream<T>([value](async::Handlers<T> h) {
        auto live = std::make_shared<bool>(true);
        async::post([live, h, value] {
            if (*live && h.onData) h.onData(value);
        });
        return async::Subscription([live] { *live = false; });
    });
}

inline async::Stream<std::optional<auth::User>> currentUser(std::optional<auth::User> user) {
    return singleValue(std::move(user));
}

inline PrinterConfig networkPrinter(const QString& id, const QString& name, QStringList categories = {},
                                    bool receipt = false) {
    PrinterConfig p;
    p.id = id;
    p.name = name;
    p.host = QStringLiteral("127.0.0.1");
    p.roles = receipt ? QSet<PrinterRole>{PrinterRole::receipt} : QSet<PrinterRole>{};
    p.categoryCodes = std::move(categories);
    return p;
}

// The decoded text of a document, as the virtual printer would store it.
inline QString decoded(const QByteArray& bytes, PrinterCharset charset = PrinterCharset::cp1252) {
    return printer::decodeDocument(bytes, charset == PrinterCharset::cp858 ? printer::CodePage::cp858
                                                                           : printer::CodePage::cp1252)
        .text;
}

class PrintingTest : public ::testing::Test, protected salestest::TillFiles {
protected:
    std::optional<PairedDevice> pairing = PairedDevice{"co1", "Acme", "bu1", "Beach bar"};
    std::optional<auth::User> user = auth::User{"u1", "ana@acme.al", "Ana"};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::vector<state::Override> extraOverrides;

    state::ProviderContainer& container() {
        if (!container_) {
            std::vector<state::Override> o{
                pairedDeviceProvider.overrideWith([p = pairing] { return new FixedPairing(p); }),
                authStateChangesProvider.overrideWith([u = user](state::Ref&) { return currentUser(u); }),
                databaseProvider.overrideWithValue(db),
                preferencesProvider.overrideWithValue(prefs),
                printerTransportProvider.overrideWithValue(std::static_pointer_cast<PrinterTransport>(transport)),
            };
            for (auto& e : extraOverrides) o.push_back(e);
            container_ = std::make_unique<state::ProviderContainer>(std::move(o));
        }
        return *container_;
    }
    void resetContainer() { container_.reset(); }

    store::CollectionReference collection(const QString& name) {
        return db.collection(QStringLiteral("companies/co1/businessUnits/bu1/") + name);
    }
    void putPrinter(const PrinterConfig& p) {
        testsupport::await(collection(QStringLiteral("printers")).doc(p.id).set(p.toDocument()));
    }
    std::vector<PrinterConfig> printers() { return testsupport::await(container().future(printersProvider)); }

private:
    std::unique_ptr<state::ProviderContainer> container_;
};

}  // namespace printingtest

namespace printingtest {

// Spins the event loops until done() holds or the limit passes.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace printingtest
