// The till after sign-in, driven through its widgets against the real tolv_cloud and
// virtual printers: the open-shift screen, then the selling screen of each demo unit's
// sales mode; tables opened from the overview's cards and from its plan, flat and 2.5D,
// another operator's table refused; a round queued while the e-invoicing service is down,
// counted by the badge and sent again from the pending sheet; every entry of the
// operator's menu reaching its screen; sign-out.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup/app_runtime.h"
#include "core/i18n/app_lang_controller.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/floor_plan/application/floor_plans_provider.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/floor_plan/presentation/floor_plan_view.h"
#include "features/floor_plan/presentation/iso_plan_view.h"
#include "features/home/presentation/home_gate_screen.h"
#include "features/home/presentation/tables_screen.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/operator/domain/pos_operator.h"
#include "features/operator/presentation/operator_picker_screen.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/presentation/printers_screen.h"
#include "features/returns/presentation/returns_screen.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "features/shift/presentation/z_report_screen.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/router/router.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/plan_taps.h"
#include "tests/support/printer_process.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

// Both units belong to the same organisation. The tests expect the tables overview from this one
// and the counter screen from the beach bar, so the unit passed to startTill decides which selling
// screen appears.
const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
const PairedDevice kBeachBar{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "beach-bar", "Beach Bar Bregdeti"};

// A second till on the same database, without a screen: another operator's hands.
class OtherTill {
public:
    // Brings the till up in a fixed order: start the runtime, pair it with the restaurant, then
    // sign in. The PIN becomes a password through pinPassword and the cloud's suffix, so neither
    // the operator picker nor the PIN pad takes part.
    OtherTill(const testsupport::CloudProcess& cloud, const QString& dataFolder, const QString& email, const QString& pin) {
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud, dataFolder));
        // Returning here leaves started_ false, which is how the caller learns that the start
        // failed.
        if (testsupport::await(runtime_->start(), 20s) != StartupResult::Shown) return;
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        testsupport::await(
            container().read(firebaseAuthProvider)->signInWithEmailAndPassword(email, pinPassword(pin, cloud.pinSuffix())));
        // Success is judged by whether a user is signed in afterwards, not by what the awaited
        // calls returned.
        started_ = container().read(firebaseAuthProvider)->currentUser().has_value();
    }
    // The runtime goes first and the event loop is drained after it, so work posted during its
    // teardown runs here and does not spill into whatever the test does next.
    ~OtherTill() {
        runtime_.reset();
        async::drainPosted();
    }
    bool started() const { return started_; }
    // The constructor reaches for this only after the start came back as Shown. Callers should
    // likewise check started() first, because the runtime's container is dereferenced directly.
    state::ProviderContainer& container() { return *runtime_->container(); }

    // Puts one item on a free table in this operator's name.
    void orderAt(const QString& tableId, const QString& zoneId, const PosItem& item) {
        // The signed-in user is dereferenced without a check, so started() must have been true
        // before this method is called.
        const auto user = *container().read(firebaseAuthProvider)->currentUser();
        SalesRepository::NewOrder order;
        order.label = tableId;
        order.operatorUid = user.uid;
        order.operatorName = user.displayName;
        order.zoneId = zoneId;
        ItemToAdd add;
        add.itemCode = item.code;
        add.description = item.description;
        add.unitPrice = item.basePrice;
        add.vatPercent = item.vat;
        // This pricer answers with an empty optional whatever it is asked, so the only price
        // supplied for the line is the base price copied from the item above.
        const Pricer listPrice = [](const QString&, double) { return std::optional<double>(); };
        // The ticket-line callback is empty, so lines handed to it are printed nowhere. Nothing is
        // returned either: the test sees the order through the first till, where the table's card
        // changes its status.
        testsupport::await(container().read(salesRepositoryProvider)
                               ->addOrIncrementOrderItem(SalesScope::of(kRestaurant), tableId, {},
                                                         add, listPrice, [](const std::vector<TicketLine>&) {}, order));
    }

private:
    std::unique_ptr<AppRuntime> runtime_;
    bool started_ = false;
};

// Each test starts the till itself, then signs in and opens a shift through the helpers below. The
// void helpers use ASSERT macros, which return only from the helper, so a test has to wrap each
// such call in ASSERT_NO_FATAL_FAILURE or it would run on after a failed step.
class HomeEndToEnd : public e2e::ShownTillTest {
protected:
    // Only the cloud is checked here. The till is started by the test body, because each test
    // pairs it with a different unit.
    void SetUp() override { ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString(); }
    // Theme and language go back to classic English while the till's container still exists, hence
    // before stopTill. GoogleTest runs TearDown even when SetUp or the test failed early, so the
    // guard covers a till that was not started.
    void TearDown() override {
        if (tillStarted()) {
            testsupport::await(container().notifier(appThemeProvider).select(AppThemeId::classic));
            testsupport::await(container().notifier(appLangProvider).select(AppLang::en));
        }
        stopTill();
    }

    // The real application, shown at a desktop size and paired with the unit.
    void startTill(const PairedDevice& unit) {
        ASSERT_NO_FATAL_FAILURE(startShownTill(e2e::tillOptions(cloud_, dir_.filePath("till")), unit));
    }
    // A shown button by its text.
    QPushButton* buttonText(const QString& text, QWidget* in = nullptr) {
        // Returns the first visible match, or null when there is none. Passing a parent narrows
        // the search, which matters when several places may show a button with the same text, such
        // as Cancel.
        for (QPushButton* b : (in ? in : root())->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text) return b;
        return nullptr;
    }
    ui::Dialog* dialogTitled(const QString& title) {
        // A dialog that has finished can still be listed by the host, so finished ones are
        // skipped. Otherwise a second dialog with the same title could be mistaken for the one
        // just closed.
        for (ui::ModalLayer* m : host()->modals())
            if (auto* d = qobject_cast<ui::Dialog*>(m))
                if (auto* t = d->findChild<QLabel*>(QStringLiteral("dialogTitle")); t && t->text() == title && !d->isFinished())
                    return d;
        return nullptr;
    }
    ui::Dialog* waitDialog(const QString& title) {
        ui::Dialog* d = nullptr;
        // The pointer is reassigned on each poll, so a timeout leaves it null and the caller's
        // ASSERT_NE reports the missing dialog.
        until([&] { return (d = dialogTitled(title)) != nullptr; });
        return d;
    }
    bool noModals() {
        // Passes when the host lists no modal layers, and also when those still listed have all
        // finished.
        return until([&] {
            for (ui::ModalLayer* m : host()->modals())
                if (!m->isFinished()) return false;
            return true;
        });
    }
    // Without a bar this is an empty string, so a polled comparison simply fails and tries again.
    QString barText() { return host()->currentBar() ? host()->currentBar()->text() : QString(); }

    // The operator picker: the operator's tile, then the PIN on the pad.
    void signIn(const QString& name, const QString& pin) {
        // Clicks the operator's tile and then one pad key per PIN digit. No confirming key follows
        // the last digit: the wait for /home starts right after it.
        ASSERT_TRUE(at("/operators")) << router().location().toStdString();
        auto* picker = qobject_cast<OperatorPickerScreen*>(router().currentPage());
        ASSERT_NE(picker, nullptr);
        // The operator list arrives asynchronously. Searching it before loading ends could miss an
        // operator who is about to appear.
        ASSERT_TRUE(until([&] { return !picker->isLoading(); }));
        const auto& ops = picker->operators();
        const auto op = std::find_if(ops.begin(), ops.end(), [&](const PosOperator& o) { return o.displayName == name; });
        ASSERT_NE(op, ops.end()) << name.toStdString();
        QTest::mouseClick(picker->tileFor(op->uid), Qt::LeftButton);
        for (QChar d : pin) QTest::mouseClick(picker->pad()->digitKey(d), Qt::LeftButton);
        ASSERT_TRUE(at("/home")) << router().location().toStdString();
    }
    HomeGateScreen* gate() { return qobject_cast<HomeGateScreen*>(router().currentPage()); }
    // The gate is looked up again on each poll, since the current page can change while waiting.
    // On any other kind of page the cast gives null and the poll counts as not yet.
    bool gateShows(HomeView view) { return until([&] { return gate() && gate()->shownView() == view; }); }

    // The open-shift screen by keyboard: the amount, then the button.
    void openShift(const QString& cash) {
        ASSERT_TRUE(gateShows(HomeView::openShift));
        auto* screen = qobject_cast<OpenShiftScreen*>(gate()->current());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(until([&] { return screen->amountField()->isEnabled() && screen->openButton()->isVisible(); }));
        screen->amountField()->setFocus();
        // Key clicks add to what the field already holds, so a caller who typed something earlier
        // has to clear the field first.
        QTest::keyClicks(screen->amountField(), cash);
        QTest::mouseClick(screen->openButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] {
            // There are two levels to check: the provider must have loaded a value, and that value
            // must hold a shift. A loaded value without a shift is the normal state before
            // opening, so the first check alone would end the wait too soon.
            const auto& s = container().read(currentShiftProvider);
            return s.value() && s.value()->has_value();
        }));
    }

    // Opens the operator menu from the screen's top bar and taps the entry.
    void menuEntry(QWidget* screen, const QString& member) {
        // When several menu buttons are visible the last one found wins; hidden ones are skipped.
        OperatorMenuButton* menu = nullptr;
        for (OperatorMenuButton* b : screen->findChildren<OperatorMenuButton*>())
            if (b->isVisible()) menu = b;
        ASSERT_NE(menu, nullptr);
        // A dialog that is still closing could cover the top bar and take the click, so the menu
        // is opened only once the modals are finished.
        ASSERT_TRUE(noModals());
        QTest::mouseClick(menu->button(), Qt::LeftButton);
        // Entries are found by object name, not by label, so the same call works in either
        // language: "closeShift" looks for "menuEntry_closeShift".
        auto* entry = waitShown<QPushButton>(QStringLiteral("menuEntry_") + member);
        ASSERT_NE(entry, nullptr) << member.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
    }
    // Taps the back button of a full-window page and waits for it to close.
    template <class Page>
    void leavePage(Page* page) {
        // Closing may hide the page or delete it. The QPointer turns null on deletion, so the wait
        // handles both cases without touching a dead widget.
        QPointer<Page> guard(page);
        auto* back = page->template findChild<QAbstractButton*>(QStringLiteral("pageBack"));
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(until([&] { return guard.isNull() || !guard->isVisible(); }));
    }
    // A picker dialog's entry by its label.
    void pick(const QString& title, const QString& entry) {
        ui::Dialog* d = waitDialog(title);
        ASSERT_NE(d, nullptr) << title.toStdString();
        QRadioButton* radio = nullptr;
        for (QRadioButton* r : d->findChildren<QRadioButton*>())
            if (r->text() == entry) radio = r;
        ASSERT_NE(radio, nullptr) << entry.toStdString();
        // On its label, where a finger would tap it.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(std::min(radio->width() / 2, 24), radio->height() / 2));
        // No button is pressed to confirm, so this wait relies on the picker closing by itself
        // after the choice.
        ASSERT_TRUE(noModals());
    }

    TablesScreen* tables() { return gate() ? qobject_cast<TablesScreen*>(gate()->current()) : nullptr; }
    // Looks the card up afresh on each call and gives null when the gate shows another view.
    // Language and theme changes rebuild the screen, so callers ask by table id again and do not
    // hold on to a card pointer.
    TableCard* card(const QString& tableId) {
        if (!tables()) return nullptr;
        for (TableCard* c : tables()->cards())
            if (c->table().id == tableId && c->isVisible()) return c;
        return nullptr;
    }
    // The overview's plan, flat or 2.5D, as the widget it is drawn on and its hit test.
    std::pair<QWidget*, testsupport::PlanHitTest> planSurface() {
        // Without a plan the widget is null and the hit test is an empty function, so callers
        // check the widget before using the pair. The lambdas hold raw pointers to the plan's
        // views, so the result is for immediate use only.
        FloorPlanView* plan = tables() ? tables()->planView() : nullptr;
        if (!plan) return {nullptr, {}};
        if (plan->showsIso()) {
            IsoPlanView* iso = plan->isoView();
            return {iso, [iso](QPointF p) { return iso->tableAt(p); }};
        }
        FlatPlanCanvas* flat = plan->flatCanvas();
        // The flat renderer is told the canvas size along with the point, because the drawing is
        // fitted to that size. The 2.5D view needs the point alone.
        return {flat, [flat](QPointF p) { return flat->renderer().tableAt(QSizeF(flat->size()), p); }};
    }
    // Clicks the table where the plan draws it, once it is drawn there.
    bool tapOnPlan(const QString& tableId) {
        // Waits until the hit test itself finds a point belonging to the table, then fetches the
        // surface again for the tap, so no pointer from an earlier poll is used.
        if (!until([&] {
                const auto [w, hit] = planSurface();
                return w && w->isVisible() && testsupport::planPointOf(w, hit, tableId).has_value();
            }))
            return false;
        const auto [w, hit] = planSurface();
        return testsupport::tapPlanTable(w, hit, tableId);
    }
    // The table screen on the router, once its items show; back to the overview after.
    TableSalesScreen* tableScreen(const QString& tableId) {
        if (!at(QStringLiteral("/home/table/") + tableId)) return nullptr;
        auto* screen = qobject_cast<TableSalesScreen*>(router().currentPage());
        // The route changes before the catalogue is necessarily on screen. Waiting for a non-empty
        // grid lets callers index the tiles straight away.
        if (!screen || !until([&] { return screen->workspace()->isVisible() && !screen->workspace()->grid()->tiles().empty(); }))
            return nullptr;
        return screen;
    }
    void backToOverview(TableSalesScreen* screen) {
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        ASSERT_TRUE(at("/home"));
        // Reaching the route is not enough: the gate still has to put the tables overview in place
        // before tables() gives anything.
        ASSERT_TRUE(until([&] { return tables() != nullptr; }));
    }

    // Reads the repository directly, so a test can check the queue separately from the badge and
    // the pending sheet that display it.
    std::vector<PendingFiscalOp> queued(const PairedDevice& unit) {
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(unit.businessUnitId));
    }
    void pointPrinterAt(const QString& id, quint16 port) {
        // The printer list loads asynchronously. Saving waits until the wanted id is in it, so a
        // wrong id fails here and not later as a missing printout.
        ASSERT_TRUE(until([&] {
            const auto* list = container().read(printersProvider).value();
            return list && std::any_of(list->begin(), list->end(), [&](const PrinterConfig& p) { return p.id == id; });
        })) << id.toStdString();
        // A copy: the save replaces the provider's list while this runs.
        const std::vector<PrinterConfig> printers = *container().read(printersProvider).value();
        for (PrinterConfig p : printers)
            if (p.id == id) {
                p.host = QStringLiteral("127.0.0.1");
                p.port = port;
                // The whole configuration is saved back with only host and port changed, so the
                // printer keeps its other settings.
                testsupport::await(container().notifier(printersProvider).upsert(p));
            }
    }
    // Gives the catalogue's first item, or null while the catalogue or its items are not loaded,
    // or when there are none. The pointer leads into the provider's own list, so copy the item
    // before anything can replace that list.
    const PosItem* anyItem() {
        const auto* catalog = container().read(salesCatalogProvider).value();
        if (!catalog || !catalog->items) return nullptr;
        for (const PosItem& i : *catalog->items) return &i;
        return nullptr;
    }
    // Returned by value, so the zone stays usable after the catalogue changes. An unloaded
    // catalogue and an unknown id both give nullopt.
    std::optional<Zone> zone(const QString& id) {
        const auto* catalog = container().read(salesCatalogProvider).value();
        if (!catalog) return std::nullopt;
        for (const Zone& z : catalog->zones)
            if (z.id == id) return z;
        return std::nullopt;
    }
    // Both themes in both languages, then back to classic English.
    void shoot(const QString& name) {
        const std::pair<AppThemeId, AppLang> variants[] = {
            {AppThemeId::classic, AppLang::en},
            {AppThemeId::smart, AppLang::en},
            {AppThemeId::classic, AppLang::sq},
            {AppThemeId::smart, AppLang::sq},
        };
        for (const auto& [theme, lang] : variants) {
            testsupport::await(container().notifier(appThemeProvider).select(theme));
            testsupport::await(container().notifier(appLangProvider).select(lang));
            // Changing theme or language rebuilds the screen, so the plan is looked up anew for
            // each variant. The overview must already be in plan mode; with cards showing, this
            // wait would time out.
            ASSERT_TRUE(until([&] { return tables() && tables()->planView() && tables()->planView()->isVisible(); }));
            ASSERT_TRUE(until([&] { return host()->currentBar() == nullptr; })) << "no bar over the statistics";
            // The condition is always false, so this waits the full 300 ms while events keep being
            // handled.
            testsupport::waitUntil([] { return false; }, 300ms);  // lets the rebuilt screen lay out and paint
            const QImage shot = testsupport::grabWithPopups(root());
            ASSERT_FALSE(shot.isNull());
            // Theme and language codes go into the name, so one call keeps four separate images.
            // Their pixels are not compared with anything here.
            testsupport::keepShot(shot, QStringLiteral("%1-%2-%3").arg(name, AppThemeId(theme).code(), lang.code()));
        }
        testsupport::await(container().notifier(appThemeProvider).select(AppThemeId::classic));
        testsupport::await(container().notifier(appLangProvider).select(AppLang::en));
    }

    testsupport::CloudProcess cloud_;
    // Holds the tills' data folders and the printers' output under separate names. Being a fixture
    // member, it outlives the printer processes and the second till, which are locals of the test
    // body.
    QTemporaryDir dir_;
};

// The steps build on each other and cannot be reordered freely. Closing the shift is reachable
// only while nothing is open, so the menu tour comes first. The dish ordered on salla-1 later
// makes that table the operator's own on the plan and gets the final attempt to close refused,
// while salla-2 is left free for the other operator.
TEST_F(HomeEndToEnd, TablesUnitFromSignInThroughCardsPlanQueueAndMenuToSignOut) {
    PrinterProcess kitchen(PrinterProcess::Options{.outDir = dir_.filePath("kitchen")});
    PrinterProcess bar(PrinterProcess::Options{.outDir = dir_.filePath("bar")});
    ASSERT_TRUE(kitchen.started()) << kitchen.error().toStdString();
    ASSERT_TRUE(bar.started()) << bar.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(startTill(kRestaurant));

    // Signed in without a shift: the open-shift screen, then the tables overview.
    ASSERT_NO_FATAL_FAILURE(signIn("Arta Hoxha", "1234"));
    // The printers are redirected after sign-in but before anything is ordered, so the first round
    // already goes to the virtual ones.
    ASSERT_NO_FATAL_FAILURE(pointPrinterAt("kitchen", kitchen.port()));
    ASSERT_NO_FATAL_FAILURE(pointPrinterAt("bar", bar.port()));
    ASSERT_NO_FATAL_FAILURE(openShift("50"));
    ASSERT_TRUE(gateShows(HomeView::tables));
    ASSERT_TRUE(until([&] { return card("salla-1") != nullptr; })) << "the first zone's cards, no plan stored";
    EXPECT_EQ(tables()->selectedZoneId(), QString("salla"));
    EXPECT_EQ(tables()->appBar()->title(), kRestaurant.businessUnitName);
    EXPECT_EQ(tables()->cards().size(), 12);
    EXPECT_EQ(tables()->planView(), nullptr);

    // Every menu entry reaches its screen while the operator has nothing open.
    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "dailyTurnover"));
    ui::Dialog* turnover = waitDialog(tolv::tr("Daily turnover"));
    ASSERT_NE(turnover, nullptr);
    // The dialog opens before its figures are there, so the summary is awaited separately. The
    // "50" typed at opening is then expected as "50.00".
    ASSERT_TRUE(until([&] { return turnover->findChild<ShiftSummary*>() != nullptr; })) << "the shift's figures load";
    EXPECT_TRUE(turnover->findChild<ShiftSummary*>()->rowTexts().join('\n').contains("50.00"));
    QTest::mouseClick(turnover->actionButton(0), Qt::LeftButton);
    ASSERT_TRUE(noModals());

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "shiftSales"));
    ASSERT_TRUE(at("/home/returns"));
    auto* returns = qobject_cast<ReturnsScreen*>(router().currentPage());
    ASSERT_NE(returns, nullptr);
    QTest::mouseClick(returns->backButton(), Qt::LeftButton);
    ASSERT_TRUE(at("/home"));
    ASSERT_TRUE(gateShows(HomeView::tables));

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "closeShift"));
    auto* close = waitShown<CloseShiftScreen>();
    ASSERT_NE(close, nullptr) << "no open sales: the close-shift screen";
    // The page is left by its back button without closing the shift, which the rest of the test
    // needs open.
    ASSERT_NO_FATAL_FAILURE(leavePage(close));

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "zReport"));
    auto* z = waitShown<ZReportScreen>();
    ASSERT_NE(z, nullptr);
    ASSERT_NO_FATAL_FAILURE(leavePage(z));

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "printers"));
    auto* printers = waitShown<PrintersScreen>();
    ASSERT_NE(printers, nullptr);
    ASSERT_TRUE(until([&] { return printers->tiles().size() == 3; })) << "the unit's three printers";
    ASSERT_NO_FATAL_FAILURE(leavePage(printers));

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "changePin"));
    ASSERT_NE(waitDialog(tolv::tr("Change PIN")), nullptr);
    auto* pin = waitShown<ChangePinForm>();
    ASSERT_NE(pin, nullptr);
    // The new PIN and its confirmation match, so the wrong current PIN (9999, not 1234) is the
    // only thing left to refuse.
    QTest::keyClicks(pin->current(), "9999");
    QTest::keyClicks(pin->newPin(), "1111");
    QTest::keyClicks(pin->confirmation(), "1111");
    QTest::mouseClick(pin->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !pin->errorText().isEmpty(); })) << cloud_.log().toStdString();
    EXPECT_EQ(pin->errorText(), "Current PIN is incorrect");
    EXPECT_TRUE(pin->saveButton()->isEnabled());
    EXPECT_EQ(container().read(firebaseAuthProvider)->currentUser()->email, "arta.hoxha@bregdeti.example")
        << "a wrong current PIN leaves the operator signed in";
    // The search is limited to the form, so another Cancel button elsewhere in the window cannot
    // be clicked by mistake.
    QTest::mouseClick(buttonText(tolv::tr("Cancel"), pin), Qt::LeftButton);
    ASSERT_TRUE(noModals());

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "language"));
    ASSERT_NO_FATAL_FAILURE(pick(tolv::tr("Language"), "Shqip"));
    ASSERT_TRUE(until([&] { return container().read(appLangProvider) == AppLang::sq; }));
    ASSERT_TRUE(until([&] { return tables() && card("salla-1"); }));
    // Proves that the Albanian word differs from the English one. Without this, the next check
    // would also pass on a screen that had stayed in English.
    EXPECT_NE(tolv::tr("Free"), "Free");
    EXPECT_EQ(card("salla-2")->statusText(), tolv::tr("Free")) << "the overview speaks Albanian now";
    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "language"));
    // The dialog's title is translated at the moment of the call, so it is looked up in Albanian
    // here, while the language names are the same literals in both directions.
    ASSERT_NO_FATAL_FAILURE(pick(tolv::tr("Language"), "English"));
    ASSERT_TRUE(until([&] { return container().read(appLangProvider) == AppLang::en && tables() && card("salla-1"); }));

    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "theme"));
    ASSERT_NO_FATAL_FAILURE(pick(tolv::tr("Theme"), tolv::tr("Smart")));
    ASSERT_TRUE(until([&] { return container().read(appThemeProvider) == AppThemeId::smart; }));
    ASSERT_TRUE(until([&] {
        auto* shell = tables() ? tables()->findChild<SmartNavShell*>() : nullptr;
        return shell && shell->rail() && shell->rail()->isVisible();
    })) << "the smart theme's rail on a desktop window";
    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "theme"));
    ASSERT_NO_FATAL_FAILURE(pick(tolv::tr("Theme"), tolv::tr("Default")));
    ASSERT_TRUE(until([&] { return container().read(appThemeProvider) == AppThemeId::classic && tables() && card("salla-1"); }));

    // A card opens its table; a round sent while the e-invoicing service is down is
    // printed at once and waits in the queue.
    QTest::mouseClick(card("salla-1"), Qt::LeftButton);
    TableSalesScreen* table = tableScreen("salla-1");
    ASSERT_NE(table, nullptr);
    ItemGrid* grid = table->workspace()->grid();
    // Takes the first tile of the kitchen's category, with -1 meaning none was found. The category
    // matters: the round must print in the kitchen, and the bar printer is later expected to have
    // printed nothing.
    int food = -1;
    for (int i = 0; i < int(grid->tiles().size()) && food < 0; ++i)
        if (grid->tiles()[size_t(i)]->categoryCode == "KUZHINE") food = i;
    ASSERT_GE(food, 0) << "a kitchen item among the tiles";
    const QString dish = grid->tiles()[size_t(food)]->description;
    // Tile rectangles are relative to the viewport. If the tile is not fully in view, the bar
    // moves on by its top offset: at scroll 100 with a top of 700, it goes to 800 or to the bar's
    // maximum.
    if (!grid->viewport()->rect().contains(grid->tileRect(food)))
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + grid->tileRect(food).top());
    // The rectangle is read again because scrolling moved the tile. The click goes to the
    // viewport, which receives a scroll area's mouse events.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(food).center());
    ASSERT_TRUE(until([&] { return table->currentOrder() && table->currentOrder()->lines.size() == 1; }));
    // The service goes down after the line is on the order and before the round is sent, so the
    // sending is the step that meets the outage.
    ASSERT_TRUE(cloud_.setEinvoiceMode("down"));
    QPushButton* send = nullptr;
    ASSERT_TRUE(until([&] { return (send = buttonText(tolv::tr("Send order"), table)) && send->isEnabled(); }));
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return queued(kRestaurant).size() == 1; })) << cloud_.log().toStdString();
    ASSERT_TRUE(kitchen.waitForDocuments(1, 30s)) << kitchen.log().toStdString();
    // Only the first 12 characters are compared, so a long name cut or wrapped on the ticket still
    // matches.
    EXPECT_TRUE(kitchen.documents()[0].contains(dish.left(12))) << kitchen.documents()[0].toStdString();
    // Handles both outcomes of sending: the till may already be back at the overview, or still on
    // the table's screen.
    if (router().location() != "/home") {
        ASSERT_NO_FATAL_FAILURE(backToOverview(table));
    }

    // The badge counts it, the card shows it; the sheet's retry sends it once the service is back.
    ASSERT_TRUE(at("/home"));
    FiscalQueueBadge* badge = nullptr;
    ASSERT_TRUE(until([&] { return (badge = shown<FiscalQueueBadge>()) && badge->button()->badgeText() == "1"; }));
    ASSERT_TRUE(until([&] { return card("salla-1") && card("salla-1")->findChild<QWidget*>("tablePending"); }));
    QTest::mouseClick(badge->button(), Qt::LeftButton);
    auto* sheet = waitShown<PendingOpsSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return sheet->tiles().size() == 1; }));
    // The service must be up before the retry is clicked, or the operation would have nothing to
    // reach and stay queued.
    ASSERT_TRUE(cloud_.setEinvoiceMode("up"));
    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return queued(kRestaurant).empty(); })) << cloud_.log().toStdString();
    ASSERT_TRUE(until([&] { return sheet->tiles().isEmpty() && sheet->findChild<QLabel*>("pendingNothing"); }));
    ASSERT_TRUE(until([&] { return !badge->isVisible(); })) << "nothing waits: the badge takes no room";
    // The key goes to the modal layer around the sheet, not to the sheet itself, since the layer
    // is what has to close.
    QTest::keyClick(ui::ModalLayer::containing(sheet), Qt::Key_Escape);
    ASSERT_TRUE(noModals());
    EXPECT_EQ(kitchen.documents().size(), 1) << "the retry prints nothing again";
    EXPECT_EQ(bar.documents().size(), 0);

    // Another operator takes a table on a till of their own.
    OtherTill besnik(cloud_, dir_.filePath("till-b"), "besnik.krasniqi@bregdeti.example", "2222");
    ASSERT_TRUE(besnik.started());
    ASSERT_NE(anyItem(), nullptr);
    // Copied at once, because anyItem() points into the provider's list and the order below runs
    // the event loop.
    const PosItem item = *anyItem();
    besnik.orderAt("salla-2", "salla", item);
    // Nothing refreshes the first till by hand. The wait passes only once the other till's order
    // has reached it and the card shows that operator's name.
    ASSERT_TRUE(until([&] { return card("salla-2") && card("salla-2")->statusText().startsWith("Besnik Krasniqi"); }));
    QTest::mouseClick(card("salla-2"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return barText() == "This table is occupied by Besnik Krasniqi"; })) << barText().toStdString();
    EXPECT_EQ(router().location(), "/home");

    // Plan mode, flat: no plan is stored, so every table is placed by itself.
    QTest::mouseClick(tables()->findChild<QAbstractButton*>("viewPlan"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return tables() && tables()->planView() && tables()->planView()->isVisible(); }));
    EXPECT_FALSE(tables()->planView()->showsIso());
    // Uses salla-3 because the test has left it untouched: salla-1 already has an order and
    // salla-2 belongs to the other operator.
    ASSERT_TRUE(tapOnPlan("salla-3"));
    table = tableScreen("salla-3");
    ASSERT_NE(table, nullptr);
    ASSERT_NO_FATAL_FAILURE(backToOverview(table));
    ASSERT_TRUE(until([&] { return tables()->planView() != nullptr; })) << "the saved mode keeps the plan";

    // Stored plans in 2.5D: the indoor room by day, the beach by night.
    const std::optional<Zone> salla = zone("salla");
    const std::optional<Zone> plazh = zone("plazh");
    ASSERT_TRUE(salla && plazh);
    FloorPlan room = FloorPlan{"salla", {}, {}, {}, std::nullopt}.autoArranged(*salla);
    // copyWith replaces just the named fields, so the automatically placed tables stay while decor
    // and style are added.
    room = room.copyWith({.decor = std::vector<FloorDecor>{{"bar", DecorKind::bar, 40, 470, 300, 70, {}},
                                                           {"plant", DecorKind::plant, 900, 40, 60, 60, {}}},
                          .style = PlanStyle{}.copyWith({.view = PlanViewKind::iso, .floor = PlanFloorKind::herringbone,
                                                         .table = TableMaterial::marble, .chair = ChairStyle::velvet})});
    FloorPlan beach = FloorPlan{"plazh", {}, {}, {}, std::nullopt}.autoArranged(*plazh);
    std::vector<TablePlacement> sunbeds = beach.tables;
    // Changes the shape of each table and keeps its automatic position. The edited list goes back
    // through copyWith below, which returns a new plan.
    for (TablePlacement& p : sunbeds) p = p.copyWith({.shape = TableShape::sunbed});
    beach = beach.copyWith({.tables = sunbeds,
                            .decor = std::vector<FloorDecor>{{"pool", DecorKind::pool, 80, 360, 360, 180, {}},
                                                             {"palm", DecorKind::palm, 860, 380, 90, 90, {}},
                                                             {"umbrella", DecorKind::umbrella, 180, 20, 90, 90, {}}},
                            .style = PlanStyle{}.copyWith({.view = PlanViewKind::iso, .floor = PlanFloorKind::sand,
                                                           .table = TableMaterial::teak, .chair = ChairStyle::none,
                                                           .night = true})});
    const auto saved = testsupport::await(container().read(floorPlansControllerProvider)->saveAll({room, beach}), 20s);
    EXPECT_EQ(saved.state, PlanSaveState::saved);
    // No view button is pressed: the saved style alone has to switch the overview to 2.5D. The
    // plan view is fetched again afterwards for the checks that follow.
    ASSERT_TRUE(until([&] { return tables() && tables()->planView() && tables()->planView()->showsIso(); }));
    FloorPlanView* plan = tables()->planView();
    // Visible does not yet mean drawn, so at least one finished render of the room is awaited as
    // well.
    ASSERT_TRUE(until([&] { return plan->isoView()->isVisible() && plan->isoView()->roomRenders() > 0; }));
    const auto facts = floorPlanTables(plan->inputs());
    ASSERT_EQ(facts.size(), 12u);
    // The facts follow the order of the zone's tables: index 0 is salla-1 with this operator's
    // order, index 1 is salla-2 with Besnik's. The 12 entries match the 12 cards counted at the
    // start.
    EXPECT_EQ(facts[0].status, PlanTableStatus::occupied);
    EXPECT_TRUE(facts[0].mine);
    EXPECT_EQ(facts[1].waiter, QString("Besnik Krasniqi"));
    EXPECT_FALSE(facts[1].mine);

    ASSERT_TRUE(tapOnPlan("salla-2"));
    ASSERT_TRUE(until([&] { return barText() == "This table is occupied by Besnik Krasniqi"; }));
    EXPECT_EQ(router().location(), "/home");
    ASSERT_TRUE(tapOnPlan("salla-1")) << "the own table opens from the 2.5D plan";
    table = tableScreen("salla-1");
    ASSERT_NE(table, nullptr);
    ASSERT_NO_FATAL_FAILURE(backToOverview(table));

    ASSERT_TRUE(until([&] { return tables()->planView() && tables()->planView()->showsIso(); }));
    ASSERT_NO_FATAL_FAILURE(shoot("overview-iso-room"));
    QPushButton* beachChip = nullptr;
    for (QPushButton* chip : tables()->findChildren<QPushButton*>("zoneChip"))
        if (chip->isVisible() && chip->text() == plazh->name) beachChip = chip;
    ASSERT_NE(beachChip, nullptr);
    QTest::mouseClick(beachChip, Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        // The zone id is the deciding check. The indoor room was already in 2.5D, so testing
        // showsIso() alone could pass before the beach is displayed.
        return tables()->planView() && tables()->planView()->inputs().zone.id == "plazh" && tables()->planView()->showsIso();
    }));
    ASSERT_NO_FATAL_FAILURE(shoot("overview-iso-beach"));

    // With a table of their own open, closing the shift is refused.
    ASSERT_NO_FATAL_FAILURE(menuEntry(tables(), "closeShift"));
    ui::Dialog* refused = waitDialog(tolv::tr("Finish your open sales first"));
    ASSERT_NE(refused, nullptr);
    QTest::mouseClick(refused->actionButton(0), Qt::LeftButton);
    ASSERT_TRUE(noModals());
    EXPECT_EQ(shown<CloseShiftScreen>(), nullptr);

    // Sign-out from the top bar.
    auto* signOut = tables()->findChild<QAbstractButton*>("tablesSignOut");
    ASSERT_TRUE(signOut && signOut->isVisible());
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(at("/operators"));
    EXPECT_FALSE(container().read(firebaseAuthProvider)->currentUser().has_value());
}

// Runs on a till of its own, with no printers, since nothing is sent to print. Signing out goes
// through the smart theme's rail, where the other test uses the top bar.
TEST_F(HomeEndToEnd, CounterUnitOpensItsShiftSellsAtTheCounterAndSignsOutFromTheRail) {
    ASSERT_NO_FATAL_FAILURE(startTill(kBeachBar));
    ASSERT_NO_FATAL_FAILURE(signIn("Arta Hoxha", "1234"));
    ASSERT_TRUE(gateShows(HomeView::openShift));
    auto* openShiftScreen = qobject_cast<OpenShiftScreen*>(gate()->current());
    ASSERT_NE(openShiftScreen, nullptr);

    // A bad amount is refused in place; a good one opens the counter screen.
    ASSERT_TRUE(until([&] { return openShiftScreen->amountField()->isEnabled(); }));
    QTest::keyClicks(openShiftScreen->amountField(), "-5");
    QTest::mouseClick(openShiftScreen->openButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openShiftScreen->error().has_value(); }));
    EXPECT_EQ(gate()->shownView(), HomeView::openShift);
    // Clearing is needed because openShift types into the same field: without it, "20" would
    // follow the refused "-5" and give "-520".
    openShiftScreen->amountField()->clear();
    ASSERT_NO_FATAL_FAILURE(openShift("20"));
    ASSERT_TRUE(gateShows(HomeView::counter));
    auto* sales = qobject_cast<SimpleSalesScreen*>(gate()->current());
    ASSERT_NE(sales, nullptr);
    ASSERT_TRUE(until([&] { return sales->currentTicketNow().has_value(); })) << "the counter opens a ticket by itself";
    // The badge has to exist in the screen, not be visible, since nothing has been queued.
    EXPECT_NE(sales->findChild<FiscalQueueBadge*>(), nullptr);

    // An open ticket with a line keeps the shift from closing (an empty one would not).
    ItemGrid* grid = sales->workspace()->grid();
    // The ticket can be open before the items have loaded, and tileRect(0) needs a first tile to
    // point at.
    ASSERT_TRUE(until([&] { return !grid->tiles().empty(); }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(0).center());
    ASSERT_TRUE(until([&] { return sales->currentTicketNow() && !sales->currentTicketNow()->lines.empty(); }));
    ASSERT_NO_FATAL_FAILURE(menuEntry(sales, "closeShift"));
    ui::Dialog* refused = waitDialog(tolv::tr("Finish your open sales first"));
    ASSERT_NE(refused, nullptr);
    QTest::mouseClick(refused->actionButton(0), Qt::LeftButton);
    ASSERT_TRUE(noModals());

    // In the smart theme the rail carries the menu's entries and the sign-out.
    ASSERT_NO_FATAL_FAILURE(menuEntry(sales, "theme"));
    ASSERT_NO_FATAL_FAILURE(pick(tolv::tr("Theme"), tolv::tr("Smart")));
    SmartSideNav* rail = nullptr;
    // The theme change may rebuild the counter screen, so the rail is searched for afresh and the
    // earlier sales pointer is not used from here on. The wait also requires the sign-out item to
    // be in the rail.
    ASSERT_TRUE(until([&] { return (rail = shown<SmartSideNav>()) && rail->item(tolv::tr("Sign out")); }));
    EXPECT_EQ(gate()->shownView(), HomeView::counter);
    // Calls the item's tap directly instead of sending a mouse click, so the item's position on
    // the rail plays no part.
    rail->item(tolv::tr("Sign out"))->tap();
    ASSERT_TRUE(at("/operators"));
    EXPECT_FALSE(container().read(firebaseAuthProvider)->currentUser().has_value());
}

}  // namespace
}  // namespace tolv
