/*
 * Checks the list of a shift's sales: the texts of its rows, its failed and empty states, and the
 * return sheet that a tap opens. Documents go into the fixture's store through addInvoice and
 * addReturn, then showAndLoad shows the window and loads the list again so that it sees them.
 * Catalog and permissions come from oneValue streams that SetUp waits for before it creates the
 * list. The longest test follows a tap into the sheet and back, and proves that closing it
 * refreshes the return states without loading the sales again.
 */
#include "features/returns/presentation/shift_sales_list.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/returns/presentation/return_sheet.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using namespace salestest;

// Makes a stream that gives each listener the value once. The value is posted rather than
// delivered inside the listen call, so the listener has its subscription in hand before any data
// comes.
template <class T>
async::Stream<T> oneValue(T value) {
    return async::Stream<T>([value](async::Handlers<T> h) {
        // Shared by the posted task and the subscription: cancelling clears it, and a task that is
        // still queued then delivers nothing.
        auto live = std::make_shared<bool>(true);
        async::post([live, h, value] {
            if (*live && h.onData) h.onData(value);
        });
        return async::Subscription([live] { *live = false; });
    });
}

// Every item costs 3.0 and uses its code as description, so the default invoice of 2 ESP and 1 TEA
// comes to 9.
store::List lines(std::initializer_list<std::pair<const char*, double>> items) {
    store::List out;
    for (const auto& [code, qty] : items)
        out.push_back(store::Map{{"itemCode", code}, {"description", code}, {"unitPrice", 3.0}, {"qty", qty}});
    return out;
}

class ShiftSalesListTest : public SalesFixture {
protected:
    void SetUp() override {
        SalesCatalog catalog;
        catalog.customers = {PosCustomer{"C1", "Hotel Riviera"}};
        OperatorPermissions permissions;
        permissions.canVoidInvoices = true;
        container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            salesRepositoryProvider.overrideWithValue(sharedRepo()),
            salesCatalogProvider.overrideWith([catalog](state::Ref&) { return oneValue(catalog); }),
            currentOperatorPermissionsProvider.overrideWith([permissions](state::Ref&) { return oneValue(permissions); }),
            firebaseAuthProvider.overrideWithValue(std::shared_ptr<auth::Auth>()),
        });
        // Both values are awaited before the list exists, so it can resolve customer names and
        // permissions from its first build.
        testsupport::await(container_->future(salesCatalogProvider));
        testsupport::await(container_->future(currentOperatorPermissionsProvider));
        window_ = std::make_unique<state::ProviderScope>(container_.get());
        window_->resize(720, 640);
        page_ = new QWidget;
        auto* column = new QVBoxLayout(page_);
        column->setContentsMargins(0, 0, 0, 0);
        list_ = new ShiftSalesList(kCompany, kUnit, "sh1");
        column->addWidget(list_);
        window_->setChild(page_);
        host_ = ui::OverlayHost::install(page_);
    }
    void TearDown() override {
        // The window refers to the container by plain pointer, so it is removed while the
        // container still exists.
        window_.reset();
        AppI18n::setLang(AppLang::en);
        AppColors::apply(AppThemeId::classic);
    }
    // The list loads once it is first built; the tests' data goes in before that, so
    // they load it again here.
    void showAndLoad() {
        window_->show();
        list_->reload();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            settle();
            // Waits only for the load to end, whether it succeeded or not; the test of the failed
            // load relies on this.
            return !list_->isLoading();
        }));
    }
    void settle() {
        SalesFixture::settle();
        QApplication::processEvents();
    }
    void addInvoice(const QString& id, store::Map extra = {}) {
        store::Map data{{"shiftId", "sh1"}, {"label", id}, {"lines", lines({{"ESP", 2}, {"TEA", 1}})},
                        {"paymentMethod", "cash"}, {"customerCode", "C1"}};
        // An extra entry takes the place of the default under the same key, which is how a test
        // swaps the lines, blanks the customer or stores a label of the wrong type.
        for (const auto& [k, v] : extra) data.insert(k, v);
        testsupport::await(unitDoc("invoices", id).set(data));
    }
    // The return is tied to its sale by sourceId alone. The total is stored as given and not
    // derived from the items, so a test can let the two disagree.
    void addReturn(const QString& source, double total, std::initializer_list<std::pair<const char*, double>> items) {
        testsupport::await(db.collection(QStringLiteral("companies/%1/businessUnits/%2/returns").arg(kCompany, kUnit))
                               .add({{"shiftId", "sh1"}, {"sourceId", source}, {"total", total}, {"lines", lines(items)}}));
    }
    QStringList texts(QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w)) out << l->text();
        return out;
    }

    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> window_;
    QWidget* page_ = nullptr;
    ShiftSalesList* list_ = nullptr;
    ui::OverlayHost* host_ = nullptr;
};

TEST_F(ShiftSalesListTest, SalesShowTheirItemsCustomerPaymentAndReturnState) {
    addInvoice("I1");
    addInvoice("I2");
    addInvoice("I3", {{"lines", lines({{"CAKE", 1}})}, {"customerCode", ""}, {"paymentMethod", ""}});
    // One of the two ESP comes back and TEA not at all, so the sale is partly returned and the row
    // shows the refunded 4.50.
    addReturn("I1", 4.5, {{"ESP", 1}});
    // All quantities come back with a refund of 0, which shows that the full state is decided by
    // quantities and not by money.
    addReturn("I2", 0, {{"ESP", 2}, {"TEA", 1}});
    showAndLoad();
    ASSERT_EQ(list_->rowCount(), 3u);
    // The count is of lines, not units: 2 ESP and 1 TEA are three units but 2 items.
    EXPECT_TRUE(list_->rowTexts(0).contains("2 items · Hotel Riviera · Cash"));
    EXPECT_TRUE(list_->rowTexts(0).contains("Partially returned (-4.50)"));
    EXPECT_TRUE(list_->rowTexts(1).contains("Fully returned")) << "whatever the refunds";
    EXPECT_TRUE(list_->rowTexts(2).contains("1 item")) << "only the count without customer, payment or time";
}

TEST_F(ShiftSalesListTest, AFailedLoadShowsItsFailureAndRetryLoadsAgain) {
    // A number where the label should be text makes reading the sale fail, and with it the whole
    // load.
    addInvoice("I1", {{"label", 5}});
    showAndLoad();
    EXPECT_FALSE(list_->failure().isEmpty());
    ASSERT_TRUE(list_->retryButton()->isVisible());
    EXPECT_TRUE(texts(list_).filter("Failed to load: ").size() == 1);
    // Writes the same document again with a proper label, so the retry finds one readable sale.
    addInvoice("I1", {{"label", "Table 1"}});
    list_->retryButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return !list_->isLoading();
    }));
    EXPECT_TRUE(list_->failure().isEmpty());
    EXPECT_EQ(list_->rowCount(), 1u);
}

TEST_F(ShiftSalesListTest, AShiftWithoutSalesSaysSo) {
    showAndLoad();
    EXPECT_TRUE(texts(list_).contains("No sales yet this shift"));
}

TEST_F(ShiftSalesListTest, EveryCloseOfTheSheetUpdatesTheReturnStatesAndKeepsTheListAndItsScroll) {
    // The zero padding makes the order of the ids match the order of the numbers, so row 20 is
    // I20. Without it, I10 would sort before I2. Thirty rows are enough to make the list scroll.
    for (int i = 0; i < 30; ++i) addInvoice(QStringLiteral("I%1").arg(i, 2, 10, QChar('0')));
    showAndLoad();
    ASSERT_EQ(list_->rowCount(), 30u);
    auto* scroll = list_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    settle();
    // A position in the middle would reveal a jump to the top as well as one to the end.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Remembers where the loaded sales are stored, to compare after the sheet closes. Equal
    // contents alone would not tell a kept list from one loaded again.
    const ShiftSale* loaded = list_->sales().data();
    std::vector<QStringList> before;
    for (std::size_t i = 0; i < list_->rowCount(); ++i) before.push_back(list_->rowTexts(i));

    // The tap opens the sheet of the row under it.
    const QRect row = list_->rowRect(20);
    // The click goes to the widget that holds the rows, in its own coordinates, so it reaches row
    // 20 whatever part of the list is scrolled into view.
    QTest::mouseClick(list_->rows(), Qt::LeftButton, {}, row.center());
    settle();
    auto* sheet = host_->findChild<ReturnSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(texts(sheet).contains("I20")) << "the sheet of the tapped sale";
    // Another till's return meanwhile: closing the sheet, even without a return, shows it.
    addReturn(list_->sales()[20].ticket.id, 3, {{"ESP", 1}});
    // Closes with false, meaning no return was made here. The list must look up the returns all
    // the same, and one ESP of two gives the partial state with 3.00.
    ui::ModalLayer::containing(sheet)->finish(false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return list_->rowTexts(20).contains("Partially returned (-3.00)");
    }));
    EXPECT_EQ(list_->sales().data(), loaded) << "the sales are not loaded again";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "the list stays where it was scrolled";
    // The refresh may touch only the row whose sale got a return; the other 29 must read exactly
    // as before.
    for (std::size_t i = 0; i < list_->rowCount(); ++i)
        if (i != 20) {
            EXPECT_EQ(list_->rowTexts(i), before[i]) << i;
        }
}

TEST_F(ShiftSalesListTest, PicturesInBothLooksAndLanguages) {
    testsupport::KeepAppLook keep;
    addInvoice("I1");
    addInvoice("I2", {{"discountType", "percent"}, {"discountValue", 10}});
    addReturn("I1", 4.5, {{"ESP", 1}});
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            AppColors::apply(theme);
            AppTheme::apply(window_.get(), theme);
            AppI18n::setLang(lang);
            // A plain widget paints no background of its own, so the page gets the current theme's
            // colour and is told to fill itself. This is repeated each round because the colour
            // changes with the theme.
            QPalette pal = page_->palette();
            pal.setColor(QPalette::Window, AppColors::background());
            page_->setPalette(pal);
            page_->setAutoFillBackground(true);
            showAndLoad();
            testsupport::pump(std::chrono::milliseconds(100));
            testsupport::keepShot(window_->grab().toImage(),
                                  QStringLiteral("shift-sales-%1-%2").arg(theme.code(), lang.code()));
            // An empty list of elided texts means that every text of the row fits, in both
            // languages.
            for (std::size_t i = 0; i < list_->rowCount(); ++i)
                EXPECT_EQ(list_->elidedTexts(i), QStringList{}) << "row " << i << " is cut off";
        }
    }
}

}  // namespace
}  // namespace tolv
