// The callable protocol as the till's client meets it over HTTP: envelopes, statuses,
// malformed requests, tokens, and what the server logs.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "tests/cloud/in_process_cloud.h"

namespace {

using cloudtest::InProcessCloud;
using testsupport::RawHeaders;

// Shared by the raw requests whose content type is right, so that only their body is at fault.
const RawHeaders kJson{{"Content-Type", "application/json"}};

// A null argument is enough for this function, which makes it the simplest successful call. The
// port is checked with ASSERT because without a listening server the later checks would say
// nothing about the protocol. The content type is compared by its start, so a charset parameter
// after it is allowed.
TEST(CallableProtocol, SuccessIsResultEnvelopeWithJsonContentType) {
    InProcessCloud cloud;
    ASSERT_NE(cloud.port(), 0);
    const auto reply = cloud.call(QStringLiteral("listCompaniesForSetup"), QJsonValue());
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_TRUE(reply.contentType.startsWith("application/json")) << reply.contentType.toStdString();
    EXPECT_TRUE(reply.body.value(QStringLiteral("result")).isObject()) << reply.raw.toStdString();
    EXPECT_FALSE(reply.body.contains(QStringLiteral("error")));
}

TEST(CallableProtocol, UnknownFunctionIsNotFound) {
    InProcessCloud cloud;
    // The second name begins with a registered function but has a further path segment; it must
    // not be matched by its prefix.
    for (const QString& name : {QStringLiteral("noSuchFunction"), QStringLiteral("listCompaniesForSetup/extra")}) {
        SCOPED_TRACE(name.toStdString());
        const auto reply = cloud.call(name, QJsonObject{});
        EXPECT_EQ(reply.httpStatus, 404);
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("NOT_FOUND"));
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
}

TEST(CallableProtocol, MalformedRequestsAreInvalidArgument) {
    InProcessCloud cloud;
    struct Case {
        const char* what;
        QByteArray method;
        QByteArray body;
        RawHeaders headers;
    };
    // Each row breaks one thing while the function stays the same. A missing data member is an
    // error, although null data is accepted, as the success test shows. The form row carries such
    // a valid body, so only its content type can cause the refusal.
    const Case cases[] = {
        {"not JSON", "POST", "{\"data\": ", kJson},
        {"empty body", "POST", "", kJson},
        {"a list, not an object", "POST", "[1,2]", kJson},
        {"no data member", "POST", R"({"payload":{}})", kJson},
        {"data of the wrong kind", "POST", R"({"data":"x"})", kJson},
        {"form content type", "POST", R"({"data":null})", {{"Content-Type", "application/x-www-form-urlencoded"}}},
        {"GET", "GET", "", {}},
    };
    // The requests go out raw, since a well-formed client call could not produce these bodies,
    // methods and headers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = testsupport::sendRaw(QUrl(cloud.baseUrl() + QStringLiteral("/listCompaniesForSetup")),
                                                c.method, c.body, c.headers);
        EXPECT_EQ(reply.httpStatus, 400) << reply.raw.toStdString();
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
}

TEST(CallableProtocol, BadTokensAreUnauthenticatedEvenForPublicFunctions) {
    auto clock = cloudtest::manualClockAtNow();
    // The clock is declared before the cloud, which holds a bare pointer to it: locals are
    // destroyed in reverse order, so the clock outlives its user.
    InProcessCloud cloud({.scheduler = clock.get()});
    const QString token = cloud.idTokenFor(QStringLiteral("arta.hoxha@bregdeti.example"),
                                           QStringLiteral("1234") + cloudtest::kTestPinSuffix);
    // Fatal, because the tampering below indexes from the end of the token and an empty string
    // would give a negative position.
    ASSERT_FALSE(token.isEmpty());

    const QJsonObject args{{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")}};
    // The control case: the untouched token passes with these arguments, so the later refusals
    // come from the token and not from the request.
    const auto ok = cloud.call(QStringLiteral("listBusinessUnitsForSetup"), args, token);
    EXPECT_EQ(ok.httpStatus, 200) << ok.raw.toStdString();

    QString tampered = token;
    // Swaps one character near the end for a different one whatever it was: an A becomes B, and
    // anything else, such as 7, becomes A. A fixed replacement could leave the token unchanged.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString& bad : {QStringLiteral("garbage"), tampered}) {
        const auto reply = cloud.call(QStringLiteral("listBusinessUnitsForSetup"), args, bad);
        EXPECT_EQ(reply.httpStatus, 401);
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
    }

    const QByteArray body = R"({"data":{"companyId":"demo-bregdeti"}})";
    // Sent raw to put a scheme other than Bearer in the Authorization header. The function is
    // public, yet a header that can't be accepted is refused rather than ignored.
    const auto basic = testsupport::sendRaw(QUrl(cloud.baseUrl() + QStringLiteral("/listBusinessUnitsForSetup")), "POST",
                                            body, {{"Content-Type", "application/json"}, {"Authorization", "Basic abc"}});
    EXPECT_EQ(basic.errorStatus(), QStringLiteral("UNAUTHENTICATED"));

    // The token expires an hour after it was issued, by the server's clock.
    clock->advance(std::chrono::minutes(61));
    // This is the same token that gave 200 above. Only the clock has moved, to one minute past the
    // hour, so expiry alone explains the refusal.
    const auto expired = cloud.call(QStringLiteral("listBusinessUnitsForSetup"), args, token);
    EXPECT_EQ(expired.httpStatus, 401);
    EXPECT_EQ(expired.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
}

TEST(CallableProtocol, LogsOneLinePerCallWithoutArgumentValues) {
    InProcessCloud cloud;
    // A distinctive value, so finding it in a log line could only mean that the argument was
    // written there.
    const QString secret = QStringLiteral("Sekret-Fjalekalim-991");
    cloud.call(QStringLiteral("verifyPosPairing"),
               QJsonObject{{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")},
                           {QStringLiteral("businessUnitId"), QStringLiteral("restaurant")},
                           {QStringLiteral("password"), secret}});
    // Sent without a token, so it fails before any PIN change. With the refused pairing before it
    // and the plain listing after it, the log covers two different errors and a success.
    cloud.call(QStringLiteral("changeOwnPin"), QJsonObject{{QStringLiteral("newPin"), QStringLiteral("8642")}});
    cloud.call(QStringLiteral("listCompaniesForSetup"), QJsonValue());

    // Fatal, because the checks below index entries 0 to 2. The order of the lines must follow the
    // order of the calls.
    ASSERT_EQ(cloud.log().size(), 3) << cloud.log().join('\n').toStdString();
    EXPECT_TRUE(cloud.log()[0].startsWith(QStringLiteral("verifyPosPairing PERMISSION_DENIED "))) << cloud.log()[0].toStdString();
    EXPECT_TRUE(cloud.log()[1].startsWith(QStringLiteral("changeOwnPin UNAUTHENTICATED ")));
    EXPECT_TRUE(cloud.log()[2].startsWith(QStringLiteral("listCompaniesForSetup OK ")));
    EXPECT_TRUE(cloud.log()[2].endsWith(QStringLiteral(" ms")));
    // Every line is searched for both values, not just the line of the call that carried them, so
    // a leak into a neighbouring entry is caught as well.
    for (const QString& line : cloud.log()) {
        EXPECT_FALSE(line.contains(secret));
        EXPECT_FALSE(line.contains(QStringLiteral("8642")));
    }
}

TEST(CallableProtocol, RegistryRefusesADuplicateName) {
    cloud::FunctionRegistry registry;
    cloud::registerBuiltinFunctions(registry);
    // The handler is a valid stand-alone function that is never called here; the name alone must
    // make add() throw.
    EXPECT_THROW(registry.add({QStringLiteral("verifyPosPairing"), cloud::Access::Public,
                               [](cloud::Call) { return async::makeReady(QJsonObject{}); }}),
                 std::logic_error);
    // Looked up after the failed add, so this also shows that the refusal left the built-in names
    // in place, the contested one included.
    for (const char* name : {"listCompaniesForSetup", "listBusinessUnitsForSetup", "verifyPosPairing",
                             "listOperatorsForBusinessUnit", "changeOwnPin"})
        EXPECT_NE(registry.find(QLatin1String(name)), nullptr) << name;
}

}  // namespace
