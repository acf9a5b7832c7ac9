// Exactly once: a fiscal call repeated under its operation id, also across a restart,
// after a lost reply or while the first is still running, returns the first result and
// writes nothing twice. And the e-invoicing simulator's modes as the functions see them.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include "tests/cloud/fiscal_test_support.h"

namespace {

using namespace cloudtest;

// A call sent without waiting for it; transferTimeoutMs > 0 gives up early, as a till does.
struct PendingCall {
    // The reply is a child of its manager in Qt's object tree and is deleted with it, so the reply
    // is held as a plain pointer and must not be used after this object is gone.
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = nullptr;

    // Posts the arguments wrapped in "data" with the token as bearer and returns at once. That
    // allows several calls to be under way before the first is waited for.
    PendingCall(const QString& baseUrl, const QString& name, const QJsonObject& data, const QString& token,
                int transferTimeoutMs = 0) {
        QNetworkRequest request(QUrl(baseUrl + "/" + name));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        // Without a limit the call itself never gives up; only the 10 seconds of wait() end the
        // waiting.
        if (transferTimeoutMs > 0) request.setTransferTimeout(transferTimeoutMs);
        reply = manager->post(request, QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
    }
    // Turns the event loop instead of blocking, since the reply can finish only while events are
    // processed. Returns false after 10 seconds, so a lost answer fails the test rather than
    // hanging it. A call that was given up counts as finished too.
    bool wait() {
        QElapsedTimer clock;
        clock.start();
        while (!reply->isFinished() && clock.elapsed() < 10'000) {
            async::drainPosted();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return reply->isFinished();
    }
    // Reading empties the reply, so a second call returns an empty object. Callers keep the
    // result.
    QJsonObject body() { return QJsonDocument::fromJson(reply->readAll()).object(); }
};

// Spins the loop until pred holds (or 10 s pass).
template <class Pred>
bool waitUntil(Pred pred) {
    // The condition is evaluated on every turn and once more at the end, so it must be repeatable
    // without side effects. That last evaluation also counts a condition met just as the time ran
    // out.
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < 10'000) {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pred();
}

// The shift can be changed while the operation id stays the same, which makes a call that reuses
// an id with different arguments.
QJsonObject invoiceArgs(const QString& opId, const QString& shiftId = "sh") {
    return unitArgs(kRestaurant, {{"tableId", "S1"}, {"shiftId", shiftId}, {"opId", opId}});
}

TEST(FiscalOnce, ARetryReturnsTheFirstResultAndWritesNothingTwice) {
    FiscalCloud f;
    f.putOrder("S1", {storeLine("KAFE", 100, 2, 1)}, 1);
    const auto first = f.call("fiscalizeTableInvoice", invoiceArgs("op-1"), f.arta);
    ASSERT_EQ(first.httpStatus, 200) << first.raw.toStdString();
    // The order is gone now; the retry still gets its answer.
    const auto retry = f.call("fiscalizeTableInvoice", invoiceArgs("op-1"), f.arta);
    ASSERT_EQ(retry.httpStatus, 200) << retry.raw.toStdString();
    // The whole result is compared, so the retry must bring back the same number and codes and not
    // just another success.
    EXPECT_EQ(retry.result(), first.result());
    EXPECT_EQ(f.docs(kRestaurant, "invoices").size(), 1u);
    EXPECT_EQ(f.issued(kRestaurant), 1);

    // A round retried leaves the order at one round.
    f.putOrder("S3", {storeLine("KAFE", 100, 1)});
    // The same arguments are sent twice. A retry carried out again would raise currentRound to 2
    // and add a second entry to fiscalOrders.
    const QJsonObject round = unitArgs(kRestaurant, {{"tableId", "S3"}, {"opId", "op-r"}});
    const auto sent = f.call("fiscalizeOrderRound", round, f.arta);
    ASSERT_EQ(sent.httpStatus, 200);
    EXPECT_EQ(f.call("fiscalizeOrderRound", round, f.arta).result(), sent.result());
    const store::Map order = f.read(f.unitDoc(kRestaurant, "orders/S3"));
    EXPECT_EQ(order.value("currentRound").toInt(), 1);
    EXPECT_EQ(order.value("fiscalOrders").toList().size(), 1u);

    // The same id for another call is a mistake of the caller, not a retry.
    const auto reused = f.call("fiscalizeTableInvoice", invoiceArgs("op-1", "other-shift"), f.arta);
    EXPECT_EQ(reused.errorStatus(), "INVALID_ARGUMENT");
    // One invoice and one round: both kinds count as issued, and neither the retries nor the
    // reused id added to them.
    EXPECT_EQ(f.issued(kRestaurant), 2);
}

TEST(FiscalOnce, HoldsAcrossARestartOfTheCloud) {
    // Declared first so that the directory, and the database in it, outlives both clouds.
    QTemporaryDir dir;
    const QString path = dir.filePath("cloud.db");
    QJsonObject firstResult;
    {
        // The inner scope destroys the first cloud before the second opens the same file. Only the
        // first result is carried out of it, for the comparison.
        FiscalCloud f({.databasePath = path});
        f.putOrder("S1", {storeLine("KAFE", 100, 2, 1)}, 1);
        const auto first = f.call("fiscalizeTableInvoice", invoiceArgs("op-restart"), f.arta);
        ASSERT_EQ(first.httpStatus, 200) << first.raw.toStdString();
        firstResult = first.result();
    }
    // Demo data is not seeded again, so what the second cloud knows of the sale comes from the
    // database file.
    FiscalCloud again({.seedDemo = false, .databasePath = path});
    const auto retry = again.call("fiscalizeTableInvoice", invoiceArgs("op-restart"), again.arta);
    ASSERT_EQ(retry.httpStatus, 200) << retry.raw.toStdString();
    EXPECT_EQ(retry.result(), firstResult);
    EXPECT_EQ(again.docs(kRestaurant, "invoices").size(), 1u);
    // The count of issued documents has to survive the restart as well. Starting again from
    // nothing, it would show 0, and a retry carried out anew would make it 2.
    EXPECT_EQ(again.issued(kRestaurant), 1);
}

TEST(FiscalOnce, ACallCutOffAfterIssuingGetsTheSameNumbersAgain) {
    FiscalCloud f;
    f.putTicket(kBeachBar, "t1", {storeLine("KAFE", 100, 2)});
    // What the service issued before the process stopped short of recording it.
    cloud::EInvoiceRequest request;
    // The link between this direct issue and the call below is the operation id. The company, unit
    // and total are those of the ticket: 2 x 100 = 200.
    request.opId = "op-cut";
    request.companyId = kCompany;
    request.businessUnitId = kBeachBar;
    request.sellerNipt = "L91526031K";
    request.total = 200;
    // Issuing directly at the service leaves the ticket untouched: a number has been given out,
    // but no sale records it yet.
    const cloud::IssuedEInvoice early = f.cloud.services().einvoicing().issue(request);

    const auto reply = f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "t1"}, {"shiftId", "sh"}, {"opId", "op-cut"}}), f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    // The call has to finish the ticket with the number and code already given out. Issuing afresh
    // would leave the first number without a sale and bring the count below to 2.
    EXPECT_EQ(reply.result().value("invoiceNumber").toString(), early.invoiceNumber);
    EXPECT_EQ(reply.result().value("fic").toString(), early.fic);
    EXPECT_EQ(f.issued(kBeachBar), 1);
}

TEST(FiscalOnce, ADuplicateArrivingMeanwhileWaitsForTheFirst) {
    FiscalCloud f;
    // A delay of 300 ms keeps the first call unfinished when the second arrives. With an immediate
    // answer the second would be an ordinary retry and the waiting would go untested.
    f.cloud.services().einvoicing().setMode(cloud::EInvoiceMode::Slow);
    f.cloud.services().einvoicing().setSlowDelay(std::chrono::milliseconds(300));
    f.putOrder("S1", {storeLine("KAFE", 100, 2, 1)}, 1);
    PendingCall a(f.cloud.baseUrl(), "fiscalizeTableInvoice", invoiceArgs("op-dup"), f.arta);
    PendingCall b(f.cloud.baseUrl(), "fiscalizeTableInvoice", invoiceArgs("op-dup"), f.arta);
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    const QJsonObject ra = a.body(), rb = b.body();
    // Without this check two equal errors would pass the comparison that follows.
    ASSERT_TRUE(ra.contains("result")) << QJsonDocument(ra).toJson().toStdString();
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(f.docs(kRestaurant, "invoices").size(), 1u);
    EXPECT_EQ(f.issued(kRestaurant), 1);
}

// Unlike a duplicate, these calls have four different operation ids, so none is a retry of
// another. They compete for one ticket, and only one may invoice it.
TEST(FiscalOnce, OverlappingCallsOnOneSaleLoseNoInvoiceNumbers) {
    FiscalCloud f;
    f.cloud.services().einvoicing().setMode(cloud::EInvoiceMode::Slow);
    f.cloud.services().einvoicing().setSlowDelay(std::chrono::milliseconds(300));
    f.putTicket(kBeachBar, "t1", {storeLine("KAFE", 100, 2)});
    std::vector<std::unique_ptr<PendingCall>> calls;
    // All four are posted before any is waited for, so they overlap within the 300 ms delay.
    for (int i = 0; i < 4; ++i)
        calls.push_back(std::make_unique<PendingCall>(
            f.cloud.baseUrl(), "fiscalizeSimpleTicket",
            unitArgs(kBeachBar, {{"ticketId", "t1"}, {"shiftId", "sh"}, {"opId", QStringLiteral("op-race-%1").arg(i)}}), f.arta));
    // Outcomes are counted rather than tied to a call, because any of the four may win. The
    // expected 1 and 3 account for all of them, so no call may end in some other error.
    int completed = 0, refused = 0;
    for (auto& call : calls) {
        ASSERT_TRUE(call->wait());
        const QJsonObject body = call->body();
        if (body.contains("result")) ++completed;
        if (body.value("error").toObject().value("status").toString() == "FAILED_PRECONDITION") ++refused;
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(f.issued(kBeachBar), 1);
    // The next invoice takes the next number: none was lost to the refused calls.
    f.cloud.services().einvoicing().setMode(cloud::EInvoiceMode::Up);
    f.putTicket(kBeachBar, "t2", {storeLine("KAFE", 100, 1)});
    const auto next = f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "t2"}, {"shiftId", "sh"}, {"opId", "op-next"}}), f.arta);
    ASSERT_EQ(next.httpStatus, 200) << next.raw.toStdString();
    // The winner took number 1, so this must be 2. Had the refused calls used up numbers, it would
    // be as high as 5.
    EXPECT_EQ(next.result().value("invoiceNumber").toString(), "2/" + QString::number(QDate::currentDate().year()));
}

// The same operation id is used through all modes. A failed attempt must therefore not settle the
// id, or the later tries would only be given the old error again.
TEST(EInvoiceModes, DownAndRefuseWriteNothingAndSlowAnswersLate) {
    FiscalCloud f;
    cloud::EInvoicingSimulator& sim = f.cloud.services().einvoicing();
    f.putOrder("S1", {storeLine("KAFE", 100, 2, 1)}, 1);

    sim.setMode(cloud::EInvoiceMode::Down);
    const auto down = f.call("fiscalizeTableInvoice", invoiceArgs("op-m"), f.arta);
    EXPECT_EQ(down.errorStatus(), "UNAVAILABLE");  // the till keeps it queued
    // Looking up taxpayers needs the service too, so it reports the same outage.
    EXPECT_EQ(f.call("vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", "L3"}}), f.arta).errorStatus(), "UNAVAILABLE");

    sim.setMode(cloud::EInvoiceMode::Refuse);
    const auto refused = f.call("fiscalizeTableInvoice", invoiceArgs("op-m"), f.arta);
    EXPECT_EQ(refused.errorStatus(), "FAILED_PRECONDITION");  // the service's own answer: not queued as offline
    EXPECT_TRUE(refused.errorMessage().contains("refused")) << refused.errorMessage().toStdString();
    // After both failures the order is still there and nothing counts as issued, so the sale can
    // be sent again.
    EXPECT_TRUE(f.exists(f.unitDoc(kRestaurant, "orders/S1")));
    EXPECT_EQ(f.issued(kRestaurant), 0);

    // Slow: the till gives up before the answer, the work is done anyway, and its retry
    // gets the answer it missed.
    sim.setMode(cloud::EInvoiceMode::Slow);
    sim.setSlowDelay(std::chrono::milliseconds(400));
    // The till gives up after 100 ms while the service needs 400 ms, so the answer is sure to come
    // too late.
    PendingCall impatient(f.cloud.baseUrl(), "fiscalizeTableInvoice", invoiceArgs("op-m"), f.arta, 100);
    ASSERT_TRUE(impatient.wait());
    // Qt reports an expired transfer timeout as a cancelled operation, which shows that the call
    // ended on the till's side and not with an error from the cloud.
    EXPECT_EQ(impatient.reply->error(), QNetworkReply::OperationCanceledError);
    // With the reply lost, the disappearance of the order is the sign that the invoice was
    // completed. The retry must wait for it, or it would meet the first call still running.
    ASSERT_TRUE(waitUntil([&] { return !f.exists(f.unitDoc(kRestaurant, "orders/S1")); }));
    sim.setMode(cloud::EInvoiceMode::Up);
    const auto retry = f.call("fiscalizeTableInvoice", invoiceArgs("op-m"), f.arta);
    ASSERT_EQ(retry.httpStatus, 200) << retry.raw.toStdString();
    // Number 1 shows that neither the outage nor the refusal used up a number, and that the retry
    // was given the late invoice instead of a second one.
    EXPECT_EQ(retry.result().value("invoiceNumber").toString(), "1/" + QString::number(QDate::currentDate().year()));
    EXPECT_EQ(f.docs(kRestaurant, "invoices").size(), 1u);
    EXPECT_EQ(f.issued(kRestaurant), 1);
}

}  // namespace
