/*
 * Checks the wording for queued fiscal operations first as plain functions against a fixed time,
 * then through a mounted badge and its sheet. The fixture replaces the providers for sign-in,
 * connectivity and permissions with streams that a test feeds by hand, while operations go into a
 * real repository and reach the widgets through the processor's refresh. A widget test calls
 * mount, then put, then openSheet, and settles the event loops after each step before it looks at
 * a widget. Outcomes are read from the tiles, the pending list, the audit log and the requests the
 * HTTP server received.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/functions/functions_provider.h"
#include "core/i18n/app_lang.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/fiscal_queue/presentation/pending_op_texts.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/store/store.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/sales/support/sales_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"

using namespace std::chrono_literals;
using namespace tolv;
using testsupport::await;

namespace {

const QString kUnit = "bu1";
// Passed as the current time to the text functions, so their results do not depend on when the
// tests run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0, 0));

// The age defaults to zero, so a detail text built from this operation starts with "Queued just
// now" and only the retry part varies.
PendingFiscalOp opAt(int attempts, std::optional<QDateTime> next, QDateTime created = kNow) {
    PendingFiscalOp o;
    o.id = "op1";
    o.label = "Send order — 7";
    o.createdAt = created;
    o.attemptCount = attempts;
    o.nextAttemptAt = next;
    return o;
}

TEST(PendingOpTexts, AgeInWholeMinutesThenHours) {
    // Ages are cut down to whole units, not rounded: 3599 seconds is 59 full minutes, and 14340
    // seconds (3 h 59 min) is still "3h ago". A creation time 30 seconds in the future counts as
    // just now.
    const std::pair<int, QString> cases[] = {
        {0, "just now"}, {59, "just now"}, {60, "1m ago"}, {59 * 60 + 59, "59m ago"},
        {3600, "1h ago"}, {3 * 3600 + 59 * 60, "3h ago"}, {-30, "just now"},
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(pendingAgeText(kNow.addSecs(-secondsAgo), kNow), text) << secondsAgo;
}

TEST(PendingOpTexts, RetryStatusFollowsAttemptsThenNextTry) {
    struct Case {
        int attempts;
        std::optional<int> nextInSeconds;
        QString detail;
    };
    // With no failures the next try is left out even when it is set. From ten attempts on, the
    // stopped text replaces the time, whether or not a next try is stored. In between, 90 seconds
    // is cut to "1m", 59 stays in seconds, and a time already past reads "retrying soon".
    const Case cases[] = {
        {0, 90, "Queued just now"},
        {3, 90, "Queued just now · 3 failed attempt(s) · next retry in 1m"},
        {3, 59, "Queued just now · 3 failed attempt(s) · next retry in 59s"},
        {3, -5, "Queued just now · 3 failed attempt(s) · retrying soon"},
        {3, std::nullopt, "Queued just now · 3 failed attempt(s)"},
        {10, 600, "Queued just now · 10 failed attempt(s) · auto-retry stopped, use Retry now"},
        {12, std::nullopt, "Queued just now · 12 failed attempt(s) · auto-retry stopped, use Retry now"},
    };
    for (const auto& c : cases) {
        // Stays empty for the nullopt cases, which differ from a next try in the past: that one
        // yields "retrying soon", an empty one adds nothing.
        std::optional<QDateTime> next;
        if (c.nextInSeconds) next = kNow.addSecs(*c.nextInSeconds);
        EXPECT_EQ(pendingOpDetail(opAt(c.attempts, next), kNow), c.detail) << c.attempts;
    }
}

TEST(PendingOpTexts, AlbanianAroundUntranslatedUnits) {
    // The language is global to the process, so it is put back before the checks and later tests
    // see the one they started with.
    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::sq);
    const QString status = pendingRetryStatus(opAt(2, kNow.addSecs(45)), kNow);
    AppI18n::setLang(saved);
    EXPECT_TRUE(status.endsWith("45s")) << status.toStdString();
    // The ending alone would also match the English text; this shows that the words around the
    // "45s" were translated.
    EXPECT_NE(status, " · next retry in 45s");
}

using salestest::FixedPairing;

// Mounts the badge on a page over the till's server, database, queue and clock, which come from
// the support bases. Tests change the world through the three stream controllers and the server
// handler.
class FiscalQueueBadgeTest : public ::testing::Test, protected salestest::SalesTill, protected salestest::ScreenMount {
protected:
    // Success is the default answer; a test that needs failures sets its own handler before it
    // sends anything.
    FiscalQueueBadgeTest() {
        server.setHandler([this](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.body = R"({"result":{"iic":"I-1"}})";
            return r;
        });
    }
    // Runs before the stream controllers are destroyed. The provider overrides capture this and
    // read those controllers, so the page has to go first.
    ~FiscalQueueBadgeTest() override { unmount(); }

    // Takes three states: true and false send loaded rights, while nullopt sends nothing and
    // leaves the permissions stream without a value.
    void mount(std::optional<bool> canVoid) {
        OperatorPermissions rights;
        rights.canVoidInvoices = canVoid.value_or(false);
        badge = new FiscalQueueBadge;
        mountPage(badge, {
            pairedDeviceProvider.overrideWith([] { return new FixedPairing; }),
            signedInUidProvider.overrideWithValue(std::optional<QString>("u1")),
            authStateChangesProvider.overrideWith([this](state::Ref&) { return users.stream(); }),
            isOnlineProvider.overrideWith([this](state::Ref&) { return online.stream(); }),
            functionsProvider.overrideWithValue(functions()),
            fiscalQueueRepositoryProvider.overrideWithValue(queue),
            databaseProvider.overrideWithValue(db),
            currentOperatorPermissionsProvider.overrideWith([this](state::Ref&) { return permissions.stream(); }),
        }, {900, 700});
        // Listened to before anything is sent, as the screens do.
        container_->read(authStateChangesProvider);
        container_->read(currentOperatorPermissionsProvider);
        // The uid repeats the one given to signedInUidProvider. The audit test expects "u1" and
        // "Arta" on one record, so the two have to stay in step.
        users.add(auth::User{"u1", "arta@venue.test", "Arta"});
        if (canVoid) permissions.add(rights);  // none: the rights are still loading
        // The pairing is resolved before the processor is first read, so the processor does not
        // start out with the device still loading.
        await(container_->future(pairedDeviceProvider));
        container_->read(fiscalQueueProcessorProvider);
        settle();
    }
    // One posted task or Qt event can cause another, so both queues are drained in turn several
    // times. The count is bounded and nothing here waits for the network; tests that expect an
    // HTTP answer poll with waitUntil around this.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    // Stores an operation directly, then has the processor refresh so the badge sees it. Nothing
    // is sent. The id doubles as the table id and as the end of the label, and mount must have
    // run, since the processor is read from its container.
    PendingFiscalOp put(const QString& id, int attempts) {
        PendingFiscalOp o;
        o.id = id;
        o.functionName = "fiscalizeOrderRound";
        o.data = {{"companyId", "co1"}, {"businessUnitId", kUnit}, {"tableId", id}};
        o.label = "Send order — " + id;
        o.createdAt = clock.nowDateTime();
        o.attemptCount = attempts;
        await(queue->enqueue(kUnit, o));
        await(container_->read(fiscalQueueProcessorProvider)->refresh());
        settle();
        return o;
    }
    // Gives nullptr when the click opened no sheet, which callers assert on before they use it.
    PendingOpsSheet* openSheet() {
        badge->button()->click();
        settle();
        auto sheets = host_->findChildren<PendingOpsSheet*>();
        return sheets.isEmpty() ? nullptr : sheets.last();
    }
    // Finds the last dialog that is still open. Other modal layers fail the cast, and a dialog
    // already answered is skipped even if the host still lists it, so nullptr means that no
    // question is waiting.
    ui::Dialog* dialog() const {
        ui::Dialog* open = nullptr;
        for (ui::ModalLayer* m : host_->modals())
            if (auto* d = qobject_cast<ui::Dialog*>(m); d && !d->isFinished()) open = d;
        return open;
    }
    std::vector<store::Map> auditRecords() {
        auto snap = await(db.collection("companies/co1/auditLog").get());
        std::vector<store::Map> out;
        for (const auto& d : snap.docs) out.push_back(d.data());
        return out;
    }

    async::StreamController<std::optional<auth::User>> users;
    // Mount adds no value here, so connectivity is unknown until a test sends one.
    async::StreamController<bool> online;
    async::StreamController<OperatorPermissions> permissions;
    FiscalQueueBadge* badge = nullptr;
};

// The same sheet is kept open while its only operation is sent, so the checks cover a live update
// and not a newly built sheet. Ten attempts puts the operation at the limit where automatic
// retries end.
TEST_F(FiscalQueueBadgeTest, CountsTheQueueAndTheOpenSheetFollowsItEmptying) {
    mount(true);
    EXPECT_FALSE(badge->isVisible());
    put("7", 10);
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->button()->badgeText(), "1");
    EXPECT_EQ(badge->button()->toolTip(), "Pending fiscalization: 1");

    PendingOpsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_TRUE(sheet->tiles()[0]->detailText().contains("auto-retry stopped"));

    // Retry now is a manual run: it sends even an operation past the attempt limit.
    sheet->retryButton()->click();
    // The answer arrives asynchronously, so both conditions are polled: the request was made, and
    // the operation has left the pending list.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return server.requests().size() == 1 && container_->read(pendingFiscalOpsProvider).empty();
    }));
    settle();
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(sheet->tiles().isEmpty());
    EXPECT_NE(sheet->findChild<QWidget*>("pendingNothing"), nullptr);
}

TEST_F(FiscalQueueBadgeTest, RowsNameTheTableAndSayOfflineOnlyWhenTheTillIs) {
    // A 500 answer counts as a failed attempt, which is what puts a count and a message on each
    // row.
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.status = 500;
        r.body = R"({"error":{"status":"INTERNAL","message":"vantri said no"}})";
        return r;
    });
    mount(true);
    // Returning nullopt means the table is unknown, and the row then keeps its stored label.
    container_->read(fiscalQueueHooksProvider)->setNameOf([](const QString& id) -> std::optional<QString> {
        if (id == "salla-6") return QString("Salla 6");
        return std::nullopt;
    });
    put("salla-6", 0);
    put("3x3tXT0RegB5a0JQRokM", 0);
    // The two operations belong to different tables, so one failing does not hold back the other
    // and each ends with one counted failure.
    await(container_->read(fiscalQueueProcessorProvider)->processQueue(true));
    settle();
    PendingOpsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->tiles().size(), 2);
    const auto labelOf = [](PendingOpTile* t) { return t->findChild<QLabel*>("pendingOpLabel")->text(); };
    EXPECT_EQ(labelOf(sheet->tiles()[0]), QString::fromUtf8("Send order — Salla 6"));
    EXPECT_EQ(labelOf(sheet->tiles()[1]), QString::fromUtf8("Send order — 3x3tXT0RegB5a0JQRokM")) << "unknown: as stored";
    // The counted failure is on the row: its count and the service's message.
    EXPECT_TRUE(sheet->tiles()[0]->detailText().contains("1 failed attempt(s)"));
    EXPECT_EQ(sheet->tiles()[0]->findChild<QLabel*>("pendingOpError")->text(), "vantri said no");
    auto* note = sheet->findChild<QLabel*>("pendingNote");
    // No connectivity value has arrived yet, and the note must not claim the till is offline on
    // that ground.
    EXPECT_FALSE(note->text().contains("online")) << note->text().toStdString();
    online.add(false);
    settle();
    EXPECT_TRUE(note->text().contains("back online")) << note->text().toStdString();
}

// Walks through both answers to the confirmation. The dismissed one must leave the operation
// queued and the audit log empty, so the single record found at the end belongs to the confirmed
// discard.
TEST_F(FiscalQueueBadgeTest, DiscardNeedsTheRightAndAConfirmationAndIsAudited) {
    mount(true);
    const PendingFiscalOp op = put("7", 2);
    PendingOpsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);

    // Dismissed: nothing changes.
    sheet->tiles()[0]->discardButton()->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    dialog()->dismiss();
    settle();
    EXPECT_EQ(container_->read(pendingFiscalOpsProvider).size(), 1u);
    EXPECT_TRUE(auditRecords().empty());

    sheet->tiles()[0]->discardButton()->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    // Index 1 is the button that confirms; the discard goes ahead only after it.
    dialog()->actionButton(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return container_->read(pendingFiscalOpsProvider).empty();
    }));
    // The pending list is only the view of the queue, so the repository is asked as well to show
    // that the removal was stored.
    EXPECT_TRUE(await(queue->list(kUnit)).empty());
    const auto records = auditRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("action").toString(), "fiscalOp.discarded");
    EXPECT_EQ(records[0].value("targetId").toString(), op.id);
    EXPECT_EQ(records[0].value("targetLabel").toString(), op.label);
    EXPECT_EQ(records[0].value("actorUid").toString(), "u1");
    EXPECT_EQ(records[0].value("actorName").toString(), "Arta");
    // Covers the whole test: neither queueing nor discarding an operation calls the service.
    EXPECT_EQ(server.requests().size(), 0u);
}

// The parameter goes straight to mount: false for rights that were loaded and deny, nullopt for
// rights not yet known.
class DiscardRefused : public FiscalQueueBadgeTest, public ::testing::WithParamInterface<std::optional<bool>> {};

TEST_P(DiscardRefused, WithoutTheRightOrWhileTheRightsLoad) {
    mount(GetParam());
    put("7", 2);
    PendingOpsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->tiles()[0]->discardButton()->click();
    settle();
    // The refusal comes before the confirmation: no dialog opens, a bar gives the reason and the
    // operation stays queued.
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_NE(host_->currentBar(), nullptr);
    EXPECT_TRUE(host_->currentBar()->text().contains("not allowed"));
    EXPECT_EQ(container_->read(pendingFiscalOpsProvider).size(), 1u);
}

// Both values must be refused alike, so rights that are still loading count as not granted.
INSTANTIATE_TEST_SUITE_P(Rights, DiscardRefused, ::testing::Values(std::optional<bool>(false), std::nullopt));

}  // namespace
