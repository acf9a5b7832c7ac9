/*
 * Drives the return sheet the way an operator would and checks both what it shows and what it
 * writes. A typical test builds a sale with sampleSale, opens it through open, picks quantities
 * and a reason, presses the sheet's confirm button and replies to the dialog that follows through
 * answer. The outcome arrives in result_, which stays pending while the sheet is open, and the
 * stored returns or the queue show what was recorded. Language and colours are application-wide
 * state, so TearDown puts them back.
 */
#include <QAbstractAnimation>
#include "features/returns/presentation/return_sheet.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/overlay_host.h"
#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/clipped_text.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using namespace salestest;

// Hands out the fixture's company and unit in a future that is already complete, so the sheet
// finds a paired device without any stored pairing.
class FixedPairing : public PairedDeviceController {
public:
    async::Future<std::optional<PairedDevice>> build() override {
        return async::makeReady(std::optional<PairedDevice>(PairedDevice{kCompany, "Co", kUnit, "Beach"}));
    }
};

TicketLine line(const QString& code, double qty, double price, const QString& discountType = {}, double discount = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = code == "A" ? "Espresso" : code == "B" ? "Croissant" : code;
    l.qty = qty;
    l.unitPrice = price;
    l.vatCode = "B";
    l.vatPercent = 20;
    l.discountType = discountType;
    l.discountValue = discount;
    return l;
}

// The amounts in the tests follow from this sale. Two espressos at 10 less 10 percent make 18, the
// croissant adds 5, and the 2.3 off the whole ticket is a tenth of that 23, so 20.7 was paid and
// each line is refunded at nine tenths. A fiscal sale differs only in its invoice number and iic.
ShiftSale sampleSale(bool fiscal) {
    Ticket t;
    t.id = "I1";
    t.label = "Table 4";
    t.lines = {line("A", 2, 10, "percent", 10), line("B", 1, 5)};
    t.discountType = "value";
    t.discountValue = 2.3;
    t.paymentMethod = "cash";
    t.completedAt = QDateTime(QDate(2026, 12, 31), QTime(9, 5));
    if (fiscal) {
        t.invoiceNumber = "41/2026";
        t.iic = "A1B2C3";
    }
    return {t, "invoices"};
}

class ReturnSheetTest : public SalesFixture {
protected:
    void SetUp() override {
        container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            salesRepositoryProvider.overrideWithValue(sharedRepo()),
            pairedDeviceProvider.overrideWith([] { return new FixedPairing; }),
            firebaseAuthProvider.overrideWithValue(std::shared_ptr<auth::Auth>()),
        });
        testsupport::await(container_->future(pairedDeviceProvider));
        window_ = std::make_unique<state::ProviderScope>(container_.get());
        window_->resize(900, 760);
        page_ = new QWidget;
        window_->setChild(page_);
        host_ = ui::OverlayHost::install(page_);
        window_->show();
    }
    void TearDown() override {
        // The window goes first, while the container it was given as a plain pointer is still
        // alive.
        window_.reset();
        AppI18n::setLang(AppLang::en);
        AppColors::apply(AppThemeId::classic);
    }

    // Opens the sheet for the sample sale and keeps its pending outcome in result_, replacing that
    // of an earlier sheet. The returns in earlier reduce what can still be chosen.
    ReturnSheet* open(bool fiscal, bool canReturn, std::vector<TicketReturn> earlier = {}) {
        const ShiftSale s = sampleSale(fiscal);
        auto* sheet = new ReturnSheet(s, SaleReturnState(s.ticket, earlier), canReturn, SalesCatalog{}, "sh1");
        result_ = openReturnSheet(host_, sheet);
        settle();
        return sheet;
    }
    // Answers the open confirmation dialog with the button labelled text.
    bool answer(const QString& text) {
        // The sheet's own confirm button could carry the same text as the dialog's, so buttons
        // named returnSheet are passed over. The search stops at the first click, since a click
        // may delete buttons that are still in the list.
        for (QPushButton* b : host_->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible() && !b->objectName().startsWith("returnSheet")) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // Hides the fixture's settle and adds a pass over Qt's event queue, so that pending widget
    // events are handled as well.
    void settle() {
        SalesFixture::settle();
        QApplication::processEvents();
    }
    QStringList labels(QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w)) out << l->text();
        return out;
    }

    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> window_;
    QWidget* page_ = nullptr;
    ui::OverlayHost* host_ = nullptr;
    async::Future<ui::ModalResult> result_;
};

TEST_F(ReturnSheetTest, APartialReturnRecordsTheChosenLinesWithTheRefund) {
    ReturnSheet* sheet = open(false, true);
    ASSERT_NE(sheet->confirmButton(), nullptr);
    EXPECT_FALSE(sheet->reasonBox()->isVisibleTo(sheet)) << "no reason before a quantity is chosen";
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    sheet->selection().increment(0);
    sheet->setQuantityFromText(1, "7");  // clamped to the 1 sold
    EXPECT_DOUBLE_EQ(sheet->selection().selected(1), 1);
    // One espresso is 9 after its line discount and the croissant is 5. The ticket discount takes
    // a tenth of that 14, which leaves 12.60.
    EXPECT_EQ(sheet->refundLabel()->text(), "Refund: 12.60");
    EXPECT_TRUE(sheet->reasonBox()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()) << "a reason is needed";
    sheet->chooseReason(ReturnReason::wrongItem);
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());

    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(answer("Return"));
    // Each poll settles again, because the write and the closing of the sheet need the event loop
    // to move on.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return result_.isReady();
    }));
    ASSERT_TRUE(result_.value().has_value());
    EXPECT_TRUE(result_.value()->toBool());
    const auto docs = docsOf("returns");
    ASSERT_EQ(docs.size(), 1u);
    const store::Map& r = docs[0].data();
    EXPECT_NEAR(r.value("total").toDouble(), 12.6, 1e-9);
    EXPECT_FALSE(r.value("isFullReturn").toBool());
    EXPECT_EQ(r.value("reasonCode").toString(), "wrong_item");
    EXPECT_EQ(r.value("sourceId").toString(), "I1");
    EXPECT_EQ(r.value("shiftId").toString(), "sh1");
    EXPECT_EQ(r.value("lines").toList().size(), 2u);
}

TEST_F(ReturnSheetTest, CancellingTheConfirmationWritesNothing) {
    ReturnSheet* sheet = open(false, true);
    sheet->selection().selectAllRemaining();
    sheet->chooseReason(ReturnReason::other);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(answer("Cancel"));
    settle();
    // Only the dialog was dismissed. The sheet stays open, so its outcome is still pending and it
    // must not be left busy.
    EXPECT_FALSE(result_.isReady());
    EXPECT_FALSE(sheet->busy());
    EXPECT_TRUE(docsOf("returns").empty());
}

TEST_F(ReturnSheetTest, AFiscalSaleIsCancelledWholeAndAQueuedCancellationClosesTheSheet) {
    // Every request is answered as unavailable, so the cancellation has to end up in the queue.
    // The sheet still reports success to its caller.
    server.setHandler([](const testsupport::HttpRequest&) { return errorReply(503, "UNAVAILABLE", "down"); });
    ReturnSheet* sheet = open(true, true);
    EXPECT_TRUE(labels(sheet).contains("Included"));
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) EXPECT_NE(b->text(), "+") << "no stepper";
    sheet->chooseReason(ReturnReason::duplicateInvoice);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(answer("Return"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return result_.isReady();
    }));
    EXPECT_TRUE(result_.value().has_value() && result_.value()->toBool());
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].data.value("sourceId").toString(), "I1");
}

TEST_F(ReturnSheetTest, ViewOnlyAndFullyReturnedSalesOfferNoReturn) {
    ReturnSheet* viewOnly = open(false, false);
    // Without permission there is no button at all, whereas the fully returned sale further down
    // keeps its button but disabled.
    EXPECT_EQ(viewOnly->confirmButton(), nullptr);
    EXPECT_TRUE(labels(viewOnly).contains("You don't have permission to return invoices — view only."));
    for (QPushButton* b : viewOnly->findChildren<QPushButton*>()) EXPECT_NE(b->text(), "+");
    ui::ModalLayer::containing(viewOnly)->finish(false);
    settle();
    AppI18n::setLang(AppLang::sq);
    ReturnSheet* inAlbanian = open(false, false);
    EXPECT_TRUE(labels(inAlbanian).contains("Nuk keni leje të ktheni fatura — vetëm për shikim."));
    ui::ModalLayer::containing(inAlbanian)->finish(false);
    settle();
    AppI18n::setLang(AppLang::en);

    // Covers both lines in their full sold quantities, 2 and 1, for the whole 20.7 paid, so
    // nothing remains to be chosen.
    TicketReturn all;
    all.sourceId = "I1";
    all.lines = {line("A", 2, 10), line("B", 1, 5)};
    all.total = 20.7;
    ReturnSheet* done = open(true, true, {all});
    EXPECT_EQ(labels(done).count("Returned"), 2);
    EXPECT_FALSE(done->selection().anySelected());
    EXPECT_FALSE(done->confirmButton()->isEnabled());
    EXPECT_FALSE(done->selectAllButton()->isEnabled());
}

TEST_F(ReturnSheetTest, PicturesInBothLooksAndLanguages) {
    testsupport::KeepAppLook keep;
    // One espresso went back earlier for 8.1, which is 9 less a tenth. One espresso and the
    // croissant remain, so the picture shows a partly returned sale with a new choice on the
    // second line.
    TicketReturn one;
    one.sourceId = "I1";
    one.lines = {line("A", 1, 10)};
    one.total = 8.1;
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            AppColors::apply(theme);
            AppTheme::apply(window_.get(), theme);
            AppI18n::setLang(lang);
            ReturnSheet* sheet = open(false, true, {one});
            sheet->selection().increment(1);
            sheet->chooseReason(ReturnReason::customerRequest);
            settle();
            // Once the sheet stands where it belongs: the first one may take longer to slide in.
            testsupport::waitUntil([&] {
                for (auto* a : ui::ModalLayer::containing(sheet)->findChildren<QAbstractAnimation*>())
                    if (a->state() == QAbstractAnimation::Running) return false;
                return true;
            });
            testsupport::pump(std::chrono::milliseconds(50));
            const QImage shot = window_->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            testsupport::keepShot(shot, QStringLiteral("return-sheet-%1-%2").arg(theme.code(), lang.code()));
            // The look is set on this window alone, so the colours are checked where the
            // whole application takes it (the selling screens' layout test).
            QStringList faults = testsupport::clippedLabels(sheet) + testsupport::mnemonicTexts(sheet) +
                                 testsupport::smallTapTargets(sheet);
            // Joining the faults puts every one of them into the failure message; an empty text
            // means none was found.
            EXPECT_EQ(faults.join(" | ").toStdString(), "");
            ui::ModalLayer::containing(sheet)->finish(false);
            settle();
        }
    }
}

}  // namespace
}  // namespace tolv
