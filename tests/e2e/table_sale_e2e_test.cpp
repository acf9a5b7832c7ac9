// A table sale through the table screen against the real tolv_cloud and two virtual
// printers: two rounds with their kitchen and bar slips, the second sent fiscally while
// the e-invoicing service is down (queued, the order still open for the next round, no
// second slip or round once it runs), a transfer and a merge, and a second till on the same database that sees the
// table locked and has its write refused.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/operator/domain/pos_operator.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/table_picker_sheet.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "platform/auth/auth.h"
#include "platform/store/store_exception.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/failures.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};


// One till on the cloud's database, paired with the restaurant, one operator signed in,
// and a window that shows one table screen at a time.
class Till {
public:
    Till(const testsupport::CloudProcess& cloud, const QString& dataFolder, const QString& email, const QString& pin) {
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud, dataFolder));
        started_ = testsupport::await(runtime_->start(), 20s) == StartupResult::Shown;
        if (!started_) return;
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        testsupport::await(
            container().read(firebaseAuthProvider)->signInWithEmailAndPassword(email, pinPassword(pin, cloud.pinSuffix())));
        scope_ = std::make_unique<state::ProviderScope>(&container());
        scope_->resize(1280, 800);
        ui::OverlayHost::install(scope_.get());
        scope_->show();
    }
    ~Till() {
        scope_.reset();
        runtime_.reset();
        async::drainPosted();
    }
    bool started() const { return started_; }
    state::ProviderContainer& container() { return *runtime_->container(); }

    TableSalesScreen* openTable(const QString& tableId) {
        TableNavigation nav;
        nav.returnToTables = [this] { ++returns; };
        nav.replaceWithTable = [this](const QString& id) { replacedWith = id; };
        screen = new TableSalesScreen(tableId, nav);
        scope_->setChild(screen);
        return screen;
    }
    std::optional<Ticket> order(const QString& tableId) {
        if (const auto* list = container().read(openOrdersProvider).value())
            for (const Ticket& t : *list)
                if (t.tableId == tableId) return t;
        return std::nullopt;
    }
    const PosItem* itemOfCategory(const QString& category) {
        const auto* catalog = container().read(salesCatalogProvider).value();
        if (!catalog || !catalog->items) return nullptr;
        for (const PosItem& i : *catalog->items)
            if (i.categoryCode == category) return &i;
        return nullptr;
    }
    std::vector<PendingFiscalOp> queued() {
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(kRestaurant.businessUnitId));
    }
    bool locked() {
        if (!screen) return false;
        // Bodies replaced by a rebuild stay hidden until deleted: the shown one counts.
        for (QWidget* w : screen->workspace()->cart()->findChildren<QWidget*>(QStringLiteral("lockBanner")))
            if (w->isVisibleTo(screen)) return true;
        return false;
    }
    void pointPrinterAt(const QString& id, quint16 port) {
        for (PrinterConfig p : testsupport::await(container().future(printersProvider)))
            if (p.id == id) {
                p.host = QStringLiteral("127.0.0.1");
                p.port = port;
                testsupport::await(container().notifier(printersProvider).upsert(p));
            }
    }

    TableSalesScreen* screen = nullptr;
    int returns = 0;
    std::optional<QString> replacedWith;

private:
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<state::ProviderScope> scope_;
    bool started_ = false;
};

class TableSaleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString(); }
    template <class F>
    bool until(F done, std::chrono::milliseconds limit = 30s) {
        return testsupport::waitUntil(done, limit);
    }
    // Picks the row of the table in the open picker sheet.
    bool pickInSheet(Till& till, const QString& tableId) {
        TablePickerSheet* sheet = nullptr;
        if (!until([&] {
                sheet = nullptr;
                for (TablePickerSheet* s : till.screen->window()->findChildren<TablePickerSheet*>())
                    if (s->isVisible()) sheet = s;  // an earlier sheet may wait for its deletion
                return sheet && !sheet->rows().empty();
            }))
            return false;
        for (int i = 0; i < int(sheet->rows().size()); ++i)
            if (sheet->rows()[size_t(i)].tableId == tableId) {
                sheet->pick(i);
                return true;
            }
        return false;
    }
    static int countContaining(const QStringList& docs, const QString& text) {
        int n = 0;
        for (const QString& d : docs) n += d.contains(text) ? 1 : 0;
        return n;
    }

    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
};

TEST_F(TableSaleEndToEnd, RoundsSlipsQueuedSendTransferMergeAndASecondTill) {
    PrinterProcess kitchen(PrinterProcess::Options{.outDir = dir_.filePath("kitchen")});
    PrinterProcess bar(PrinterProcess::Options{.outDir = dir_.filePath("bar")});
    ASSERT_TRUE(kitchen.started()) << kitchen.error().toStdString();
    ASSERT_TRUE(bar.started()) << bar.error().toStdString();
    Till a(cloud_, dir_.filePath("till-a"), "arta.hoxha@bregdeti.example", "1234");
    ASSERT_TRUE(a.started());
    a.pointPrinterAt("kitchen", kitchen.port());
    a.pointPrinterAt("bar", bar.port());

    TableSalesScreen* table = a.openTable("salla-1");
    ASSERT_TRUE(until([&] { return a.itemOfCategory("KUZHINE") && a.itemOfCategory("PIJE"); }));
    const PosItem food = *a.itemOfCategory("KUZHINE");
    const PosItem drink = *a.itemOfCategory("PIJE");
    ASSERT_TRUE(until([&] { return table->appBar() && table->workspace()->isVisible(); }));

    // Round 1, fiscal with the service up: the fiscal function numbers it.
    table->addItem(food).ignore();
    table->addItem(drink).ignore();
    ASSERT_TRUE(until([&] { return a.order("salla-1") && a.order("salla-1")->lines.size() == 2; }));
    testsupport::await(table->sendRound(), 30s);
    EXPECT_EQ(a.returns, 1);
    ASSERT_TRUE(kitchen.waitForDocuments(1, 30s)) << kitchen.log().toStdString();
    ASSERT_TRUE(bar.waitForDocuments(1, 30s)) << bar.log().toStdString();
    EXPECT_TRUE(kitchen.documents()[0].contains(food.description.left(12))) << kitchen.documents()[0].toStdString();
    EXPECT_FALSE(kitchen.documents()[0].contains(drink.description.left(12)));
    EXPECT_TRUE(bar.documents()[0].contains(drink.description.left(12))) << bar.documents()[0].toStdString();
    ASSERT_TRUE(until([&] { return a.order("salla-1")->currentRound == 1; })) << cloud_.log().toStdString();
    ASSERT_TRUE(until([&] { return a.queued().empty(); })) << [&] {
        std::string out;
        for (const PendingFiscalOp& op : a.queued())
            out += (op.functionName + " " + QString::number(op.attemptCount) + " " + op.lastError.value_or("")).toStdString() + "\n";
        return out;
    }();
    ASSERT_TRUE(until([&] { return !a.locked(); })) << a.container().read(pendingFiscalOpsProvider).size();

    // Round 2 while the service is down: slips at once, the round numbered and queued, the
    // order still open for the next one.
    table->addItem(food).ignore();
    ASSERT_TRUE(until([&] { return a.order("salla-1")->lines.size() == 3; }));
    ASSERT_EQ(a.order("salla-1")->lines[2].roundNumber, 0) << "an item after a sent round starts a new line";
    ASSERT_TRUE(cloud_.setEinvoiceMode("down"));
    testsupport::await(table->sendRound(), 30s);
    ASSERT_TRUE(kitchen.waitForDocuments(2, 30s));
    ASSERT_TRUE(until([&] { return a.queued().size() == 1; }));
    EXPECT_TRUE(kitchen.documents()[1].contains("#2")) << kitchen.documents()[1].toStdString();
    ASSERT_TRUE(until([&] { return a.order("salla-1")->currentRound == 2; }));
    EXPECT_FALSE(a.locked());

    // Back up: the queue runs once; no second slip, no extra round.
    ASSERT_TRUE(cloud_.setEinvoiceMode("up"));
    testsupport::await(a.container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    ASSERT_TRUE(until([&] { return a.order("salla-1")->currentRound == 2; })) << cloud_.log().toStdString();
    ASSERT_TRUE(until([&] { return a.queued().empty() && !a.locked(); }));
    testsupport::await(a.container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    EXPECT_EQ(a.order("salla-1")->currentRound, 2);
    EXPECT_EQ(a.order("salla-1")->lines[2].roundNumber, 2);
    EXPECT_EQ(kitchen.documents().size(), 2);
    EXPECT_EQ(bar.documents().size(), 1);
    EXPECT_EQ(countContaining(kitchen.documents(), "#2"), 1);

    // Transfer to a free table: the screen is replaced by the new table's.
    auto moved = table->transfer();
    ASSERT_TRUE(pickInSheet(a, "salla-2"));
    ASSERT_TRUE(until([&] { return a.replacedWith == QString("salla-2"); })) << cloud_.log().toStdString();
    EXPECT_FALSE(a.order("salla-1"));
    EXPECT_EQ(a.order("salla-2")->lines.size(), 3u);

    // Merge a third table into it: its lines join, it is free after.
    TableSalesScreen* third = a.openTable("salla-3");
    ASSERT_TRUE(until([&] { return third->workspace()->isVisible(); }));
    third->addItem(drink).ignore();
    ASSERT_TRUE(until([&] { return a.order("salla-3").has_value(); }));
    TableSalesScreen* second = a.openTable("salla-2");
    ASSERT_TRUE(until([&] { return second->workspace()->isVisible(); }));
    auto merged = second->merge();
    ASSERT_TRUE(pickInSheet(a, "salla-3"));
    ASSERT_TRUE(until([&] { return !a.order("salla-3") && a.order("salla-2")->lines.size() == 4; }))
        << cloud_.log().toStdString();

    // Another operator's till sees the table locked and its write refused by the store.
    Till b(cloud_, dir_.filePath("till-b"), "besnik.krasniqi@bregdeti.example", "2222");
    ASSERT_TRUE(b.started());
    TableSalesScreen* other = b.openTable("salla-2");
    ASSERT_TRUE(until([&] { return b.order("salla-2").has_value() && b.locked(); }));
    EXPECT_EQ(other->appBar()->title().isEmpty(), false);
    const Ticket held = *b.order("salla-2");
    auto refused = b.container().read(salesRepositoryProvider)
                       ->updateOrderNote(SalesScope::of(kRestaurant), "salla-2", "mine now");
    EXPECT_EQ(testsupport::codeOf<store::StoreException>(refused), "permission-denied");
    auto tapped = other->addItem(drink);
    EXPECT_EQ(testsupport::codeOf<store::StoreException>(tapped), "permission-denied");
    EXPECT_EQ(a.order("salla-2")->lines.size(), held.lines.size());
}

}  // namespace
}  // namespace tolv
