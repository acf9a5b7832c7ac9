/*
 * Exercises the repository's shared helpers directly: calling a fiscal function or queueing it,
 * waiting a limited time for a store write, reading a document, writing audit records and building
 * paths. A test typically scripts the server or the store's network state, starts a call, and
 * moves the fixture's clock by hand instead of sleeping. A fiscal call ends in one of three ways:
 * its result goes to the receipt hook, a service failure is raised, or the operation is queued and
 * reported as an exception. The order matters in the timing tests: start the future, advance the
 * clock, let posted work run, then assert. The last tests build the repository through the
 * provider container and follow its hooks beyond the container's life.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/functions/functions_provider.h"
#include "core/json/json_text.h"
#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/store/store.h"
#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"
#include "tests/support/log_capture.h"

using namespace std::chrono_literals;
using namespace tolv;
using testsupport::await;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using salestest::errorReply;
using salestest::kCompany;
using salestest::kScope;
using salestest::kUnit;

namespace {

// The frame's helpers are for the sale operations; the test reaches them as one would.
class Frame : public SalesRepository {
public:
    using SalesRepository::SalesRepository;
    using SalesRepository::_auditRecord;
    using SalesRepository::_businessUnitRef;
    using SalesRepository::_callFiscalOrQueue;
    using SalesRepository::_cancellationSummary;
    using SalesRepository::_collection;
    using SalesRepository::_companyCollection;
    using SalesRepository::_enqueueFiscal;
    using SalesRepository::_isConnectivityFailure;
    using SalesRepository::_readLocalFirst;
    using SalesRepository::_settle;
    using SalesRepository::_writeAuditLog;
};

// The content type defaults to JSON; the HTML error page in the failure table is the case that
// overrides it.
HttpReply reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json") {
    HttpReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// The request gets no answer, so the call can end only from the client's side: by the clock, or
// because the repository goes away.
HttpReply neverReply() {
    HttpReply r;
    r.never = true;
    return r;
}

// The connection ends without an HTTP status, so the failure comes from the transport and not from
// the service.
HttpReply droppedReply() {
    HttpReply r;
    r.dropConnection = true;
    return r;
}

// Flattens a stored failure into text whose prefix tells the exception type, so a table can
// compare type and code in one string. The std::exception handler has to stay last: placed earlier
// it would catch any of the other types that derive from it. The pointer must not be null, since
// rethrowing a null one is undefined.
QString codeOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const CallableException& c) {
        return "callable:" + c.code();
    } catch (const FiscalQueuedException& q) {
        return "queued:" + q.text();
    } catch (const store::StoreException& s) {
        return "store:" + s.code();
    } catch (const std::exception& x) {
        return QString("other:") + x.what();
    }
}

// There is deliberately no opId here: the helper under test adds it. The nested list, the empty
// list and the double let the later equality check show that such values survive storage in the
// queue.
store::Map splitOrderArgs(const QString& tableId) {
    return {{"companyId", kCompany},
            {"businessUnitId", kUnit},
            {"tableId", tableId},
            {"shiftId", "sh1"},
            {"groups", store::List{store::Map{{"lines", store::List{}}, {"discountShare", 0.0}, {"paymentMethod", "CASH"}}}}};
}

// The sales fixture, on the frame's helpers.
class SalesRepositoryFrameTest : public salestest::SalesFixture {
public:
    // Belongs to the test so that it can be dropped in the middle of a call; the next repo() then
    // builds a new one from the fixture's current settings.
    std::unique_ptr<Frame> repo_;

    // Takes the place of the fixture's own repo() in these tests, giving access to the helpers.
    // The reference is valid until repo_ is reset.
    Frame& repo() {
        if (!repo_) repo_ = std::make_unique<Frame>(repositoryDependencies());
        return *repo_;
    }
};

}  // namespace

TEST_F(SalesRepositoryFrameTest, AServiceFailureIsRaisedAndNothingIsQueued) {
    struct Case {
        HttpReply reply;
        QString code;
    };
    // The status word in the body becomes the code, NOT_FOUND giving not-found. The HTML body has
    // no such word, so there the code has to come from HTTP status 500. In all five cases the
    // service did answer, which is why none may be queued.
    const Case cases[] = {
        {errorReply(500, "INTERNAL", "boom"), "callable:internal"},
        {errorReply(404, "NOT_FOUND", "no order"), "callable:not-found"},
        {errorReply(403, "PERMISSION_DENIED", "no"), "callable:permission-denied"},
        {errorReply(400, "FAILED_PRECONDITION", "s'ka porosi aktive"), "callable:failed-precondition"},
        {reply(500, "<html>oops</html>", "text/html"), "callable:internal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        server.setHandler([&](const HttpRequest&) { return c.reply; });
        auto call = repo()._callFiscalOrQueue(fiscal_functions::kSplitOrder, splitOrderArgs("7"), kUnit,
                                               fiscal_functions::splitOrderLabel("7"));
        // The future has to be finished before its error is read; a call that hangs stops the test
        // here.
        ASSERT_TRUE(testsupport::waitFor(call));
        ASSERT_TRUE(call.isFailed());
        EXPECT_EQ(codeOf(call.error()), c.code);
        // A refused call leaves no trace: nothing to retry later and nothing handed to the receipt
        // hook.
        EXPECT_TRUE(queued().empty());
        EXPECT_TRUE(fiscalCalls.empty());
    }
}

TEST_F(SalesRepositoryFrameTest, ACallStillUnansweredAfterNineSecondsIsQueuedWithItsId) {
    server.setHandler([](const HttpRequest&) { return neverReply(); });
    auto call = repo()._callFiscalOrQueue(fiscal_functions::kSplitOrder, splitOrderArgs("7"), kUnit,
                                           fiscal_functions::splitOrderLabel("7"));
    // Waits until the server has the request, so that the clock moves while the call is in flight
    // and requests()[0] exists.
    ASSERT_TRUE(requestsArrive(1));
    EXPECT_EQ(server.requests()[0].path, "/fiscalizeSplitOrder");
    // One millisecond short of the limit: 8999 + 1 = 9000 ms, so the two steps pin the boundary
    // exactly.
    clock.advance(8999ms);
    // Runs any completion already posted; otherwise the check that the call is still pending could
    // pass merely because the completion had not been delivered.
    async::drainPosted();
    EXPECT_FALSE(call.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(testsupport::waitFor(call));
    ASSERT_TRUE(call.isFailed());
    EXPECT_EQ(codeOf(call.error()), QString::fromUtf8("queued:Queued (offline): Split invoice — 7"));

    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    const PendingFiscalOp& op = ops[0];
    EXPECT_EQ(op.functionName, "fiscalizeSplitOrder");
    EXPECT_EQ(op.label, QString::fromUtf8("Split invoice — 7"));
    // The direct call that timed out does not count as an attempt of the queued operation, which
    // starts with no error and no waiting time.
    EXPECT_EQ(op.attemptCount, 0);
    EXPECT_FALSE(op.lastError);
    EXPECT_FALSE(op.nextAttemptAt);
    // The clock has not moved since the timeout, so the operation is dated to the moment of
    // queueing, nine seconds after the call began.
    EXPECT_EQ(op.createdAt, clock.nowDateTime());
    EXPECT_EQ(op.id.size(), 20);
    // The arguments unchanged, plus the id that the timed-out call already carried: a retry
    // of a call that finished on the server is recognised there.
    store::Map expected = splitOrderArgs("7");
    // The operation's own id and the opId among its arguments are one value.
    expected.insert("opId", op.id);
    EXPECT_EQ(op.data, expected);
    // Storage keeps the argument order: companyId still comes first, and the added id has not been
    // put before it.
    EXPECT_EQ(op.data.keys().front(), "companyId");
    EXPECT_EQ(sentData(server.requests()[0]).value("opId").toString(), op.id);
    EXPECT_EQ(sentData(server.requests()[0]).value("tableId").toString(), "7");
    // A timed-out call has no result, so there is nothing to give the receipt hook.
    EXPECT_TRUE(fiscalCalls.empty());
}

TEST_F(SalesRepositoryFrameTest, ACallWaitingWhenTheRepositoryGoesLetsItsClientGoAndIsQueued) {
    server.setHandler([](const HttpRequest&) { return neverReply(); });
    auto call = repo()._callFiscalOrQueue(fiscal_functions::kSplitOrder, splitOrderArgs("7"), kUnit,
                                           fiscal_functions::splitOrderLabel("7"));
    ASSERT_TRUE(requestsArrive(1));
    repo_.reset();  // the till closes during the call
    // Checked before waiting for the call: at this point no owner of the client may be left, not
    // even the pending call itself.
    EXPECT_TRUE(http.expired()) << "the waiting call keeps the HTTP client that holds its own wait";
    // The clock is not advanced here, so it is the end of the repository that finishes the call
    // and not the nine-second limit.
    ASSERT_TRUE(testsupport::waitFor(call));
    ASSERT_TRUE(call.isFailed());
    EXPECT_EQ(codeOf(call.error()), QString::fromUtf8("queued:Queued (offline): Split invoice — 7"));
    EXPECT_EQ(queued().size(), 1u) << "its outcome is unknown: it is retried with the same id";
}

TEST_F(SalesRepositoryFrameTest, UnreachableServiceIsQueuedWhateverTheCause) {
    struct Case {
        const char* what;
        // Changes the fixture it is given, so each case can alter either the server or the token
        // source.
        std::function<void(SalesRepositoryFrameTest&)> arrange;
    };
    // The token case has to come last: it replaces the fixture's token source and nothing restores
    // it, so a case after it would fail for want of a token instead of for its own cause.
    const Case cases[] = {
        {"unavailable", [](SalesRepositoryFrameTest& t) {
             t.server.setHandler([](const HttpRequest&) { return errorReply(503, "UNAVAILABLE", "down"); });
         }},
        {"connection dropped", [](SalesRepositoryFrameTest& t) {
             t.server.setHandler([](const HttpRequest&) { return droppedReply(); });
         }},
        // Not the callable's own failure: no ID token could be had before the request.
        {"no ID token", [](SalesRepositoryFrameTest& t) {
             t.idToken = [] { return async::makeFailed<std::optional<QString>>(std::runtime_error("token refresh failed")); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The repository is dropped before the arrangement, so the next repo() collects its
        // dependencies again and picks up the changed token source.
        repo_.reset();
        c.arrange(*this);
        // Each case expects exactly one queued operation, so the one left by the case before has
        // to go.
        await(prefs->remove(FiscalQueueRepository::_key(kUnit)));
        // The server's request list grows over the cases; only the difference says whether this
        // call reached it.
        const int before = server.requests().size();
        auto call = repo()._callFiscalOrQueue(fiscal_functions::kCancelInvoice,
                                               {{"companyId", kCompany}, {"businessUnitId", kUnit}, {"sourceId", "INV1"}},
                                               kUnit, fiscal_functions::cancelInvoiceLabel("INV1"));
        ASSERT_TRUE(testsupport::waitFor(call));
        EXPECT_EQ(codeOf(call.error()), QString::fromUtf8("queued:Queued (offline): Cancel invoice — INV1"));
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(queued()[0].entityId(), QString("INV1"));
        // Without a token the call fails before anything is sent, yet it is queued like the
        // others.
        if (QString(c.what) == "no ID token") {
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST_F(SalesRepositoryFrameTest, ADirectSuccessGoesToTheReceiptHookAndQueuesNothing) {
    server.setHandler([](const HttpRequest&) {
        // One call that yields two invoices: the hook is expected once for the call, not once per
        // invoice.
        return reply(200, R"({"result":{"invoices":[{"iic":"IIC-1"},{"iic":"IIC-2"}]}})");
    });
    await(repo()._callFiscalOrQueue(fiscal_functions::kSplitTicket,
                                    {{"companyId", kCompany}, {"businessUnitId", kUnit}, {"ticketId", "K1"}}, kUnit,
                                    fiscal_functions::splitTicketLabel("K1")));
    ASSERT_EQ(fiscalCalls.size(), 1u);
    EXPECT_EQ(fiscalCalls[0].functionName, "fiscalizeSplitTicket");
    EXPECT_EQ(fiscalCalls[0].arguments.value("ticketId").toString(), "K1");
    // The hook sees the arguments as they were sent, with the added opId, not as the caller passed
    // them.
    EXPECT_EQ(fiscalCalls[0].arguments.value("opId").toString(), sentData(server.requests()[0]).value("opId").toString());
    // The hook gets the content of the answer's result field, already unwrapped, so invoices is
    // found at its top level.
    EXPECT_EQ(fiscalCalls[0].result.value("invoices").toArray().size(), 2);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer token-1");
    EXPECT_TRUE(queued().empty());
}

TEST(SalesRepositoryHooks, AThrowingHookNeverFailsTheSaleAndBothAreRequired) {
    QTemporaryDir dir;
    testsupport::HttpResponder server([](const HttpRequest&) { return reply(200, R"({"result":{}})"); });
    auto prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    Callables::Options o{"europe-west8", server.baseUrl(), std::make_shared<net::HttpClient>(), {}};
    // Builds a full set of dependencies each time, because the checks below blank one member and
    // then move the set away. Both hooks throw, so any hook that runs is bound to fail.
    auto deps = [&] {
        return SalesRepository::Dependencies{
            .database = store::Database(dir.filePath("store.db")),
            .callables = Callables::create(o),
            .fiscalQueue = std::make_shared<FiscalQueueRepository>(prefs),
            .afterNonFiscal = [](const auto&) { throw std::runtime_error("printer gone"); },
            .afterFiscal = [](const QString&, const store::Map&, const QJsonObject&) {
                throw std::runtime_error("printer gone");
            },
        };
    };
    testsupport::LogCapture log;
    Frame repo(deps());
    // The await returns normally although the hook throws. The service has already accepted the
    // call by then, and raising the hook's failure would report a completed operation as failed.
    // It goes to the log instead.
    await(repo._callFiscalOrQueue("fiscalizeBalanceInitiate", {{"companyId", "c"}, {"businessUnitId", "b"}}, "b", "x"));
    EXPECT_EQ(log.startingWith("Sales repository: the afterFiscal hook failed").size(), 1);

    // A missing hook or queue is refused by the constructor, so it shows when the till is put
    // together and not at the first sale that needs it.
    auto missing = deps();
    missing.afterFiscal = nullptr;
    EXPECT_THROW(Frame{std::move(missing)}, std::invalid_argument);
    auto noQueue = deps();
    noQueue.fiscalQueue = nullptr;
    EXPECT_THROW(Frame{std::move(noQueue)}, std::invalid_argument);
}

TEST_F(SalesRepositoryFrameTest, DedupeComparesFunctionAndEntity) {
    struct Step {
        QString fn;
        store::Map args;
        bool dedupe;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int queuedCount;
    };
    // Puts the company and unit ids first and then the case's own fields, so two steps of a case
    // differ only in what the case is about.
    const auto ids = [](store::Map extra) {
        store::Map m{{"companyId", kCompany}, {"businessUnitId", kUnit}};
        for (const auto& [k, v] : extra) m.insert(k, v);
        return m;
    };
    const QString invoice = fiscal_functions::kTableInvoice, round = fiscal_functions::kOrderRound,
                  ticket = fiscal_functions::kSimpleTicket;
    // A duplicate needs the same function and the same entity, and the caller must ask for the
    // check. A round and an invoice for T1 are therefore two operations, and so are two rounds
    // queued without the check. In the table-before-ticket case both steps have ticket K but
    // tables T1 and T2: the table decides, giving 2, where looking at the ticket first would give
    // 1. Two operations without an entity must not match each other merely because both ids are
    // absent.
    const Case cases[] = {
        {"table invoice twice", {{invoice, ids({{"tableId", "T1"}}), true}, {invoice, ids({{"tableId", "T1"}}), true}}, 1},
        {"two tables", {{invoice, ids({{"tableId", "T1"}}), true}, {invoice, ids({{"tableId", "T2"}}), true}}, 2},
        {"order round twice", {{round, ids({{"tableId", "T1"}}), false}, {round, ids({{"tableId", "T1"}}), false}}, 2},
        {"round then invoice", {{round, ids({{"tableId", "T1"}}), false}, {invoice, ids({{"tableId", "T1"}}), true}}, 2},
        {"ticket twice", {{ticket, ids({{"ticketId", "K1"}}), true}, {ticket, ids({{"ticketId", "K1"}}), true}}, 1},
        {"by source id",
         {{"fiscalizeCancelInvoice", ids({{"sourceId", "S1"}}), true}, {"fiscalizeCancelInvoice", ids({{"sourceId", "S1"}}), true}},
         1},
        {"table before ticket",
         {{invoice, ids({{"tableId", "T1"}, {"ticketId", "K"}}), true}, {invoice, ids({{"tableId", "T2"}, {"ticketId", "K"}}), true}},
         2},
        {"no entity is never a duplicate",
         {{"fiscalizeBalanceInitiate", ids({{"amount", 10.0}}), true}, {"fiscalizeBalanceInitiate", ids({{"amount", 10.0}}), true}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        await(prefs->remove(FiscalQueueRepository::_key(kUnit)));
        // Awaited one at a time, so each step finds the previous one already stored; overlapping
        // requests are tried separately below.
        for (const auto& s : c.steps) await(repo()._enqueueFiscal(s.fn, s.args, kUnit, "label", s.dedupe));
        EXPECT_EQ(static_cast<int>(queued().size()), c.queuedCount);
    }

    // A double tap: both requests start before either is stored.
    await(prefs->remove(FiscalQueueRepository::_key(kUnit)));
    // Neither call is awaited before both have begun. If the look for a duplicate and the write
    // were not kept together for each request, both could find an empty queue and two operations
    // would be stored.
    auto tap1 = repo()._enqueueFiscal(invoice, ids({{"tableId", "T9"}}), kUnit, "Create invoice — T9", true);
    auto tap2 = repo()._enqueueFiscal(invoice, ids({{"tableId", "T9"}}), kUnit, "Create invoice — T9", true);
    await(tap1);
    await(tap2);  // the caller of the second sees success
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    // The second tap leaves the stored operation alone: it is neither counted as an attempt nor
    // given another id.
    EXPECT_EQ(ops[0].attemptCount, 0);
    EXPECT_EQ(ops[0].data.value("opId").toString(), ops[0].id);
    EXPECT_TRUE(server.requests().isEmpty());  // queued calls are the processor's to make
}

TEST_F(SalesRepositoryFrameTest, ArgumentsWithoutAJsonFormAreRefusedBeforeAnythingHappens) {
    // A server timestamp is a marker that the store fills in when it writes, so it has no value
    // that could be sent or queued as JSON.
    const store::Map bad{{"companyId", kCompany}, {"at", store::Value::serverTimestamp()}};
    // Neither call throws on the spot; the refusal arrives through the returned future, where a
    // caller expects failures.
    auto queuedCall = repo()._enqueueFiscal(fiscal_functions::kOrderRound, bad, kUnit, "x");
    auto directCall = repo()._callFiscalOrQueue(fiscal_functions::kSplitOrder, bad, kUnit, "x");
    ASSERT_TRUE(testsupport::waitFor(queuedCall));
    ASSERT_TRUE(testsupport::waitFor(directCall));
    EXPECT_THROW(queuedCall.value(), JsonKindError);
    // This has to surface as the conversion error. A failure that is not a CallableException
    // normally counts as lost connectivity, so if this one were classified that way the caller
    // would be told that the call was queued.
    EXPECT_THROW(directCall.value(), JsonKindError);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(SalesRepositoryConnectivity, OnlyUnreachableCodesAndForeignFailuresCount) {
    struct Case {
        std::exception_ptr failure;
        bool connectivity;
    };
    // Of the callable codes listed, unavailable and deadline-exceeded alone mean that the service
    // was not reached; the others are answers, and repeating the call later is not the remedy. A
    // failure of another type, such as a missing token or the timeout of the local wait, says
    // nothing about the service having answered, so it counts as connectivity.
    const Case cases[] = {
        {std::make_exception_ptr(CallableException("unavailable", "HTTP 503")), true},
        {std::make_exception_ptr(CallableException("deadline-exceeded", "deadline-exceeded")), true},
        {std::make_exception_ptr(CallableException("internal", "x")), false},
        {std::make_exception_ptr(CallableException("not-found", "x")), false},
        {std::make_exception_ptr(CallableException("permission-denied", "x")), false},
        {std::make_exception_ptr(CallableException("resource-exhausted", "x")), false},
        {std::make_exception_ptr(std::runtime_error("no token")), true},
        {std::make_exception_ptr(async::TimeoutError()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codeOf(c.failure).toStdString());
        EXPECT_EQ(Frame::_isConnectivityFailure(c.failure), c.connectivity);
    }
}

TEST_F(SalesRepositoryFrameTest, SettleRaisesEarlyFailuresAndOnlyLogsLateOnes) {
    // Refused by the rules at once: the operation sees the refusal.
    db.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        // Returning a text refuses the request and nullopt allows it, so the one document named
        // locked is turned away.
        if (r.path.contains("/tickets/locked")) return QString("locked");
        return std::nullopt;
    });
    auto refused =
        repo()._settle(repo()._collection(kScope, SalesCollection::tickets).doc("locked").set({{"status", "open"}}));
    ASSERT_TRUE(testsupport::waitFor(refused));
    // The store's own code reaches the caller unchanged; the helper does not wrap it.
    EXPECT_EQ(codeOf(refused.error()), "store:permission-denied");

    // Offline: the write waits for the network; the operation goes on after 3 s.
    db.setNetworkEnabled(false);
    auto ref = repo()._collection(kScope, SalesCollection::tickets).doc("t1");
    // The write cannot be confirmed while the network is off, so its future stays open and only
    // the three-second limit lets the operation continue.
    auto offline = repo()._settle(ref.set({{"status", "completed"}}));
    // Read back from the cache: it is done with the write by then.
    EXPECT_TRUE(await(ref.get(store::Source::Cache)).metadata().hasPendingWrites);
    // 2999 + 1 = 3000 ms, which fixes the limit to the millisecond.
    clock.advance(2999ms);
    EXPECT_FALSE(offline.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(testsupport::waitFor(offline));
    // Running out of time counts as success here: the write is in the local cache and will be sent
    // later.
    EXPECT_FALSE(offline.isFailed());
    db.setNetworkEnabled(true);
    // Read from the server, not the cache: giving up the wait did not cancel the write, which went
    // out once the network was back.
    EXPECT_TRUE(await(ref.get(store::Source::Server)).exists());

    // A failure after the 3 s reaches only the debug log; one within them is raised and not logged.
    testsupport::LogCapture log;
    // A bare promise stands in for the store write, so the test decides exactly when it fails.
    async::Promise<void> late;
    auto settledLate = repo()._settle(late.future());
    clock.advance(3s);
    ASSERT_TRUE(testsupport::waitFor(settledLate));
    EXPECT_FALSE(settledLate.isFailed());
    // The timeout by itself logs nothing; only a real failure afterwards does.
    EXPECT_TRUE(log.startingWith(kLateWriteFailurePrefix).isEmpty());
    late.setException(store::StoreException("permission-denied", "refused later"));
    // The logging runs as posted work, so it has to be drained before the log is read.
    async::drainPosted();
    EXPECT_EQ(log.startingWith(kLateWriteFailurePrefix),
              QStringList{"Non-fiscal write failed later: permission-denied: refused later"});

    // Removes the late failure's message, so that the final check for an empty log speaks only of
    // the early one.
    log.clear();
    async::Promise<void> early;
    auto settledEarly = repo()._settle(early.future());
    // 2900 ms is inside the limit, so the failure still belongs to the caller.
    clock.advance(2900ms);
    early.setException(store::StoreException("aborted", "no"));
    ASSERT_TRUE(testsupport::waitFor(settledEarly));
    EXPECT_EQ(codeOf(settledEarly.error()), "store:aborted");
    // Goes on to 3900 ms, past the limit, to show that the timer of an already settled write
    // neither logs nor changes anything.
    clock.advance(1s);
    async::drainPosted();
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(SalesRepositoryFrameTest, ReadLocalFirstFallsBackAndReturnsNoneForMissing) {
    auto order = repo()._collection(kScope, SalesCollection::orders).doc("T5");
    await(order.set({{"label", "Table 5"}, {"currentRound", 2}}));

    // Written by another connection (another till, the local cloud) on the same file.
    store::Database other(dir.filePath("store.db"));
    // The fixture's database did not write T6 itself, so it has to find it beyond its own cached
    // documents. T5, by contrast, was written through it.
    await(other.doc(order.path().replace("T5", "T6")).set({{"label", "Table 6"}}));

    struct Case {
        QString tableId;
        bool online;
        std::optional<QString> label;
    };
    // T9 does not exist, and it has to give an empty result both online and offline: a missing
    // document is not an error, even when the server cannot be asked. T5 offline shows that the
    // cached copy is enough.
    const Case cases[] = {
        {"T5", true, QString("Table 5")}, {"T6", true, QString("Table 6")}, {"T9", true, std::nullopt},
        {"T5", false, QString("Table 5")}, {"T9", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.tableId + (c.online ? " online" : " offline")).toStdString());
        db.setNetworkEnabled(c.online);
        const auto data =
            await(repo()._readLocalFirst(repo()._collection(kScope, SalesCollection::orders).doc(c.tableId)));
        // Presence is compared first, so a missing document and an unexpected one both fail here;
        // the label is read only when both sides have a value.
        EXPECT_EQ(data.has_value(), c.label.has_value());
        if (data && c.label) {
            EXPECT_EQ(data->value("label").toString(), *c.label);
        }
    }
    db.setNetworkEnabled(true);
}

TEST_F(SalesRepositoryFrameTest, TheTicketCancellationAuditRecord) {
    const AuditEntry entry{
        .actorName = "Ana",
        .actorUid = "u1",
        .businessUnitId = kUnit,
        .summary = Frame::_cancellationSummary(AuditKind::ticketCancelled, "Ana", "Bar 3"),
        .targetId = "K1",
        .targetLabel = "Bar 3",
    };
    // No kind is passed: this helper writes the ticket cancellation. The order cancellation below
    // builds its record separately, because it has to go into a batch.
    await(repo()._writeAuditLog(kCompany, entry));
    const auto snap = await(db.collection("companies/co1/auditLog").get());
    ASSERT_EQ(snap.size(), 1);
    const store::Map& rec = snap.docs[0].data();
    // The entry has no action, role, target type or time; those four are added when the record is
    // built. The comparison is ordered, so the position of each field is fixed too.
    EXPECT_EQ(rec.keys(), (std::vector<QString>{"action", "actorUid", "actorName", "actorRole", "businessUnitId",
                                                "targetType", "targetId", "targetLabel", "summary", "createdAt"}));
    EXPECT_EQ(rec.value("action").toString(), "ticket.cancelled");
    EXPECT_EQ(rec.value("actorUid").toString(), "u1");
    EXPECT_EQ(rec.value("actorName").toString(), "Ana");
    EXPECT_EQ(rec.value("actorRole").toString(), "operator");
    EXPECT_EQ(rec.value("businessUnitId").toString(), kUnit);
    EXPECT_EQ(rec.value("targetType").toString(), "ticket");
    EXPECT_EQ(rec.value("targetId").toString(), "K1");
    EXPECT_EQ(rec.value("targetLabel").toString(), "Bar 3");
    EXPECT_EQ(rec.value("summary").toString(), "Ana cancelled ticket \"Bar 3\"");
    // The marker for the server's time has been resolved by now, and a real timestamp is read
    // back.
    EXPECT_TRUE(rec.value("createdAt").isTimestamp());
}

TEST_F(SalesRepositoryFrameTest, TheOrderCancellationAuditRecordNamesTheCancelledOrderDocument) {
    // What the order cancellation writes in its one batch: the archived copy, the order's
    // removal and the audit record pointing at the copy.
    auto order = repo()._collection(kScope, SalesCollection::orders).doc("T4");
    await(order.set({{"label", "Terrace 4"}, {"tableId", "T4"}}));
    // A reference made without an id gets a new one at once, before anything is written. That lets
    // the audit record name the copy inside the same batch.
    auto copy = repo()._collection(kScope, SalesCollection::cancelledOrders).doc();
    auto audit = repo()._companyCollection(kCompany, sales_layout::kAuditLog).doc();
    const AuditEntry entry{
        .actorName = "Ben",
        .actorUid = "u2",
        .businessUnitId = kUnit,
        .summary = Frame::_cancellationSummary(AuditKind::orderCancelled, "Ben", "Terrace 4"),
        .targetId = copy.id(),
        .targetLabel = "Terrace 4",
    };
    // The batch is committed as a whole, so the order cannot vanish without its archived copy, nor
    // the copy appear without the audit record.
    await(db.batch()
              .set(copy, {{"label", "Terrace 4"}, {"status", "cancelled"}, {"originalTableId", "T4"}})
              .remove(order)
              .set(audit, Frame::_auditRecord(AuditKind::orderCancelled, entry))
              .commit());

    const store::Map rec = await(audit.get()).data();
    EXPECT_EQ(rec.value("action").toString(), "order.cancelled");
    EXPECT_EQ(rec.value("targetType").toString(), "order");
    EXPECT_EQ(rec.value("summary").toString(), "Ben cancelled order \"Terrace 4\"");
    const QString target = rec.value("targetId").toString();
    // T4 is the id of the order just removed; a record that pointed there would lead nowhere.
    EXPECT_NE(target, "T4");
    // Follows the audit record's target to the archive, as a reader of the log would, and finds
    // the table's id kept in the copy.
    const auto archived = await(repo()._collection(kScope, SalesCollection::cancelledOrders).doc(target).get());
    ASSERT_TRUE(archived.exists());
    EXPECT_EQ(archived.data().value("originalTableId").toString(), "T4");
    EXPECT_FALSE(await(order.get()).exists());
}

TEST_F(SalesRepositoryFrameTest, TheLayoutIsTheOnlyPlaceThatKnowsThePaths) {
    Frame& r = repo();
    const SalesScope scope{"c", "b"};
    const std::pair<SalesCollection, QString> collections[] = {
        {SalesCollection::tickets, "companies/c/businessUnits/b/tickets"},
        {SalesCollection::orders, "companies/c/businessUnits/b/orders"},
        {SalesCollection::invoices, "companies/c/businessUnits/b/invoices"},
        {SalesCollection::cancelledOrders, "companies/c/businessUnits/b/cancelledOrders"},
        {SalesCollection::returns, "companies/c/businessUnits/b/returns"},
    };
    // Single-letter ids keep the expected paths readable, and each collection of the unit has to
    // hang below both the company and the unit.
    for (const auto& [c, path] : collections) EXPECT_EQ(r._collection(scope, c).path(), path);
    EXPECT_EQ(r._companyCollection("c", sales_layout::kAuditLog).path(), "companies/c/auditLog");
    EXPECT_EQ(r._companyCollection("c", sales_layout::kB2bCustomers).path(), "companies/c/B2B_CUSTOMERS");
    EXPECT_EQ(r._businessUnitRef(scope).path(), "companies/c/businessUnits/b");
    EXPECT_EQ(sales_layout::document(r._collection(scope, SalesCollection::orders), "T1").path(),
              "companies/c/businessUnits/b/orders/T1");

    // An id that would step into another document is refused.
    for (const QString& id : {QString(""), QString("x/businessUnits/other"), QString("a/b")}) {
        // An empty id would leave a path segment blank, and a slash would add segments. With a/b
        // as the unit, for instance, the path would run companies/c/businessUnits/a/b/orders and
        // no longer name a collection of that unit.
        SCOPED_TRACE(id.toStdString());
        // The check covers both halves of the scope and the document id, and it throws at once
        // because these helpers return references, not futures.
        EXPECT_THROW(r._collection({id, "b"}, SalesCollection::tickets), store::StoreException);
        EXPECT_THROW(r._collection({"c", id}, SalesCollection::orders), store::StoreException);
        EXPECT_THROW(sales_layout::document(r._collection(scope, SalesCollection::orders), id), store::StoreException);
    }
    // An asynchronous helper reports the same kind of refusal through its future, so the caller
    // has one place to handle failures.
    auto refused = r._writeAuditLog("x/y", AuditEntry{});
    ASSERT_TRUE(testsupport::waitFor(refused));
    EXPECT_EQ(codeOf(refused.error()), "store:invalid-argument");
}

TEST(SalesRepositoryProvider, BuildsOneRepositoryFromTheSharedServices) {
    QTemporaryDir dir;
    auto prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    // The test calls no function, so the address only has to be filled in.
    Callables::Options o{"europe-west8", "http://127.0.0.1:9", std::make_shared<net::HttpClient>(), {}};
    // The receipt hooks are not overridden here. The repository refuses to be built without them,
    // so the provider has to supply usable ones even when nobody has bound any.
    state::ProviderContainer c({
        databaseProvider.overrideWithValue(store::Database(dir.filePath("store.db"))),
        functionsProvider.overrideWithValue(Callables::create(o)),
        preferencesProvider.overrideWithValue(prefs),
    });
    const auto repo = c.read(salesRepositoryProvider);
    ASSERT_NE(repo, nullptr);
    // A second read gives the same object, so everything that uses the container shares one
    // repository.
    EXPECT_EQ(c.read(salesRepositoryProvider), repo);
}

namespace tolv {
namespace {

// The receipt hooks as the repository calls them, whatever their access.
struct HookCalls : SalesRepository {
    // Naming the members through the derived class is what lets them be used on a plain
    // SalesRepository, where direct access to a protected member would not compile. Each call
    // fires both hooks once, so a bound counter rises by 2.
    static void fire(const SalesRepository& r) {
        (r.*(&HookCalls::_afterNonFiscal))({});
        (r.*(&HookCalls::_afterFiscal))("createInvoice", {}, {});
    }
};

TEST(SalesRepositoryProvider, ReceiptHooksReachTheBoundOnesAndNothingOnceTheContainerIsGone) {
    QTemporaryDir dir;
    auto prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    Callables::Options o{"europe-west8", "http://127.0.0.1:9", std::make_shared<net::HttpClient>(), {}};
    // The counter is shared with the hooks by pointer, so it can still be read after the container
    // that held them is gone. Each container gets its own, which shows whose hooks were reached.
    auto container = [&](std::shared_ptr<int> calls) {
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            databaseProvider.overrideWithValue(store::Database(dir.filePath("store.db"))),
            functionsProvider.overrideWithValue(Callables::create(o)),
            preferencesProvider.overrideWithValue(prefs),
            saleReceiptHooksProvider.overrideWithValue(
                SaleReceiptHooks{[calls](const std::vector<store::DocumentReference>&) { ++*calls; },
                                 [calls](const QString&, const store::Map&, const QJsonObject&) { ++*calls; }}),
        });
    };
    auto calls = std::make_shared<int>(0);
    auto c = container(calls);
    // The test holds its own share of the repository, so it outlives the container as a call in
    // flight would.
    const std::shared_ptr<SalesRepository> repo = c->read(salesRepositoryProvider);
    HookCalls::fire(*repo);
    EXPECT_EQ(*calls, 2);
    // A call still in flight when the till shuts down finishes after the container; a
    // container made meanwhile (likely where the old one lay) is not the old one's.
    c.reset();
    // A separate counter: with a shared one, a hook that wrongly reached the new container could
    // not be told from one that reached the old.
    auto laterCalls = std::make_shared<int>(0);
    auto later = container(laterCalls);
    // Has to return quietly: the first count stays at 2 and the new one at 0, so the hooks of a
    // repository whose container is gone do nothing.
    HookCalls::fire(*repo);
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(*laterCalls, 0);
}

}  // namespace
}  // namespace tolv
