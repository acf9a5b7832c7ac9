/*
 * Runs the fiscal queue processor against a local HTTP responder, a hand-driven clock and a queue
 * stored in a temporary folder. The fixture builds its provider container on the first call to
 * processor(), so sign-in, pairing and the queue must be arranged before that, while the server's
 * handler and the token function can be swapped at any time. A test stores operations with put,
 * starts a pass with run or by advancing the clock, and then compares the stored queue with the
 * requests, error bars and receipts recorded. Together the tests fix which failures count, when an
 * operation is retried or dropped, and what order is kept within a table.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/functions/functions_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/auth/auth_exception.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"
#include "tests/support/log_capture.h"

using namespace std::chrono_literals;
using namespace tolv;
using testsupport::await;
using testsupport::HttpReply;
using testsupport::HttpRequest;

namespace {

const QString kUnit = "bu1";

// Its future is ready at once with the device given, or with none, so no pairing has to be stored
// for a test.
class FixedPairing : public PairedDeviceController {
public:
    explicit FixedPairing(std::optional<PairedDevice> d) : device_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(device_); }

private:
    std::optional<PairedDevice> device_;
};

HttpReply reply(int status, const QByteArray& body) {
    HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}
// Both texts are filled in by one arg call, so a percent sign in the code is not taken as a
// placeholder. They are not escaped for JSON, so a message here must not hold a double quote or
// backslash.
HttpReply failure(int status, const QString& code, const QString& message) {
    return reply(status, QStringLiteral(R"({"error":{"status":"%1","message":"%2"}})").arg(code, message).toUtf8());
}

struct ReceiptCall {
    QString functionName;
    store::Map arguments;
    QJsonObject result;
    // Length of the stored queue at the moment the hook runs; 0 shows that the operation was
    // removed before its receipt began.
    std::size_t queuedAtCall;
};

class FiscalQueueProcessorTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    async::ManualScheduler clock;
    // Declared right after the clock it refers to. Timers then follow the manual clock, so the
    // processor's tick fires only when a test advances it.
    async::ScopedScheduler scoped{clock};
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    std::shared_ptr<FiscalQueueRepository> queue = std::make_shared<FiscalQueueRepository>(prefs, &clock);
    testsupport::HttpResponder server{[](const HttpRequest&) { return reply(200, R"({"result":{"iic":"I-1"}})"); }};
    async::StreamController<bool> online;
    // Called through the field at each request, so a test can replace it after the container is
    // built.
    IdTokenFn idToken = [] { return async::makeReady(std::optional<QString>("token")); };
    std::optional<QString> signedIn = QString("u1");
    std::optional<PairedDevice> pairing = PairedDevice{"co1", "", kUnit, ""};
    std::unique_ptr<state::ProviderContainer> container;
    QStringList bars;
    std::vector<ReceiptCall> receipts;

    // The first call builds the container and later calls reuse it. Changing signedIn, pairing or
    // queue afterwards has no effect, because their values are handed over here.
    FiscalQueueProcessor& processor() {
        if (!container) {
            Callables::Options o{"europe-west8", server.baseUrl(), std::make_shared<net::HttpClient>(&clock),
                                 [this] { return idToken(); }};
            auto device = pairing;
            container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
                pairedDeviceProvider.overrideWith([device] { return new FixedPairing(device); }),
                signedInUidProvider.overrideWithValue(signedIn),
                isOnlineProvider.overrideWith([this](state::Ref&) { return online.stream(); }),
                functionsProvider.overrideWithValue(Callables::create(o)),
                fiscalQueueRepositoryProvider.overrideWithValue(queue),
            });
            // The hooks are in place before the processor is first read, so even its earliest run
            // can report to them.
            auto hooks = container->read(fiscalQueueHooksProvider);
            hooks->setShowError([this](const QString& t) { bars << t; });
            hooks->setAfterFiscal([this](const QString& fn, const store::Map& args, const QJsonObject& result) {
                receipts.push_back({fn, args, result, queued().size()});
            });
            // The pairing is settled first, so a run started right after this call finds its
            // device.
            await(container->future(pairedDeviceProvider));
        }
        return *container->read(fiscalQueueProcessorProvider);
    }

    // By default this is a new operation: no failures, no waiting time, no last error. The table
    // goes into both the data and the label, and the label is what the error bars show.
    PendingFiscalOp op(const QString& id, const QString& table, int attempts = 0,
                       std::optional<QDateTime> next = std::nullopt, std::optional<QString> lastError = std::nullopt) {
        PendingFiscalOp o;
        o.id = id;
        o.functionName = "fiscalizeOrderRound";
        o.data = {{"companyId", "co1"}, {"businessUnitId", kUnit}, {"tableId", table}};
        o.label = QString::fromUtf8("Send order — ") + table;
        o.createdAt = clock.nowDateTime();
        o.attemptCount = attempts;
        o.nextAttemptAt = next;
        o.lastError = lastError;
        return o;
    }
    // Writes to the repository only and does not build the container, so fields such as signedIn
    // can still be changed after it.
    void put(const PendingFiscalOp& o) { await(queue->enqueue(kUnit, o)); }
    std::vector<PendingFiscalOp> queued() { return await(queue->list(kUnit)); }
    // Needs an earlier call to processor() or run(), since the container does not exist before
    // that.
    const std::vector<PendingFiscalOp>& pending() { return container->read(pendingFiscalOpsProvider); }
    void run(bool manual = false) { await(processor().processQueue(manual)); }
};

}  // namespace

// The wait is 30 seconds doubled for each failure after the first, capped at 1800: the sixth gives
// 30 × 32 = 960, the seventh would give 1920 and is cut. Zero is treated like one, and 40 shows
// that a large count stays at the cap and does not overflow.
TEST(FiscalRetryBackoff, DoublesFromThirtySecondsToHalfAnHour) {
    const std::pair<int, int> cases[] = {{0, 30}, {1, 30}, {2, 60}, {3, 120}, {4, 240}, {5, 480},
                                         {6, 960}, {7, 1800}, {8, 1800}, {11, 1800}, {40, 1800}};
    for (auto [n, seconds] : cases) EXPECT_EQ(fiscalRetryBackoff(n).count(), seconds) << n;
}

TEST_F(FiscalQueueProcessorTest, ASuccessLeavesTheQueueBeforeItsReceiptStarts) {
    put(op("op1", "7"));
    run();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/fiscalizeOrderRound");
    // The stored data holds no opId; the processor adds the operation's id to the arguments. The
    // receipt hook sees the same extended arguments, as checked below.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests()[0].body).object().value("data").toObject();
    EXPECT_EQ(sent.value("opId").toString(), "op1");
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].queuedAtCall, 0u);
    EXPECT_EQ(receipts[0].functionName, "fiscalizeOrderRound");
    EXPECT_EQ(receipts[0].arguments.value("tableId").toString(), "7");
    EXPECT_EQ(receipts[0].arguments.value("opId").toString(), "op1");
    EXPECT_EQ(receipts[0].result.value("iic").toString(), "I-1");
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(bars.isEmpty());
}

// An unreachable service, a timeout and a token that cannot be fetched for lack of network say
// nothing about the operation itself, so they leave no count, no error text and no bar.
TEST_F(FiscalQueueProcessorTest, UnreachableOrWithoutATokenNothingChanges) {
    put(op("op1", "7"));
    const std::function<void()> arrangements[] = {
        [this] { server.setHandler([](const HttpRequest&) { return failure(503, "UNAVAILABLE", "down"); }); },
        [this] { server.setHandler([](const HttpRequest&) { return failure(504, "DEADLINE_EXCEEDED", "slow"); }); },
        [this] { idToken = [] { return async::makeFailed<std::optional<QString>>(auth::AuthException("network-request-failed", "offline")); }; },
    };
    // Each arrangement gets an automatic and a manual run, six in all, and the count must still be
    // 0 afterwards. The token case comes last and works on the container already built.
    for (const auto& arrange : arrangements) {
        arrange();
        run();
        run(true);
    }
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].attemptCount, 0);
    EXPECT_FALSE(ops[0].lastError);
    EXPECT_TRUE(bars.isEmpty());
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(FiscalQueueProcessorTest, ServiceFailuresCountWithBackOffAndOneBar) {
    server.setHandler([](const HttpRequest&) { return failure(500, "INTERNAL", "vantri said no"); });
    put(op("op1", "7"));
    run();
    auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].attemptCount, 1);
    EXPECT_EQ(ops[0].lastError, QString("vantri said no"));
    // The manual clock does not move during a run, so the next try can be compared exactly and not
    // within a tolerance.
    EXPECT_EQ(ops[0].nextAttemptAt, clock.nowDateTime().addSecs(30));
    EXPECT_EQ(bars, QStringList{QString::fromUtf8("Send order — 7: vantri said no")});

    run();  // waiting: not called
    EXPECT_EQ(server.requests().size(), 1);
    // Exactly the waiting time is enough: the operation is due once the clock reaches
    // nextAttemptAt.
    clock.advance(30s);
    run();
    ops = queued();
    EXPECT_EQ(ops[0].attemptCount, 2);
    EXPECT_EQ(ops[0].nextAttemptAt, clock.nowDateTime().addSecs(60));
    EXPECT_EQ(bars.size(), 1);  // later failures show nothing

    // A manual run calls a waiting operation at once.
    run(true);
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(queued()[0].attemptCount, 3);
}

TEST_F(FiscalQueueProcessorTest, AfterTenFailuresOnlyAManualRunTriesAgain) {
    server.setHandler([](const HttpRequest&) { return failure(400, "FAILED_PRECONDITION", "bad"); });
    // The next try is already in the past, so only the ten failures can keep the automatic run
    // from calling.
    put(op("op1", "7", 10, clock.nowDateTime().addSecs(-1), QString("bad")));
    run();
    EXPECT_EQ(server.requests().size(), 0);
    run(true);
    EXPECT_EQ(server.requests().size(), 1);
    const auto ops = queued();
    // The manual try counts on past the limit, from 10 to 11, and stores the capped wait of 1800
    // seconds. It shows no bar, as only an operation's first counted failure does.
    EXPECT_EQ(ops[0].attemptCount, 11);
    EXPECT_EQ(ops[0].nextAttemptAt, clock.nowDateTime().addSecs(1800));
    EXPECT_TRUE(bars.isEmpty());
}

TEST_F(FiscalQueueProcessorTest, ATablesLaterOperationsWaitWhileAnEarlierOneStaysQueued) {
    // Table 7's first round fails (unreachable once, then counted); its invoice must not
    // overtake it, while table 8 goes on.
    int round7Calls = 0;
    // The first call for r7 looks unreachable and is not counted, the second is a counted failure;
    // other operations succeed. Both kinds must hold back what is queued behind r7.
    server.setHandler([&](const HttpRequest& r) {
        const QJsonObject data = QJsonDocument::fromJson(r.body).object().value("data").toObject();
        if (data.value("opId").toString() == "r7") {
            ++round7Calls;
            return round7Calls == 1 ? failure(503, "UNAVAILABLE", "down") : failure(500, "INTERNAL", "vantri said no");
        }
        return reply(200, R"({"result":{}})");
    });
    put(op("r7", "7"));
    PendingFiscalOp invoice = op("i7", "7");
    // The function differs from r7's but the table is the same, and it is the table that decides
    // what has to wait.
    invoice.functionName = "fiscalizeTableInvoice";
    put(invoice);
    put(op("r8", "8"));
    // Lists the calls since the start of the test, in order, so each expectation below extends the
    // one before.
    const auto calledIds = [&] {
        QStringList ids;
        for (const auto& r : server.requests())
            ids << QJsonDocument::fromJson(r.body).object().value("data").toObject().value("opId").toString();
        return ids;
    };
    // r7 fails, i7 is skipped because table 7 is blocked for the rest of the pass, and r8 is still
    // sent and leaves the queue.
    run();
    EXPECT_EQ(calledIds(), (QStringList{"r7", "r8"}));
    run(true);
    EXPECT_EQ(calledIds(), (QStringList{"r7", "r8", "r7"})) << "a counted failure holds the invoice back too";
    ASSERT_EQ(queued().size(), 2u);
    server.setHandler([](const HttpRequest&) { return reply(200, R"({"result":{}})"); });
    // Manual because r7 is in its back-off and the clock has not moved. Once r7 succeeds, i7
    // follows within the same pass.
    run(true);
    EXPECT_EQ(calledIds(), (QStringList{"r7", "r8", "r7", "r7", "i7"}));
    EXPECT_TRUE(queued().empty());
}

TEST_F(FiscalQueueProcessorTest, AnOperationThatCanNoLongerSucceedIsDropped) {
    struct Case {
        const char* what;
        HttpReply answer;
        std::optional<QString> lastError;
        int calls;
        QString reason;
    };
    // The reason shown is the service's message, or the error code when that is empty. The phrase
    // about no active order is matched within the text and in either case. A FAILED_PRECONDITION
    // status alone is not enough, as the test with ten failures counts one with another message.
    // In the last row the stored error already holds the phrase, so the operation is dropped with
    // no call.
    const Case cases[] = {
        {"not found", failure(404, "NOT_FOUND", "no such order"), std::nullopt, 1, "no such order"},
        {"not found without a message", failure(404, "NOT_FOUND", ""), std::nullopt, 1, "not-found"},
        {"no active order, in capitals", failure(400, "FAILED_PRECONDITION", "S'KA POROSI AKTIVE"), std::nullopt, 1,
         "S'KA POROSI AKTIVE"},
        {"already known from the last error", reply(200, R"({"result":{}})"), QString("Gabim: s'ka porosi aktive"), 0,
         "Gabim: s'ka porosi aktive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bars.clear();
        // The server keeps its requests over all cases, so each case counts only the ones added
        // since here.
        const int before = server.requests().size();
        server.setHandler([&](const HttpRequest&) { return c.answer; });
        put(op("op1", "7", c.lastError ? 1 : 0, std::nullopt, c.lastError));
        run(true);
        EXPECT_EQ(server.requests().size() - before, c.calls);
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(bars, QStringList{QString::fromUtf8("Send order — 7: removed from the fiscal queue, it can no longer "
                                                      "succeed (%1)")
                                        .arg(c.reason)});
        // A dropped operation was never fiscalized, so no receipt may start for it.
        EXPECT_TRUE(receipts.empty());
    }
}

TEST_F(FiscalQueueProcessorTest, NoRunWhileNobodyIsSignedIn) {
    // Must come before the first run, which builds the container with this value.
    signedIn.reset();
    put(op("op1", "7"));
    run(true);
    clock.advance(kFiscalQueueTick);
    // A run stays running until its call is answered, which takes a turn of the loop.
    EXPECT_FALSE(processor().isRunning()) << "the tick started no run";
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(queued()[0].attemptCount, 0);
}

// Shows that the processor looks at the stored queue again before each call: op2 was there when
// the pass began, but it is gone by the time its turn comes.
TEST_F(FiscalQueueProcessorTest, AnOperationDiscardedDuringARunIsNotSent) {
    put(op("op1", "1"));
    put(op("op2", "2"));
    server.setHandler([this](const HttpRequest&) {
        queue->remove(kUnit, "op2").ignore();  // the operator discards it while op1 is under way
        return reply(200, R"({"result":{}})");
    });
    run();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(receipts.size(), 1u);
}

TEST_F(FiscalQueueProcessorTest, RequestsDuringARunMakeOneMorePass) {
    put(op("op1", "1"));
    testsupport::HttpReply slow = reply(200, R"({"result":{}})");
    // The delay keeps the first call open long enough for the steps below to happen during the
    // run.
    slow.delayMs = 200;
    server.setHandler([&](const HttpRequest&) { return slow; });
    auto running = processor().processQueue();
    EXPECT_TRUE(processor().isRunning());
    // Queued during the pass: not called by it, but by the pass a tick asks for.
    put(op("op2", "2"));
    // The tick and the explicit request both arrive during the run, and together they lead to one
    // more pass, not two.
    clock.advance(kFiscalQueueTick);
    auto again = processor().processQueue();
    EXPECT_TRUE(again.isReady());  // a request during a run completes at once
    // The first future completes only after the extra pass, so op2 has been sent and the running
    // flag cleared once it is ready.
    await(running);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(processor().isRunning());
}

TEST_F(FiscalQueueProcessorTest, ComingOnlineStartsARunButTheFirstValueDoesNot) {
    put(op("op1", "1"));
    // The processor has to exist and be listening before the first connectivity value is sent.
    processor();
    online.add(true);  // the first value after start-up
    async::drainPosted();
    EXPECT_FALSE(processor().isRunning()) << "the first value started a run";
    online.add(false);
    async::drainPosted();
    EXPECT_FALSE(processor().isRunning());
    online.add(true);
    // A run started by connectivity gives the test no future to wait for, so the queue is polled,
    // for 100 short turns at most.
    for (int i = 0; i < 100 && !queued().empty(); ++i) testsupport::pump(10ms);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(queued().empty());
}

TEST_F(FiscalQueueProcessorTest, RefreshAndDiscardFollowTheStore) {
    put(op("op1", "1"));
    put(op("op2", "2"));
    processor();
    // Creating the processor loads the pending list without starting a run, so both operations
    // appear while nothing is sent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending().size() == 2u; })) << "the first refresh";
    EXPECT_FALSE(processor().isRunning());
    // Discarding removes the operation from the store and also updates the pending list, with no
    // separate refresh needed.
    await(processor().discard(pending()[0]));
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(pending()[0].id, "op2");
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(FiscalQueueProcessorTest, ARunThatFailsIsLoggedAndReported) {
    // A queue that can still be read but no longer written: its folder is gone.
    const QString file = dir.filePath("q/prefs.json");
    await(FiscalQueueRepository(std::make_shared<prefs::Preferences>(file), &clock).enqueue(kUnit, op("op1", "7")));
    auto readOnly = std::make_shared<prefs::Preferences>(file);
    // Reading once loads the stored values into this instance, so the queue stays readable after
    // its folder is deleted.
    ASSERT_TRUE(await(readOnly->get(FiscalQueueRepository::_key(kUnit))).has_value());
    ASSERT_TRUE(QDir(dir.filePath("q")).removeRecursively());
    // A plain file now takes the folder's name, so the folder cannot be created again and writes
    // keep failing.
    QFile blocker(dir.filePath("q"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaced before processor() is first called, because the container takes over the queue at
    // that point.
    queue = std::make_shared<FiscalQueueRepository>(readOnly, &clock);

    testsupport::LogCapture log;
    auto run = processor().processQueue();
    // Waits without unwrapping the result, so the failure can be examined below.
    ASSERT_TRUE(testsupport::waitFor(run));
    EXPECT_TRUE(run.isFailed());
    EXPECT_EQ(log.startingWith("Fiscal queue run failed: ").size(), 1);
    // A failed run must clear the flag too; otherwise each later request would be taken as one
    // made during a run.
    EXPECT_FALSE(processor().isRunning());
    // The tick's runs fail the same way, logged, never as an unobserved failure.
    log.clear();
    clock.advance(kFiscalQueueTick);
    // Nobody holds the future of a run started by the tick, so its log line is the sign that it
    // has ended.
    for (int i = 0; i < 100 && log.messages().isEmpty(); ++i) testsupport::pump(5ms);
    EXPECT_EQ(log.startingWith("Fiscal queue run failed: ").size(), 1);
    EXPECT_TRUE(log.startingWith("Unhandled async failure").isEmpty());
}
