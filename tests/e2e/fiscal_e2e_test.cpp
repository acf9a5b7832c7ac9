// A counter till against the local cloud and its e-invoicing simulator, over real HTTP:
// a fiscal completion made while the service is down waits in the till's queue, survives
// a restart of the till, and is fiscalised exactly once when the service is back; a
// refusal of the service reaches the operator instead of the queue.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/functions/functions_provider.h"
#include "core/json/json_text.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/operator/domain/pos_operator.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/ui/transient_bar.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;

const QString kCompanyId = QStringLiteral("demo-bregdeti");
const QString kBeachBar = QStringLiteral("beach-bar");
const QString kShift = QStringLiteral("shift-e2e");


template <class P>
bool waitUntil(P done, int ms = 15000) {
    return testsupport::waitUntil(done, std::chrono::milliseconds(ms));
}

class FiscalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cloud().started()) << cloud().error().toStdString(); }
    void TearDown() override {
        runtime_.reset();
        async::drainPosted();
    }

    // A till process as start-up makes it: a new container on the same data folder.
    void startTill() {
        runtime_.reset();
        async::drainPosted();
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud(), dir_.filePath("till")));
        runtime_->rootWidget()->resize(1280, 800);
        runtime_->rootWidget()->show();
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), StartupResult::Shown);
    }
    void pairAndSignIn() {
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired({kCompanyId, "", kBeachBar, ""}));
        testsupport::await(container().read(firebaseAuthProvider)
                               ->signInWithEmailAndPassword("arta.hoxha@bregdeti.example",
                                                            pinPassword("1234", cloud().pinSuffix())));
        ASSERT_TRUE(waitUntil([&] { return container().read(signedInUidProvider).has_value(); }));
    }

    state::ProviderContainer& container() { return *runtime_->container(); }
    SalesRepository& repo() { return *container().read(salesRepositoryProvider); }
    FiscalQueueProcessor& processor() { return *container().read(fiscalQueueProcessorProvider); }
    std::vector<PendingFiscalOp> queued() {
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(kBeachBar));
    }
    store::Map ticketDoc(const QString& id) {
        const auto snap = testsupport::await(
            container()
                .read(databaseProvider)
                .doc(QStringLiteral("companies/%1/businessUnits/%2/tickets/%3").arg(kCompanyId, kBeachBar, id))
                .get(store::Source::Server));
        return snap.exists() ? snap.data() : store::Map{};
    }
    // An open ticket with one line of the demo's first item.
    QString ticketWithALine() {
        const auto items = testsupport::await(
            container().read(databaseProvider).collection("companies/" + kCompanyId + "/ITEM").limit(1).get());
        EXPECT_EQ(items.size(), 1);
        const store::Map& item = items.docs.at(0).data();
        const QString id = testsupport::await(repo().createTicket(kCompanyId, kBeachBar, "Tab", "", "", "demo-arta", "Arta"));
        testsupport::await(repo().addOrIncrementItem(kCompanyId, kBeachBar, id, {},
                                                     {item.value("Code").toString(), "Item", 2.5, "B", 20},
                                                     [](const QString&, double) { return std::optional<double>(2.5); }));
        return id;
    }
    static QString invoiceNumberOf(const store::Map& doc) {
        return doc.value("fiscal").isMap() ? doc.value("fiscal").toMap().value("invoiceNumber").toString() : QString();
    }

    QTemporaryDir dir_;
    testsupport::CloudProcess& cloud() { return *cloud_; }
    std::unique_ptr<testsupport::CloudProcess> cloud_ = std::make_unique<testsupport::CloudProcess>();
    std::unique_ptr<AppRuntime> runtime_;
};

}  // namespace

TEST_F(FiscalEndToEnd, QueuedWhileDownSurvivesARestartAndIsFiscalisedOnce) {
    ASSERT_TRUE(cloud().setEinvoiceMode("down"));
    startTill();
    pairAndSignIn();
    const QString ticket = ticketWithALine();
    testsupport::await(repo().completeTicket(kCompanyId, kBeachBar, ticket, std::nullopt, kShift));
    ASSERT_EQ(queued().size(), 1u);
    testsupport::await(processor().processQueue());
    auto ops = queued();
    ASSERT_EQ(ops.size(), 1u) << "the service is down: the completion waits";
    EXPECT_EQ(ops[0].attemptCount, 0);
    const PendingFiscalOp op = ops[0];
    EXPECT_EQ(ticketDoc(ticket).value("status").toString(), "open");

    // The till restarts, a fresh container on the same preferences and database, while
    // tolv_cloud runs on; then the service comes back.
    runtime_.reset();
    startTill();
    ASSERT_TRUE(cloud().setEinvoiceMode("up"));
    ASSERT_TRUE(container().read(signedInUidProvider).has_value()) << "the session survives the restart";
    ASSERT_EQ(queued().size(), 1u);
    testsupport::await(processor().processQueue());
    EXPECT_TRUE(queued().empty());
    // The cloud's commit reaches this till's database within its change poll.
    ASSERT_TRUE(waitUntil([&] { return ticketDoc(ticket).value("status").toString() == "completed"; }))
        << cloud().log().toStdString();
    const store::Map done = ticketDoc(ticket);
    ASSERT_TRUE(done.value("fiscal").isMap());
    const store::Map fiscal = done.value("fiscal").toMap();
    for (const char* key : {"invoiceNumber", "iic", "fic", "link", "totalPrice"})
        EXPECT_TRUE(fiscal.contains(key)) << key;
    EXPECT_EQ(fiscal.value("iic").toString().size(), 32);

    // A forced retry of the same operation is answered from the first call's record.
    testsupport::await(container().read(fiscalQueueRepositoryProvider)->enqueue(kBeachBar, op));
    testsupport::await(processor().processQueue(true));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(ticketDoc(ticket).value("fiscal").toMap(), fiscal);

    // Exactly one invoice was issued: the next sale takes the next number.
    const QString next = ticketWithALine();
    testsupport::await(repo().completeTicket(kCompanyId, kBeachBar, next, std::nullopt, kShift));
    testsupport::await(processor().processQueue());
    ASSERT_TRUE(waitUntil([&] { return !invoiceNumberOf(ticketDoc(next)).isEmpty(); }));
    const QString first = invoiceNumberOf(ticketDoc(ticket));
    const QString second = invoiceNumberOf(ticketDoc(next));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.section('/', 0, 0).toInt(), first.section('/', 0, 0).toInt() + 1) << first.toStdString() << " "
                                                                                     << second.toStdString();
}

TEST_F(FiscalEndToEnd, ARefusalOfTheServiceIsShownNotQueued) {
    startTill();
    pairAndSignIn();
    ASSERT_TRUE(cloud().setEinvoiceMode("refuse"));

    // A direct call: the service's own answer reaches the operator, nothing is queued.
    const QString ticket = ticketWithALine();
    const Ticket sale = Ticket::fromDoc(ticket, ticketDoc(ticket));
    auto split = repo().splitTicket(kCompanyId, kBeachBar, {SplitGroup{sale.lines, 0, "cash"}}, sale, kShift);
    ASSERT_TRUE(testsupport::waitFor(split, 20s));
    ASSERT_TRUE(split.isFailed());
    try {
        std::rethrow_exception(split.error());
    } catch (const CallableException& e) {
        EXPECT_EQ(e.code(), "failed-precondition");
        EXPECT_TRUE(e.message().contains("refused")) << e.message().toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not the service's refusal: " << e.what();
    }
    EXPECT_TRUE(queued().empty());

    // A queued completion that the service refuses is counted and shown in a red bar.
    testsupport::await(repo().completeTicket(kCompanyId, kBeachBar, ticket, std::nullopt, kShift));
    testsupport::await(processor().processQueue());
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].attemptCount, 1);
    ASSERT_TRUE(waitUntil([&] { return !runtime_->rootWidget()->findChildren<ui::TransientBar*>().isEmpty(); }));
    const auto bars = runtime_->rootWidget()->findChildren<ui::TransientBar*>();
    EXPECT_TRUE(bars.back()->text().startsWith(QString::fromUtf8("Complete ticket — ") + ticket + ": "))
        << bars.back()->text().toStdString();
    EXPECT_EQ(ticketDoc(ticket).value("status").toString(), "open");
}

}  // namespace tolv
