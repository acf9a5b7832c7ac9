/*
 * Drives tolv::Callables over HTTP against a local HttpResponder and checks what was sent and how
 * replies, time-outs, refused connections and token failures come out of the future. makeCallables
 * builds a client for a base URL, and run waits for a call and flattens it into an Outcome of
 * plain values. The time-out test puts a ManualScheduler behind the client, so its order of server
 * events and clock steps matters.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/functions/callables.h"
#include "platform/net/http_client.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"

using namespace std::chrono_literals;
using testsupport::HttpReply;

namespace {

// The scheduler goes to the HttpClient, so a test that passes a ManualScheduler moves the time-out
// by hand. The lambda for idToken keeps its own copy of the token, as it is called after this
// function has returned.
std::shared_ptr<tolv::Callables> makeCallables(const QString& baseUrl, std::optional<QString> token = std::nullopt,
                                               async::Scheduler* scheduler = nullptr) {
    tolv::Callables::Options o;
    o.region = "europe-west8";
    o.baseUrl = baseUrl;
    o.http = std::make_shared<net::HttpClient>(scheduler);
    o.idToken = [token] { return async::makeReady(token); };
    return tolv::Callables::create(o);
}

// data is filled only when ok is true, code and message only after a CallableException.
struct Outcome {
    bool ok = false;
    QJsonObject data;
    QString code, message;
};

Outcome run(const async::Future<tolv::CallResult>& f) {
    // ASSERT_TRUE needs a void function, so a wait that runs out is recorded here and the code
    // still goes on to value(). Only CallableException is caught below; another failure leaves run
    // as an exception.
    EXPECT_TRUE(testsupport::waitFor(f));
    Outcome o;
    try {
        o.data = f.value().data;
        o.ok = true;
    } catch (const tolv::CallableException& e) {
        o.code = e.code();
        o.message = e.message();
    }
    return o;
}

}  // namespace

// An error object decides the outcome whatever the HTTP status: a 200 carrying ABORTED fails as
// "aborted". Without a usable one the HTTP status decides, so 503 and 501 give "unavailable",
// while 500 and an unreadable 200 give "internal".
TEST(Callables, MapsEveryReplyShape) {
    struct Case {
        int status;
        QByteArray contentType;
        QByteArray body;
        bool ok;
        QByteArray resultJson;  // expected data when ok
        // An empty message in a failing row means the text is not compared, as in the last two
        // rows.
        QString code, message;
    };
    // A result that is absent or not an object still counts as success with empty data: [1,2],
    // null and a bare {} each expect {}.
    const Case cases[] = {
        {200, "application/json", R"({"result":{"companies":[]}})", true, R"({"companies":[]})", "", ""},
        {200, "application/json", R"({"result":[1,2]})", true, "{}", "", ""},
        {200, "application/json", R"({"result":null})", true, "{}", "", ""},
        {200, "application/json", "{}", true, "{}", "", ""},
        {200, "application/json", "", false, "", "internal", "HTTP 200"},
        {200, "text/plain", "not json", false, "", "internal", "HTTP 200"},
        {200, "application/json", "[1]", false, "", "internal", "HTTP 200"},
        {200, "application/json", R"({"error":{"status":"ABORTED","message":"later"}})", false, "", "aborted", "later"},
        {404, "application/json", R"({"error":{"status":"NOT_FOUND","message":"No such unit"}})", false, "",
         "not-found", "No such unit"},
        {403, "application/json", R"({"error":{"status":"PERMISSION_DENIED"}})", false, "", "permission-denied",
         "PERMISSION_DENIED"},
        {429, "application/json", R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"m","details":[1]}})", false,
         "", "resource-exhausted", "m"},
        {400, "application/json", R"({"error":{}})", false, "", "internal", "INTERNAL"},
        {500, "text/html", "<html>oops</html>", false, "", "internal", "HTTP 500"},
        {503, "text/html", "<html>down</html>", false, "", "unavailable", "HTTP 503"},
        {501, "application/json", "{}", false, "", "unavailable", "HTTP 501"},
        // ISO-8859-1 without a charset and not JSON by type: still decoded, error honoured.
        {400, "text/plain", "{\"error\":{\"status\":\"INVALID_ARGUMENT\",\"message\":\"Emri \xEB gabim\"}}", false, "",
         "invalid-argument", QString::fromUtf8("Emri \xC3\xAB gabim")},
        // Invalid UTF-8 in a JSON reply is no body at all.
        {200, "application/json; charset=utf-8", "{\"result\":{\"a\":\"\xFF\"}}", false, "", "internal", "HTTP 200"},
        // Bytes outside US-ASCII fail strict decoding.
        {403, "application/json; charset=US-ASCII", "{\"error\":{\"status\":\"X\",\"message\":\"\xE9\"}}", false, "",
         "internal", "HTTP 403"},
        // Wrong kinds inside an error object: a malformed server answer, never "offline".
        {500, "application/json", R"({"error":{"status":7,"message":"x"}})", false, "", "internal", ""},
        {400, "application/json", R"({"error":{"status":"NOT_FOUND","message":{"a":1}}})", false, "", "internal", ""},
    };
    testsupport::HttpResponder server;
    auto callables = makeCallables(server.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.toStdString());
        // Only the handler changes from row to row, so run has to finish one call before the next
        // row sets its reply.
        server.setHandler([&](const testsupport::HttpRequest&) { return HttpReply{c.status, c.body, c.contentType}; });
        const Outcome o = run(callables->httpsCallable("listCompaniesForSetup").call());
        ASSERT_EQ(o.ok, c.ok) << o.code.toStdString() << " " << o.message.toStdString();
        if (c.ok) {
            EXPECT_EQ(o.data, QJsonDocument::fromJson(c.resultJson).object());
        } else {
            EXPECT_EQ(o.code, c.code);
            if (!c.message.isEmpty()) {
                EXPECT_EQ(o.message, c.message);
            }
        }
    }
}

TEST(Callables, SendsTheRequestShapeAndTheTokenOnlyWithAUser) {
    testsupport::HttpResponder server([](const testsupport::HttpRequest&) { return HttpReply{200, R"({"result":{}})"}; });
    auto anonymous = makeCallables(server.baseUrl());
    QJsonObject args{{"companyId", "c1"}};
    run(anonymous->httpsCallable("listBusinessUnitsForSetup").call(args));
    ASSERT_EQ(server.requests().size(), 1);
    const auto& first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/listBusinessUnitsForSetup");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_FALSE(first.headers.contains("authorization"));
    // Arguments travel under "data": {"companyId":"c1"} is sent as {"data":{"companyId":"c1"}}.
    EXPECT_EQ(QJsonDocument::fromJson(first.body).object(), (QJsonObject{{"data", args}}));

    // This base URL ends in a slash, and the path must still come out with a single one.
    auto signedIn = makeCallables(server.baseUrl() + "/", QString("tok123"));
    run(signedIn->httpsCallable("changeOwnPin").call());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].path, "/changeOwnPin");
    EXPECT_EQ(server.requests()[1].headers.value("authorization"), "Bearer tok123");
    // An absent key would read as Undefined, which differs from Null, so this also proves that
    // "data" is sent when there are no arguments.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[1].body).object().value("data"), QJsonValue(QJsonValue::Null));
}

TEST(Callables, TimeOutIsDeadlineExceededAndTheLateReplyIsIgnored) {
    // The HttpClient gets a bare pointer to the clock, so the clock is declared first and
    // destroyed last.
    async::ManualScheduler clock;
    testsupport::HttpResponder server(
        [](const testsupport::HttpRequest&) { return HttpReply{200, R"({"result":{"late":true}})", "application/json", {}, 300}; });
    auto callables = makeCallables(server.baseUrl(), std::nullopt, &clock);
    auto f = callables->httpsCallable("verifyPosPairing", 9s).call();
    // Once the server holds the request, run the clock past the time-out before the reply.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 1; }));
    // The limit is 9 s: at 8999 ms the call must still be pending, and the next 1 ms reaches 9000
    // ms exactly.
    clock.advance(8999ms);
    EXPECT_FALSE(f.isReady());
    clock.advance(1ms);
    // The reply's time comes now, and it must change nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.repliesDue() == 1; }));
    testsupport::pump(10ms);
    const Outcome o = run(f);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.code, "deadline-exceeded");
    EXPECT_EQ(o.message, "deadline-exceeded");
}

TEST(Callables, RefusedConnectionIsUnavailableAndTokenFailureIsTheAuthError) {
    quint16 freePort;
    {
        // The probe supplies a port number and is destroyed before the call, so the connection is
        // expected to be refused.
        testsupport::HttpResponder probe;
        freePort = probe.port();
    }
    auto callables = makeCallables(QStringLiteral("http://127.0.0.1:%1").arg(freePort));
    const Outcome o = run(callables->httpsCallable("listCompaniesForSetup").call());
    EXPECT_EQ(o.code, "unavailable");
    EXPECT_FALSE(o.message.isEmpty());

    // Filled in by hand because makeCallables can only supply a token future that succeeds.
    tolv::Callables::Options opts;
    opts.region = "europe-west8";
    opts.baseUrl = "http://127.0.0.1:1";
    opts.http = std::make_shared<net::HttpClient>();
    opts.idToken = [] { return async::makeFailed<std::optional<QString>>(std::runtime_error("token refresh failed")); };
    auto failing = tolv::Callables::create(opts)->httpsCallable("x").call();
    ASSERT_TRUE(testsupport::waitFor(failing));
    EXPECT_THROW(failing.value(), std::runtime_error);
    // EXPECT_THROW would also accept a class derived from std::runtime_error, so this second read
    // rules out CallableException by its own type.
    try {
        failing.value();
    } catch (const tolv::CallableException&) {
        ADD_FAILURE() << "token failure must not become a CallableException";
    } catch (...) {
    }
}
