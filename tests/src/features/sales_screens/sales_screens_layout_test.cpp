// Every view of the counter screens in both looks, both languages and three window sizes:
// no single-line text is cut off or read as a shortcut, every target takes a finger and
// every text is legible. With TOLV_SCREENSHOT_DIR set, each view is saved there.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "counter_screen_fixture.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "tests/support/screenshot.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "features/sales_screens/presentation/table_picker_sheet.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/transient_bar.h"
#include "tests/support/clipped_text.h"
#include "tests/support/layout_cases.h"

namespace tolv::counter_screen {
namespace {

// How many of the cart's line rows are in view whole, the lines scrolled to the top.
int wholeLinesInView(CartPanel* cart) {
    // The area is found by its object name. A cart without it, or with it hidden, counts as zero
    // whole rows, so the caller's minimum fails instead of the test crashing.
    auto* scroll = cart->findChild<QAbstractScrollArea*>(QStringLiteral("cartLinesScroll"));
    if (!scroll || !scroll->isVisible()) return 0;
    const int view = scroll->viewport()->height();
    int n = 0;
    for (QWidget* row : scroll->findChildren<QWidget*>(QStringLiteral("cartLineRow"))) {
        // Mapping to the viewport takes the scroll position into account, and a row cut at either
        // edge is left out. With a view 300 high and rows of 70 at 0, 70, 140, 210 and 280, the
        // last would end at 350, so the count is 4.
        const int top = row->mapTo(scroll->viewport(), QPoint()).y();
        if (row->isVisible() && top >= 0 && top + row->height() <= view) ++n;
    }
    return n;
}

// The totals and the closing actions are all on screen, none cut by what holds it.
QStringList hiddenCartEssentials(CartPanel* cart, QWidget* root) {
    // The names are collected rather than counted, so that a failed comparison with the empty list
    // says which part is missing.
    QStringList out;
    for (const char* name : {"cartTotal", "createInvoice", "cancelOrder"}) {
        QWidget* w = nullptr;
        // Several widgets may carry one name, so hidden ones are skipped and the last visible one
        // is judged. With none visible w stays null and the name is reported without asking
        // cutByAncestor().
        for (QWidget* c : cart->findChildren<QWidget*>(QString::fromUtf8(name)))
            if (c->isVisible()) w = c;
        if (!w || testsupport::cutByAncestor(w, root)) out << QString::fromUtf8(name);
    }
    return out;
}

// A waiter reads five lines at a usual size, two on a short screen, with the total and
// the closing actions in view.
void expectCartRoom(CartPanel* cart, QWidget* root, QSize window, int lines, const QString& tag) {
    // A short order can't fill the view, so its own line count caps the demand. Six lines want 5
    // at 1280x720, where the limit of 720 is included, and 2 at 1280x560; an order of one line
    // wants 1 at either.
    const int want = std::min(lines, window.height() >= 720 ? 5 : 2);
    EXPECT_GE(wholeLinesInView(cart), want) << tag.toStdString();
    EXPECT_EQ(hiddenCartEssentials(cart, root), QStringList()) << tag.toStdString();
}

// One look, one language and one window size per run.
class LayoutTest : public CounterScreenTest, public ::testing::WithParamInterface<std::tuple<int, int, QSize>> {
protected:
    // Runs before the test body mounts its screen. The look is kept because one check depends on
    // it, the size is handed to the mount call, and the tag names the case in failure messages and
    // picture files.
    void SetUp() override {
        theme_ = AppThemeId(AppThemeId::Value(std::get<0>(GetParam())));
        size_ = std::get<2>(GetParam());
        tag_ = testsupport::applyLayoutCase(GetParam());
    }
    // The look belongs to the whole application, not to the test, so it is put back to classic for
    // whatever runs next in the same process.
    void TearDown() override {
        AppColors::apply(AppThemeId::classic);
        AppTheme::apply(*qApp, AppThemeId::classic);
    }

    // Settles the screen, checks its layout and saves the picture if asked to. Call it with the
    // view already opened, because the waiting time depends on whether a modal is up at that
    // moment.
    void shoot(const QString& view) {
        // Sheets slide in: wait until they stand still.
        const int rounds = host_->modals().isEmpty() ? 10 : 80;
        // Each round pumps for 5 ms, which makes about 50 ms for a plain view and about 400 ms
        // while a modal is open.
        for (int i = 0; i < rounds; ++i) testsupport::pump(std::chrono::milliseconds(5));
        const QStringList clipped = testsupport::layoutFaults(scope_.get());
        // This is an EXPECT, so one bad view is reported and the views after it are still checked.
        EXPECT_TRUE(clipped.isEmpty()) << view.toStdString() << " " << tag_.toStdString() << ": "
                                       << clipped.join(QStringLiteral(" | ")).toStdString();
        // An unset variable and an empty one both mean that no file is written. The layout check
        // above has run by then in either case.
        const QString dir = qEnvironmentVariable("TOLV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // Both suites run the same cases and so share their tags. The table suite's view names
            // start with "table", which keeps its pictures from overwriting those of the counter
            // suite in the same directory.
            scope_->grab().save(dir + QLatin1Char('/') + view + QLatin1Char('-') + tag_ + QStringLiteral(".png"));
        }
    }
    void closeModals() {
        for (ui::ModalLayer* m : host_->modals()) m->dismiss();
        // The rounds give the dismissed layers time to go before the next step opens another, and
        // shoot() would otherwise still find a modal and take the long wait.
        for (int i = 0; i < 10; ++i) testsupport::pump(std::chrono::milliseconds(5));
    }
    AppThemeId theme_;
    QSize size_;
    QString tag_;
};

class SalesScreensLayout : public LayoutTest {
protected:
    // Looks up the first child of the current cart by type and name, and gives null when there is
    // none. The tests use that null both as a wait condition and to tell whether a button exists
    // in this look.
    template <class W>
    W* inCart(const char* name) {
        return screen->workspace()->cart()->findChild<W*>(QString::fromUtf8(name));
    }
};

TEST_P(SalesScreensLayout, NothingIsCutOff) {
    catalog = demoCatalog(40);
    // Names from the back office often hold an "&": it must show as itself.
    catalog.groups[1].description = QStringLiteral("Drinks & juices");
    // Both categories belong to G2, so choosing that group gives category chips to picture. One
    // name holds an "&" as well.
    catalog.categories = {{QStringLiteral("C1"), QStringLiteral("Tea & coffee"), {QStringLiteral("G2")}},
                          {QStringLiteral("C2"), QStringLiteral("Soft drinks"), {QStringLiteral("G2")}}};
    // The catalogue shares its items as a const object, so they are copied out, changed and
    // wrapped in a new one.
    std::vector<PosItem> items(catalog.items->begin(), catalog.items->end());
    items.insert(items.begin() + 2, catalogItem("TEA", "Tea & honey", 2.0, "G2"));
    catalog.items = std::make_shared<const CatalogItems>(std::move(items));
    mount(size_);
    ASSERT_TRUE(eventually([&] { return screen->currentTicketNow().has_value(); }));
    // The id is copied because the ticket is read again after each write, and a second ticket is
    // opened later on.
    const QString id = screen->currentTicketNow()->id;
    for (const PosItem& item : catalog.items->list()) {
        // Only the items ahead of the first code starting with X go on the ticket; the rest just
        // fill the grid.
        if (item.code.startsWith('X')) break;
        screen->addItem(item).ignore();
        // Waiting for each line before adding the next keeps the writes from overlapping, so the
        // ticket is complete when the loop ends.
        ASSERT_TRUE(eventually([&] {
            auto t = ticketById(id);
            return t && std::any_of(t->lines.begin(), t->lines.end(), [&](const TicketLine& l) { return l.itemCode == item.code; });
        }));
    }
    // A copy from before the edits below. They change lines and the bill but add no line, so its
    // line count still holds for the cart check.
    const Ticket t = *ticketById(id);
    // The discount goes on the second line and the note on the first, and the bill gets a discount
    // and a note too, so the pictures show each of these extras in the cart.
    screen->changeLineDiscount(t.lines[1], QStringLiteral("percent"), 10).ignore();
    screen->setLineNote(t.lines[0], QStringLiteral("no sugar")).ignore();
    screen->changeInvoiceDiscount(QStringLiteral("value"), 2).ignore();
    screen->changeInvoiceNote(QStringLiteral("Table by the window")).ignore();
    screen->changePaymentMethod(QStringLiteral("card")).ignore();
    // The edits are started without being awaited. The payment method was asked for last and the
    // line note near the start, and both must be readable before the test goes on.
    ASSERT_TRUE(eventually([&] { return ticketById(id) && ticketById(id)->paymentMethod == "card" && !ticketById(id)->lines[0].note.isEmpty(); }));
    // This second ticket stays empty and serves later for the empty cart.
    screen->createTicket().ignore();
    ASSERT_TRUE(eventually([&] { return openTickets().size() == 2; }));
    // A chip shows the label followed by the total, as in "Ticket 1 · 12", so it is matched by its
    // beginning.
    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 1"))) chip->click();
    if (!screen->workspace()->isWide()) {
        // Narrow: the bottom bar and the cart in its sheet; the cart's dialogs are those of
        // the wide sizes.
        ASSERT_TRUE(eventually([&] { return screen->workspace()->bottomBar()->isVisible(); }));
        shoot(QStringLiteral("workspace"));
        screen->workspace()->openCartSheet();
        shoot(QStringLiteral("sheet-cart"));
        closeModals();
        return;
    }
    // The discount button comes with a line, so its presence shows that the cart has moved from
    // the empty ticket back to the filled one.
    ASSERT_TRUE(eventually([&] { return inCart<QWidget>("lineDiscountButton") != nullptr; }));
    shoot(QStringLiteral("workspace"));
    expectCartRoom(screen->workspace()->cart(), scope_.get(), size_, int(t.lines.size()), tag_);
    screen->workspace()->cart()->grab();
    QPushButton* drinks = nullptr;
    // Qt reads a single "&" in a button's text as the mark of a shortcut and draws "&&" as one
    // "&". The group described as "Drinks & juices" must therefore be held as "Drinks && juices"
    // in the chip.
    for (QPushButton* chip : screen->workspace()->findChildren<QPushButton*>(QStringLiteral("groupChip")))
        if (chip->isVisible() && chip->text() == QStringLiteral("Drinks && juices")) drinks = chip;
    ASSERT_NE(drinks, nullptr) << "the group's name is shown as written";
    drinks->click();
    ASSERT_TRUE(eventually([&] { return screen->workspace()->findChild<QPushButton*>(QStringLiteral("categoryChip")) != nullptr; }));
    shoot(QStringLiteral("workspace-group"));
    // Clears the group again, so the dialogs below open over the full grid.
    screen->workspace()->findChild<QPushButton*>(QStringLiteral("groupChipAll"))->click();

    // From here each dialog is opened, pictured and closed before the next one, so no picture
    // holds two layers. Asking for QAbstractButton matches any button class derived from it.
    inCart<QAbstractButton>("lineDiscountButton")->click();
    shoot(QStringLiteral("dialog-line-discount"));
    closeModals();
    inCart<QAbstractButton>("lineNoteButton")->click();
    shoot(QStringLiteral("dialog-line-note"));
    closeModals();
    // Going through the cart's method works in both looks, including the one where the cart may
    // have no button for its bill actions.
    screen->workspace()->cart()->openDiscountDialog();
    shoot(QStringLiteral("dialog-apply-discount"));
    closeModals();
    screen->workspace()->cart()->openInvoiceNoteDialog();
    shoot(QStringLiteral("dialog-invoice-note"));
    closeModals();
    // With the rail beside it the cart leaves its bill actions to the rail.
    if (auto* more = inCart<QPushButton>("moreButton")) {
        more->click();
        shoot(QStringLiteral("sheet-more"));
        closeModals();
    } else {
        // Only the smart look may leave the button out. A classic cart without it fails here.
        EXPECT_TRUE(theme_ == AppThemeId::smart);
    }
    inCart<QPushButton>("reorderButton")->click();
    shoot(QStringLiteral("sheet-reorder"));
    closeModals();
    // The click only brings up the question, and closing it unanswered keeps Ticket 1, which the
    // split at the end needs.
    inCart<QPushButton>("cancelOrder")->click();
    shoot(QStringLiteral("dialog-cancel"));
    closeModals();

    // The empty second ticket offers the buyer picker.
    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 2"))) chip->click();
    // The buyer button marks the moment when the cart shows the empty ticket.
    ASSERT_TRUE(eventually([&] { return inCart<QAbstractButton>("pickBuyer") != nullptr; }));
    shoot(QStringLiteral("cart-empty"));
    inCart<QAbstractButton>("pickBuyer")->click();
    shoot(QStringLiteral("sheet-b2b"));
    closeModals();

    // Back to the ticket with lines, since the empty one has nothing to split.
    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 1"))) chip->click();
    ASSERT_TRUE(eventually([&] { return inCart<QAbstractButton>("lineDiscountButton") != nullptr; }));
    screen->split().ignore();
    ASSERT_TRUE(eventually([&] { return screen->splitScreen() != nullptr; }));
    // Only the first group is given a method here, the second is left as the screen made it.
    screen->splitScreen()->setPaymentMethod(0, QStringLiteral("card"));
    shoot(QStringLiteral("split"));
    screen->splitScreen()->findChild<QPushButton*>(QStringLiteral("splitLineCard"))->click();
    shoot(QStringLiteral("split-move-sheet"));
    closeModals();
}

// The sizes cover both sides of the height limit in expectCartRoom(): 720 and 1080 ask for five
// lines, 560 and 600 for two. Each size is run in both looks and languages.
INSTANTIATE_TEST_SUITE_P(LooksLanguagesSizes, SalesScreensLayout,
                         testsupport::layoutCases({{1280, 720}, {1280, 560}, {800, 600}, {1920, 1080}}),
                         testsupport::layoutCaseName);

// The columns of a button's picture that hold its text or icon: pixels far from the
// colour at its middle's left, its border's edges left out.
int inkColumns(const QImage& image) {
    // The sample point lies inside the border and left of the label. It must hit plain background,
    // because each other pixel is compared with it.
    const QColor ground = image.pixelColor(4, image.height() / 2);
    int n = 0;
    for (int x = 3; x < image.width() - 3; ++x)
        for (int y = 4; y < image.height() - 4; ++y)
            if (testsupport::colourDistance(image.pixelColor(x, y), ground) > 120) {
                // A column counts once however many of its pixels differ, so the scan leaves it at
                // the first hit. The sum does not depend on where the label stands, which lets two
                // widths of one chip be compared.
                ++n;
                break;
            }
    return n;
}

// A ticket waiting in the fiscal queue carries an icon before its label: its chip widens
// for it in either look and language.
TEST(TicketChips, AQueuedTicketsChipShowsItsWholeLabel) {
    testsupport::KeepAppLook keep;
    const AppLang savedLang = AppI18n::lang();
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        AppColors::apply(theme);
        AppTheme::apply(*qApp, theme);
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            SCOPED_TRACE(theme.code().toStdString() + "/" + lang.code().toStdString());
            AppI18n::setLang(lang);
            // The tickets k0, k1 and k2 cost 49.60, 149.60 and 249.60, so their chips show 50, 150
            // and 250 and labels of different lengths are measured.
            std::vector<Ticket> tickets(3);
            for (int i = 0; i < 3; ++i) {
                tickets[size_t(i)].id = QStringLiteral("k%1").arg(i);
                tickets[size_t(i)].label = QStringLiteral("Ticket %1").arg(i + 1);
                TicketLine line;
                line.itemCode = QStringLiteral("X");
                line.unitPrice = 49.6 + 100 * i;
                line.qty = 1;
                tickets[size_t(i)].lines = {line};
            }
            QWidget window;
            window.resize(1280, 80);
            auto* bar = new TicketTabsBar(&window);
            bar->setGeometry(0, 0, 1280, 60);
            // k1 is passed both on its own and in the set, k2 in the set only and k0 in neither,
            // which gives a plain chip and two kinds with an icon.
            bar->setTickets(tickets, QStringLiteral("k1"), {QStringLiteral("k1"), QStringLiteral("k2")},
                            [](const QString&) {}, [] {});
            window.show();
            for (int i = 0; i < 5; ++i) testsupport::pump(std::chrono::milliseconds(5));
            const auto chips = bar->findChildren<QPushButton*>(QStringLiteral("ticketChip"));
            // The chips are indexed below, so a wrong number has to end the test here.
            ASSERT_EQ(chips.size(), 3);
            testsupport::keepShot(window.grab().toImage(), QStringLiteral("ticket-chips-%1-%2").arg(theme.code(), lang.code()));
            // A chip cut short draws less of its label than the same chip with room to spare.
            for (QPushButton* chip : chips) {
                SCOPED_TRACE(chip->text().toStdString());
                // The first chip, for k0, must have no icon and the other two must have one.
                EXPECT_EQ(chip->icon().isNull(), chip == chips[0]);
                // Measured at the chip's own width, before it is widened. If the label's last 12
                // columns were cut off, the wider chip would count 12 more and the comparison
                // would fail.
                const int shown = inkColumns(chip->grab().toImage());
                chip->setFixedWidth(chip->width() + 80);
                testsupport::pump(std::chrono::milliseconds(5));
                EXPECT_EQ(shown, inkColumns(chip->grab().toImage()));
            }
        }
    }
    AppI18n::setLang(savedLang);
    AppColors::apply(AppThemeId::classic);
}

// A table's order at every size: sent and unsent rounds, a round queued while the
// service is down, the cancel dialog, the table picker and the split view.
class TableSalesLayout : public LayoutTest {
protected:
    // Reads the list afresh on each call and returns a copy, so waits built on it see new writes.
    // It gives nothing both while the list is loading and when t1 has no order.
    std::optional<Ticket> order() {
        if (const auto* list = container_->read(openOrdersProvider).value())
            for (const Ticket& t : *list)
                if (t.tableId == QStringLiteral("t1")) return t;
        return std::nullopt;
    }
    // Waits for exactly one more line than before, so it suits only an item that gets a line of
    // its own, not one that raises a quantity. A missing order counts as zero lines. A failed
    // ASSERT ends this helper, not the test that called it.
    void add(const QString& code) {
        const size_t before = order() ? order()->lines.size() : 0;
        for (const PosItem& i : catalog.items->list())
            if (i.code == code) table->addItem(i).ignore();
        ASSERT_TRUE(eventually([&] { return order() && order()->lines.size() == before + 1; }));
    }
    CartPanel* cart() { return table->workspace()->cart(); }

    // Set by the test body before add() or cart() is used, since both go through it.
    TableSalesScreen* table = nullptr;
};

TEST_P(TableSalesLayout, NothingIsCutOff) {
    catalog = demoCatalog();
    // The order is on t1, and t2 gives the transfer picker a table to offer.
    catalog.zones = {Zone{"z1", "Terrace & bar", {ZoneTable{"t1", "T1"}, ZoneTable{"t2", "Table 12"}}}};
    std::vector<PosItem> items(catalog.items->begin(), catalog.items->end());
    items.push_back(catalogItem("TEA", "Tea & honey", 2.0, "G2"));
    items.push_back(catalogItem("JUI", "Orange juice, fresh", 3.5, "G2"));
    catalog.items = std::make_shared<const CatalogItems>(std::move(items));
    // Navigation does nothing here, so the screen under test stays mounted.
    TableNavigation nav;
    nav.returnToTables = [] {};
    nav.replaceWithTable = [](const QString&) {};
    table = new TableSalesScreen(QStringLiteral("t1"), nav);
    mountWidget(table, size_);
    // Waits until the list has loaded, even if empty; the order itself only comes with the first
    // add().
    ASSERT_TRUE(eventually([&] { return container_->read(openOrdersProvider).value() != nullptr; }));
    // These two lines go out as round 1 and the four added after it stay unsent, so the cart shows
    // both kinds.
    for (const char* code : {"ESP", "CAP"}) add(QString::fromUtf8(code));
    testsupport::await(sales->sendOrderRoundNonFiscal(SalesScope::of(kPairing), QStringLiteral("t1"),
                                                      order()->lines, 0));
    ASSERT_TRUE(eventually([&] { return order()->currentRound == 1; }));
    for (const char* code : {"SAN", "TEA", "BIR", "JUI"}) add(QString::fromUtf8(code));
    testsupport::await(sales->updateOrderNote(SalesScope::of(kPairing), QStringLiteral("t1"),
                                              QStringLiteral("Birthday & cake at 9")));
    table->changePaymentMethod(QStringLiteral("cash")).ignore();
    ASSERT_TRUE(eventually([&] { return order()->paymentMethod == QStringLiteral("cash") && !order()->note.isEmpty(); }));
    // Six lines: two sent and four waiting. The cart check therefore asks for 5 or 2 of them
    // depending on the window's height.
    const int lines = int(order()->lines.size());

    // Unlike the counter test, a narrow window does not end the run here: the queue, the dialogs
    // and the split are pictured at all sizes.
    if (!table->workspace()->isWide()) {
        ASSERT_TRUE(eventually([&] { return table->workspace()->bottomBar()->isVisible(); }));
        shoot(QStringLiteral("table"));
        table->workspace()->openCartSheet();
        shoot(QStringLiteral("table-sheet-cart"));
        closeModals();
    } else {
        ASSERT_TRUE(eventually([&] { return wholeLinesInView(cart()) > 0; }));
        shoot(QStringLiteral("table"));
        expectCartRoom(cart(), scope_.get(), size_, lines, tag_);
    }

    // The service is down: the next round waits in the queue and the table stays open.
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        // From here on the test server answers each request with this 503, for the rest of the
        // test.
        r.status = 503;
        r.body = R"({"error":{"status":"UNAVAILABLE","message":"down"}})";
        return r;
    });
    testsupport::await(table->sendRound());
    // The round counts as taken although the service refused it, because it waits in the queue.
    ASSERT_TRUE(eventually([&] { return order()->currentRound == 2; }));
    // The bar saying so stands over the cart's foot for a moment: its own text reads.
    ASSERT_NE(host_->currentBar(), nullptr);
    EXPECT_EQ(testsupport::faintTexts(host_->currentBar()), QStringList()) << tag_.toStdString();
    // The bar is removed so that it does not cover the cart in the next picture.
    ui::hideTransientBar(host_);
    // Adds a seventh line after the queued round, so sent, queued and new lines stand together in
    // the cart.
    add(QStringLiteral("WAT"));
    shoot(QStringLiteral("table-queued"));
    if (table->workspace()->isWide()) expectCartRoom(cart(), scope_.get(), size_, lines + 1, tag_);

    // The call is not awaited, because its dialog has to be pictured while it is still up. Closing
    // it unanswered keeps the order for the transfer and the split.
    auto cancel = table->cancelOrder();
    ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
    shoot(QStringLiteral("table-dialog-cancel"));
    closeModals();

    auto transfer = table->transfer();
    // The sheet is searched for from the window down, and the wait lasts until it has rows, so the
    // picture is not one of an empty list.
    ASSERT_TRUE(eventually([&] {
        auto* s = table->window()->findChild<TablePickerSheet*>();
        return s && !s->rows().empty();
    }));
    shoot(QStringLiteral("table-sheet-transfer"));
    closeModals();

    auto split = table->split();
    ASSERT_TRUE(eventually([&] { return table->splitScreen() != nullptr; }));
    table->splitScreen()->setPaymentMethod(0, QStringLiteral("card"));
    shoot(QStringLiteral("table-split"));
    table->splitScreen()->findChild<QPushButton*>(QStringLiteral("splitLineCard"))->click();
    shoot(QStringLiteral("table-split-move-sheet"));
    closeModals();
}

INSTANTIATE_TEST_SUITE_P(LooksLanguagesSizes, TableSalesLayout,
                         testsupport::layoutCases({{1280, 720}, {1280, 560}, {800, 600}, {1920, 1080}}),
                         testsupport::layoutCaseName);

}  // namespace
}  // namespace tolv::counter_screen
