/*
 * Works the open-shift screen from typing the opening cash to its two results: a stored shift and
 * a declaration sent to the fiscal service. The shift is written first; a refused write means no
 * declaration, while a failed declaration leaves the shift open. A declaration that gets no
 * connection is queued on the till, and one the service refuses is reported on a bar and not
 * queued. The text parser is tested apart from the screen, and the last tests cover the greeting,
 * sign-out and the way to the Z report.
 */
#include "features/shift/presentation/open_shift_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "features/shift/presentation/opening_cash.h"
#include "features/shift/presentation/z_report_screen.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;
using namespace std::chrono_literals;

TEST(OpeningCash, ReadsDecimalAmountsOfAtLeastZero) {
    struct Case {
        const char* text;
        std::optional<store::Value> value;
    };
    // Comma and point both work as the decimal mark, but not together, so "1.234,50" is refused.
    // Whole amounts give an integer value, while "12,50" and "1e2" give doubles. "1e999" is too
    // large for a double and is refused as well.
    const Case cases[] = {
        {"250", store::Value(250)},     {"12,50", store::Value(12.5)}, {"12.50", store::Value(12.5)},
        {" 100 ", store::Value(100)},   {"0", store::Value(0)},        {"1e2", store::Value(100.0)},
        {"+3", store::Value(3)},        {"1.234,50", std::nullopt},   {"abc", std::nullopt},
        {"-5", std::nullopt},           {"", std::nullopt},           {"12.", std::nullopt},
        {"1e999", std::nullopt},        {"1 000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseOpeningCash(c.text);
        ASSERT_EQ(v.has_value(), c.value.has_value());
        // Both sides are empty here, and reading an empty optional would be undefined.
        if (!v) continue;
        // The type is compared on its own, so an integer 100 and a double 100 are told apart.
        EXPECT_EQ(v->type(), c.value->type());
        EXPECT_EQ(*v, *c.value);
    }
}

class OpenShiftScreenTest : public ShiftScreenTest {
protected:
    // The screen needs no stored data, so it can be mounted before every test body runs.
    void SetUp() override {
        screen = new OpenShiftScreen;
        mount(screen);
    }
    // Enter submits the amount as the open button would. The opening may still be running on
    // return, so tests wait for isBusy() to clear.
    void typeAndEnter(const QString& text) {
        screen->amountField()->setFocus();
        screen->amountField()->setText(text);
        QTest::keyClick(screen->amountField(), Qt::Key_Return);
        settle();
    }
    std::vector<store::DocumentSnapshot> storedShifts() { return testsupport::await(shiftDocs().get()).docs; }
    OpenShiftScreen* screen = nullptr;
};

TEST_F(OpenShiftScreenTest, EnterOpensTheShiftAndDeclaresTheOpeningCash) {
    EXPECT_EQ(screen->greeting()->text(), "Hi, Arta — no shift is open yet");
    EXPECT_TRUE(screen->amountField()->hasFocus());
    shots(screen, "open-shift");
    typeAndEnter("12,50");
    // Waits for the request too, as the declaration is a second step after the shift is written.
    ASSERT_TRUE(eventually([&] { return !screen->isBusy() && server.requests().size() == 1; }));
    const auto docs = storedShifts();
    ASSERT_EQ(docs.size(), 1u);
    // The comma amount is stored as the number 12.5, not as the typed text.
    EXPECT_EQ(docs[0].data().value("openingCash"), store::Value(12.5));
    EXPECT_EQ(docs[0].data().value("operatorName").toString(), "Arta");
    EXPECT_EQ(server.requests()[0].path, "/fiscalizeBalanceInitiate");
    EXPECT_FALSE(screen->error());
}

TEST_F(OpenShiftScreenTest, AnInvalidAmountWritesNothing) {
    // The same screen takes each text in turn, so an error must not block the next attempt.
    for (const char* text : {"", "abc", "-5", "1.234,50"}) {
        SCOPED_TRACE(text);
        typeAndEnter(text);
        EXPECT_EQ(screen->error(), "Enter a valid amount");
        EXPECT_TRUE(screen->errorLabel()->isVisible());
    }
    shots(screen, "open-shift-error");
    // A bad amount stops before both steps: nothing is stored and nothing is sent.
    EXPECT_TRUE(storedShifts().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenShiftScreenTest, ARefusedShiftIsShownAndNothingIsDeclared) {
    // A returned text refuses the write and nullopt allows it, so only paths with "/shifts/" are
    // blocked.
    db.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.path.contains("/shifts/")) return QStringLiteral("shifts are locked");
        return std::nullopt;
    });
    typeAndEnter("250");
    ASSERT_TRUE(eventually([&] { return !screen->isBusy(); }));
    ASSERT_TRUE(screen->error());
    EXPECT_TRUE(screen->error()->startsWith("Could not open shift: permission-denied")) << screen->error()->toStdString();
    // The typed amount stays in the field for another try.
    EXPECT_EQ(screen->amountField()->text(), "250");
    EXPECT_TRUE(screen->openButton()->isEnabled());
    // The declaration must not be queued either, or it would go out later for a shift that was
    // never opened.
    EXPECT_TRUE(testsupport::await(queue->list(kPairing.businessUnitId)).empty());

    // Once the store takes the shift, the one declaration that reaches the service is this one.
    db.setRules({});
    typeAndEnter("260");
    ASSERT_TRUE(eventually([&] { return !screen->isBusy() && !server.requests().empty(); }));
    // Exactly one request, holding 260, shows that the refused 250 was not sent late.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].body.contains("260"));
}

TEST_F(OpenShiftScreenTest, OfflineTheDeclarationIsQueuedOnTheTillAndSurvivesARestart) {
    // The store and the fiscal service are cut off separately: this line stops the first, the
    // handler below drops connections to the second.
    db.setNetworkEnabled(false);
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.dropConnection = true;
        return r;
    });
    typeAndEnter("100");
    EXPECT_TRUE(screen->isBusy()) << "the shift write waits for the connection";
    // The shift write cannot finish offline, so the test clock is moved to the end of the time the
    // screen waits for it.
    clock.advance(kSettleTimeout);
    ASSERT_TRUE(eventually([&] { return !screen->isBusy(); }));
    ASSERT_TRUE(eventually([&] { return !testsupport::await(queue->list(kPairing.businessUnitId)).empty(); }));

    // A new start reads the same queue from the preferences file.
    FiscalQueueRepository restarted(std::make_shared<prefs::Preferences>(dir.filePath("prefs.json")), &clock);
    const auto ops = testsupport::await(restarted.list(kPairing.businessUnitId));
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].functionName, "fiscalizeBalanceInitiate");
    EXPECT_EQ(ops[0].data.value("amount").toDouble(), 100.0);
    // Being offline is not an error for the operator, since the amount is kept for later.
    EXPECT_FALSE(screen->error());
}

TEST_F(OpenShiftScreenTest, ARefusedDeclarationIsToldOnTheBar) {
    // The service answers here, with an error, which is treated differently from a dropped
    // connection.
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.status = 500;
        r.body = R"({"error":{"status":"INTERNAL","message":"balance already open"}})";
        return r;
    });
    typeAndEnter("50");
    // The bar belongs to the host around the screen, so it is searched for there.
    ASSERT_TRUE(eventually([&] { return host_->findChild<ui::TransientBar*>() != nullptr; }));
    EXPECT_EQ(host_->findChild<ui::TransientBar*>()->options().text,
              "The opening cash was not declared to the fiscal service: [firebase_functions/internal] balance already open");
    EXPECT_EQ(storedShifts().size(), 1u) << "the shift stays open";
    // A refusal would only be repeated, so unlike the offline case nothing is queued.
    EXPECT_TRUE(testsupport::await(queue->list(kPairing.businessUnitId)).empty());
}

TEST_F(OpenShiftScreenTest, GreetsWithoutANameAndSignsOut) {
    // Signing in a user with an empty name updates the mounted screen, and the greeting drops the
    // comma along with the name.
    signIn.add(auth::User{"u9", "x@venue.test", ""});
    settle();
    EXPECT_EQ(screen->greeting()->text(), "Hi — no shift is open yet");
    QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(operators->signOuts, 1);
    EXPECT_EQ(screen->signOutButton()->toolTip(), "Sign out");
}

TEST_F(OpenShiftScreenTest, TheZReportOpensWithoutOpeningAShift) {
    QTest::mouseClick(screen->zReportButton(), Qt::LeftButton);
    ZReportScreen* z = nullptr;
    // The page opens some time after the click. The pointer is set inside the check and used again
    // below for the back button.
    ASSERT_TRUE(eventually([&] {
        z = screen->window()->findChild<ZReportScreen*>();
        return z && z->isVisible();
    }));
    EXPECT_TRUE(storedShifts().empty());
    // Back where it was opened, still without a shift.
    QTest::mouseClick(z->findChild<QAbstractButton*>(QStringLiteral("pageBack")), Qt::LeftButton);
    // Going back may delete the page or just hide it. The search comes first, so z is read only if
    // a report screen is still there.
    ASSERT_TRUE(eventually([&] { return !screen->window()->findChild<ZReportScreen*>() || !z->isVisible(); }));
    EXPECT_TRUE(screen->isVisible());
}

}  // namespace
}  // namespace tolv
