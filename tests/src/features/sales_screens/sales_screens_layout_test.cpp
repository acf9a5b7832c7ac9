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
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "platform/ui/modal_layer.h"
#include "tests/support/clipped_text.h"

namespace tolv::counter_screen {
namespace {

class SalesScreensLayout : public CounterScreenTest,
                           public ::testing::WithParamInterface<std::tuple<int, int, QSize>> {
protected:
    void SetUp() override {
        const auto [theme, lang, size] = GetParam();
        theme_ = AppThemeId(AppThemeId::Value(theme));
        AppColors::apply(theme_);
        AppTheme::apply(*qApp, theme_);
        AppI18n::setLang(AppLang(AppLang::Value(lang)));
        size_ = size;
        tag_ = QStringLiteral("%1-%2-%3x%4")
                   .arg(theme ? "smart" : "classic", lang ? "sq" : "en")
                   .arg(size.width())
                   .arg(size.height());
    }
    void TearDown() override {
        AppColors::apply(AppThemeId::classic);
        AppTheme::apply(*qApp, AppThemeId::classic);
    }

    void shoot(const QString& view) {
        // Sheets slide in: wait until they stand still.
        const int rounds = host_->modals().isEmpty() ? 10 : 80;
        for (int i = 0; i < rounds; ++i) testsupport::pump(std::chrono::milliseconds(5));
        const QStringList clipped = testsupport::layoutFaults(scope_.get());
        EXPECT_TRUE(clipped.isEmpty()) << view.toStdString() << " " << tag_.toStdString() << ": "
                                       << clipped.join(QStringLiteral(" | ")).toStdString();
        const QString dir = qEnvironmentVariable("TOLV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            scope_->grab().save(dir + QLatin1Char('/') + view + QLatin1Char('-') + tag_ + QStringLiteral(".png"));
        }
    }
    void closeModals() {
        for (ui::ModalLayer* m : host_->modals()) m->dismiss();
        for (int i = 0; i < 10; ++i) testsupport::pump(std::chrono::milliseconds(5));
    }
    template <class W>
    W* inCart(const char* name) {
        return screen->workspace()->cart()->findChild<W*>(QString::fromUtf8(name));
    }

    AppThemeId theme_;
    QSize size_;
    QString tag_;
};

TEST_P(SalesScreensLayout, NothingIsCutOff) {
    catalog = demoCatalog(40);
    // Names from the back office often hold an "&": it must show as itself.
    catalog.groups[1].description = QStringLiteral("Drinks & juices");
    catalog.categories = {{QStringLiteral("C1"), QStringLiteral("Tea & coffee"), {QStringLiteral("G2")}},
                          {QStringLiteral("C2"), QStringLiteral("Soft drinks"), {QStringLiteral("G2")}}};
    std::vector<PosItem> items(catalog.items->begin(), catalog.items->end());
    items.insert(items.begin() + 2, catalogItem("TEA", "Tea & honey", 2.0, "G2"));
    catalog.items = std::make_shared<const CatalogItems>(std::move(items));
    mount(size_);
    ASSERT_TRUE(eventually([&] { return screen->currentTicketNow().has_value(); }));
    const QString id = screen->currentTicketNow()->id;
    for (const PosItem& item : catalog.items->list()) {
        if (item.code.startsWith('X')) break;
        screen->addItem(item).ignore();
        ASSERT_TRUE(eventually([&] {
            auto t = ticketById(id);
            return t && std::any_of(t->lines.begin(), t->lines.end(), [&](const TicketLine& l) { return l.itemCode == item.code; });
        }));
    }
    const Ticket t = *ticketById(id);
    screen->changeLineDiscount(t.lines[1], QStringLiteral("percent"), 10).ignore();
    screen->setLineNote(t.lines[0], QStringLiteral("no sugar")).ignore();
    screen->changeInvoiceDiscount(QStringLiteral("value"), 2).ignore();
    screen->changeInvoiceNote(QStringLiteral("Table by the window")).ignore();
    screen->changePaymentMethod(QStringLiteral("card")).ignore();
    ASSERT_TRUE(eventually([&] { return ticketById(id) && ticketById(id)->paymentMethod == "card" && !ticketById(id)->lines[0].note.isEmpty(); }));
    screen->createTicket().ignore();
    ASSERT_TRUE(eventually([&] { return openTickets().size() == 2; }));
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
    ASSERT_TRUE(eventually([&] { return inCart<QWidget>("lineDiscountButton") != nullptr; }));
    shoot(QStringLiteral("workspace"));
    screen->workspace()->cart()->grab();
    QPushButton* drinks = nullptr;
    for (QPushButton* chip : screen->workspace()->findChildren<QPushButton*>(QStringLiteral("groupChip")))
        if (chip->isVisible() && chip->text() == QStringLiteral("Drinks && juices")) drinks = chip;
    ASSERT_NE(drinks, nullptr) << "the group's name is shown as written";
    drinks->click();
    ASSERT_TRUE(eventually([&] { return screen->workspace()->findChild<QPushButton*>(QStringLiteral("categoryChip")) != nullptr; }));
    shoot(QStringLiteral("workspace-group"));
    screen->workspace()->findChild<QPushButton*>(QStringLiteral("groupChipAll"))->click();

    inCart<QAbstractButton>("lineDiscountButton")->click();
    shoot(QStringLiteral("dialog-line-discount"));
    closeModals();
    inCart<QAbstractButton>("lineNoteButton")->click();
    shoot(QStringLiteral("dialog-line-note"));
    closeModals();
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
        EXPECT_TRUE(theme_ == AppThemeId::smart);
    }
    inCart<QPushButton>("reorderButton")->click();
    shoot(QStringLiteral("sheet-reorder"));
    closeModals();
    inCart<QPushButton>("cancelOrder")->click();
    shoot(QStringLiteral("dialog-cancel"));
    closeModals();

    // The empty second ticket offers the buyer picker.
    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 2"))) chip->click();
    ASSERT_TRUE(eventually([&] { return inCart<QAbstractButton>("pickBuyer") != nullptr; }));
    shoot(QStringLiteral("cart-empty"));
    inCart<QAbstractButton>("pickBuyer")->click();
    shoot(QStringLiteral("sheet-b2b"));
    closeModals();

    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 1"))) chip->click();
    ASSERT_TRUE(eventually([&] { return inCart<QAbstractButton>("lineDiscountButton") != nullptr; }));
    screen->split().ignore();
    ASSERT_TRUE(eventually([&] { return screen->splitScreen() != nullptr; }));
    screen->splitScreen()->setPaymentMethod(0, QStringLiteral("card"));
    shoot(QStringLiteral("split"));
    screen->splitScreen()->findChild<QPushButton*>(QStringLiteral("splitLineCard"))->click();
    shoot(QStringLiteral("split-move-sheet"));
    closeModals();
}

INSTANTIATE_TEST_SUITE_P(
    LooksLanguagesSizes, SalesScreensLayout,
    ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1),
                       ::testing::Values(QSize(1280, 720), QSize(800, 600), QSize(1920, 1080))),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "smart" : "classic") + (std::get<1>(info.param) ? "_sq_" : "_en_") +
               std::to_string(std::get<2>(info.param).width());
    });

}  // namespace
}  // namespace tolv::counter_screen
