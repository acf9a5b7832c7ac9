/*
 * Checks that the returns screen waits until it has both a pairing and an open shift, then lists
 * that shift's sales and loads a new list only when the shift changes. The tests feed the screen
 * through stream controllers: mount builds the container and window and sends a catalog and
 * permissions, and showShift sends a shift and waits for its list to load. Invoices are written to
 * the store before the shift that shows them is sent.
 */
#include "features/returns/presentation/returns_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/returns/presentation/shift_sales_list.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/shift/application/shift_providers.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/icon_button.h"
#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using namespace salestest;

// The pairing the test sets before the screen first reads it.
class SetPairing : public PairedDeviceController {
public:
    explicit SetPairing(std::optional<PairedDevice> d) : d_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(d_); }

private:
    // Empty stands for a device that is not paired.
    std::optional<PairedDevice> d_;
};

PosShift openShift(const QString& id) {
    PosShift s;
    s.id = id;
    s.operatorUid = QStringLiteral("u1");
    return s;
}

class ReturnsScreenTest : public SalesFixture {
protected:
    void mount(std::optional<PairedDevice> pairing) {
        // Replacing the container destroys the previous one, so a window from an earlier mount
        // must already be gone, as it holds only a plain pointer to it. The pairing is captured by
        // value because the override may create its controller after this call has returned.
        container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            salesRepositoryProvider.overrideWithValue(sharedRepo()),
            pairedDeviceProvider.overrideWith([pairing] { return new SetPairing(pairing); }),
            currentShiftProvider.overrideWith([this](state::Ref&) { return shift_.stream(); }),
            salesCatalogProvider.overrideWith([this](state::Ref&) { return catalog_.stream(); }),
            currentOperatorPermissionsProvider.overrideWith([this](state::Ref&) { return permissions_.stream(); }),
            firebaseAuthProvider.overrideWithValue(std::shared_ptr<auth::Auth>()),
        });
        window_ = std::make_unique<state::ProviderScope>(container_.get());
        window_->resize(720, 560);
        screen_ = new ReturnsScreen;
        window_->setChild(screen_);
        window_->show();
        // The catalog and permissions are sent once the screen is shown. The shift is deliberately
        // left out, so every test starts with a waiting screen and decides for itself when a shift
        // arrives.
        catalog_.add(SalesCatalog{});
        permissions_.add(OperatorPermissions{});
        settle();
    }
    void TearDown() override {
        window_.reset();
        AppI18n::setLang(AppLang::en);
        AppColors::apply(AppThemeId::classic);
    }
    void settle() {
        SalesFixture::settle();
        QApplication::processEvents();
    }
    void showShift(const QString& id) {
        shift_.add(openShift(id));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            settle();
            // The null check comes first, because the screen has no list until a shift has
            // arrived.
            return screen_->list() && !screen_->list()->isLoading();
        }));
    }
    // The id doubles as the label, which lets a test recognise the sale on the screen. The write
    // is awaited, so a list loaded afterwards finds it.
    void addInvoice(const QString& id, const QString& shiftId) {
        store::List lines{store::Map{{"itemCode", "ESP"}, {"description", "Espresso"}, {"unitPrice", 1.5}, {"qty", 2}}};
        testsupport::await(unitDoc("invoices", id).set(
            {{"shiftId", shiftId}, {"label", id}, {"lines", lines}, {"paymentMethod", "cash"}}));
    }

    // The controllers are declared before the container and are therefore destroyed after it,
    // since the overrides in the container take their streams from them.
    async::StreamController<std::optional<PosShift>> shift_;
    async::StreamController<SalesCatalog> catalog_;
    async::StreamController<OperatorPermissions> permissions_;
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> window_;
    ReturnsScreen* screen_ = nullptr;
};

TEST_F(ReturnsScreenTest, WaitsWithoutAPairingOrAShift) {
    struct Case {
        const char* name;
        std::optional<PairedDevice> pairing;
        std::optional<PosShift> shift;
    };
    const PairedDevice device{kCompany, "Acme", kUnit, "Beach"};
    // Each case lacks exactly one of the two things the screen needs. The first is paired but gets
    // an explicit empty shift, the second gets an open shift without a pairing, and both must
    // leave the screen waiting with no list.
    for (const Case& c : {Case{"no shift", device, std::nullopt}, Case{"no pairing", std::nullopt, openShift("sh1")}}) {
        SCOPED_TRACE(c.name);
        mount(c.pairing);
        EXPECT_EQ(screen_->appBar()->title(), "Shift sales");
        EXPECT_TRUE(screen_->isWaiting()) << "before the shift has a value";
        shift_.add(c.shift);
        settle();
        EXPECT_TRUE(screen_->isWaiting());
        EXPECT_EQ(screen_->list(), nullptr) << "nothing loads";
        // Drops the window before the next round's mount replaces the container under it. The
        // later call by the test framework then finds nothing left to delete.
        TearDown();
    }
}

TEST_F(ReturnsScreenTest, ShowsTheShiftsSalesAndLoadsAfreshOnlyForAnotherShift) {
    // One sale belongs to sh1 and two to sh2, so the counts 1 and 2 further down tell which shift
    // was loaded.
    addInvoice("I1", "sh1");
    addInvoice("I2", "sh2");
    addInvoice("I3", "sh2");
    mount(PairedDevice{kCompany, "Acme", kUnit, "Beach"});
    showShift("sh1");
    ShiftSalesList* first = screen_->list();
    EXPECT_FALSE(screen_->isWaiting());
    EXPECT_TRUE(first->isVisible());
    ASSERT_EQ(first->sales().size(), 1u);
    EXPECT_EQ(first->sales()[0].ticket.label, "I1");

    shift_.add(openShift("sh1"));  // the same shift again, as a live update gives it
    settle();
    // The same pointer means the list widget itself was kept, not replaced by an equal one.
    EXPECT_EQ(screen_->list(), first) << "no reload on a rebuild";

    shift_.add(std::nullopt);
    settle();
    EXPECT_TRUE(screen_->isWaiting()) << "the shift ended";

    showShift("sh2");
    ASSERT_NE(screen_->list(), first);
    EXPECT_EQ(screen_->list()->sales().size(), 2u);
}

// Mounted without a pairing, so this also shows that the back button works while the screen is
// waiting.
TEST_F(ReturnsScreenTest, TheBackActionAsksToLeave) {
    mount(std::nullopt);
    int asked = 0;
    QObject::connect(screen_, &ReturnsScreen::backRequested, [&asked] { ++asked; });
    QTest::mouseClick(screen_->backButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}

TEST_F(ReturnsScreenTest, PicturesInBothLooksAndLanguages) {
    testsupport::KeepAppLook keep;
    addInvoice("I1", "sh1");
    addInvoice("I2", "sh1");
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            AppColors::apply(theme);
            AppI18n::setLang(lang);
            mount(PairedDevice{kCompany, "Acme", kUnit, "Beach"});
            // Unlike the colours and the language, which are set before the screen is built, this
            // needs the window and so has to follow mount.
            AppTheme::apply(window_.get(), theme);
            const QString name = QStringLiteral("returns-screen-%1-%2").arg(theme.code(), lang.code());
            testsupport::keepShot(window_->grab().toImage(), name + "-waiting");
            showShift("sh1");
            testsupport::pump(std::chrono::milliseconds(100));
            testsupport::keepShot(window_->grab().toImage(), name);
            EXPECT_EQ(screen_->palette().color(QPalette::Window), AppColors::background());
            QLabel* title = screen_->appBar()->titleLabel();
            EXPECT_EQ(title->text(), lang == AppLang::en ? "Shift sales" : "Shitjet e turnit");
            // One pixel of slack allows for rounding between the wanted and the given width.
            EXPECT_LE(title->sizeHint().width(), title->width() + 1) << "the title is cut off";
            window_.reset();
        }
    }
}

}  // namespace
}  // namespace tolv
