/*
 * Runs the operator repository against a local HTTP responder, with accounts and preferences kept
 * in a temporary folder for each test. A good listing is stored per business unit and returned
 * later when the server fails or answers with something unreadable. Sign-in adds the deployment
 * suffix to the PIN, while a PIN change first checks the current PIN and then sends the bare new
 * one to a server function. The container is built on first use, so a test that needs other
 * settings must change them before it touches the repository.
 */
#include "features/operator/data/operator_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "platform/auth/admin.h"
#include "platform/auth/auth.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"
#include "tests/support/http_responder.h"

namespace tolv {
namespace {

using testsupport::await;
using testsupport::codeOf;
using testsupport::failureOf;

// Stored passwords are the PIN followed by this text, so the account created in SetUp matches 1234
// only when the repository adds it.
const QString kSuffix = QStringLiteral("#TEST-PIN");

class OperatorRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_.databaseFile = dir_.filePath("tolv.db");
        settings_.dataFolder = dir_.path();
        settings_.functionsBaseUrl = server_.baseUrl();
        settings_.pinSuffix = kSuffix;
        // The lowest password cost keeps account creation fast, as it is repeated for every test.
        auth::Admin admin(settings_.databaseFile, auth::PasswordCost::minimum());
        admin.createUser(QStringLiteral("u1"), "arta@venue.test", "1234" + kSuffix, "Arta");
        // A successful but empty answer by default, so tests that are not about the reply need not
        // set one.
        reply(200, R"({"result":{}})");
    }

    // Created late on purpose: the test without a suffix clears it in settings_ before the first
    // call to repo().
    state::ProviderContainer& container() {
        if (!container_)
            container_ = std::make_unique<state::ProviderContainer>(
                std::vector<state::Override>{deploymentSettingsProvider.overrideWithValue(settings_)});
        return *container_;
    }
    OperatorRepository& repo() { return *container().read(operatorRepositoryProvider); }
    prefs::Preferences& prefs() { return *container().read(preferencesProvider); }
    auth::Auth& signIn() { return *container().read(firebaseAuthProvider); }

    void reply(int status, const QByteArray& body) {
        // Status and body are captured by value because the handler runs long after reply has
        // returned.
        server_.setHandler([status, body](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.status = status;
            r.body = body;
            return r;
        });
    }
    // The server still answers, but with a 503 and a page that is not JSON. The repository reports
    // this as unavailable, the code checked in the broken-cache test.
    void unreachable() { reply(503, "<html>down</html>"); }

    // await rethrows a failed future, so callers can use EXPECT_THROW directly on list().
    QList<PosOperator> list() { return await(repo().listForBusinessUnit("c1", "bu1")); }

    QTemporaryDir dir_;
    testsupport::HttpResponder server_;
    DeploymentSettings settings_;
    // Declared last and so destroyed first, while the server, settings and folder it works with
    // still exist.
    std::unique_ptr<state::ProviderContainer> container_;
};

TEST_F(OperatorRepositoryTest, ListingSendsTheIdsAndReplacesTheCache) {
    // The names are out of order and one is null, so both the sorting and the handling of a
    // missing name would show.
    reply(200, R"({"result":{"operators":[
        {"uid":"u2","displayName":"Besnik","email":"b@venue.test"},
        {"uid":"u1","displayName":null,"email":"arta@venue.test"}]}})");
    const QList<PosOperator> ops = list();
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[0], (PosOperator{"u2", "Besnik", "b@venue.test"})) << "the server's order";
    EXPECT_EQ(ops[1].displayName, "") << "null name shows empty";

    // Must stop the test on failure, since the next lines index the first request.
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests()[0].path, "/listOperatorsForBusinessUnit");
    // The callable protocol wraps the arguments in a data object, so the ids are read from there
    // and not from the top level.
    const QJsonObject data = QJsonDocument::fromJson(server_.requests()[0].body).object().value("data").toObject();
    EXPECT_EQ(data.value("companyId"), "c1");
    EXPECT_EQ(data.value("businessUnitId"), "bu1");

    const auto cached = await(prefs().get(operatorCacheKey("bu1")));
    ASSERT_TRUE(cached.has_value());
    const QJsonArray items = QJsonDocument::fromJson(cached->toUtf8()).array();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].toObject().value("displayName"), "") << "cached with an empty name";

    unreachable();
    EXPECT_EQ(list(), ops) << "offline: the cached list";
}

TEST_F(OperatorRepositoryTest, AnEmptyReplyIsCachedAndLaterReturnedInsteadOfTheFailure) {
    // A missing list and a null list both mean no operators, not a malformed reply.
    for (const QByteArray& body : {QByteArray(R"({"result":{}})"), QByteArray(R"({"result":{"operators":null}})")}) {
        SCOPED_TRACE(body.toStdString());
        // Clears what the previous pass stored, so each body has to produce its own cached list.
        await(prefs().remove(operatorCacheKey("bu1")));
        reply(200, body);
        EXPECT_TRUE(list().isEmpty());
        unreachable();
        EXPECT_TRUE(list().isEmpty()) << "the cached empty list, not the failure";
    }
}

TEST_F(OperatorRepositoryTest, AMalformedReplyFallsBackToTheCacheOrFails) {
    // One entry without an email is enough to reject the whole listing.
    const QByteArray noEmail = R"({"result":{"operators":[{"uid":"u9","displayName":"X"}]}})";
    reply(200, noEmail);
    EXPECT_THROW(list(), OperatorFormatError) << "no cache yet: the listing's own failure";

    reply(200, R"({"result":{"operators":[{"uid":"u1","displayName":"Arta","email":"arta@venue.test"}]}})");
    const auto good = list();
    reply(200, noEmail);
    // The bad reply must not overwrite the stored list either, since the second bad reply below
    // gets the same good one.
    EXPECT_EQ(list(), good);
    reply(200, R"({"result":{"operators":"everyone"}})");
    EXPECT_EQ(list(), good);
}

TEST_F(OperatorRepositoryTest, ABrokenCacheBehavesAsNoCache) {
    // Four ways to be unreadable: not JSON, an object instead of an array, entries that are not
    // objects, and an entry with fields missing.
    const char* broken[] = {"not json", R"({"uid":"u1"})", R"([1,2])", R"([{"uid":"u1"}])"};
    unreachable();
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        await(prefs().set(operatorCacheKey("bu1"), QString::fromUtf8(text)));
        // The caller gets the server's failure, not a complaint about the cache, which would hide
        // the real cause.
        EXPECT_EQ(codeOf<CallableException>(repo().listForBusinessUnit("c1", "bu1")), "unavailable");
    }
}

TEST_F(OperatorRepositoryTest, SignInUsesThePinWithTheDeploymentSuffix) {
    await(repo().signIn("arta@venue.test", "1234"));
    ASSERT_TRUE(signIn().currentUser().has_value());
    EXPECT_EQ(signIn().currentUser()->uid, "u1");

    await(repo().signOut());
    EXPECT_FALSE(signIn().currentUser().has_value());

    // The account exists and only the PIN is wrong, so the code must be the one for a wrong
    // password.
    EXPECT_EQ(codeOf<auth::AuthException>(repo().signIn("arta@venue.test", "9999")), "wrong-password");
}

TEST_F(OperatorRepositoryTest, WithoutAPinSuffixSignInRefusesBeforeAskingTheService) {
    // Done before the first call to repo(), which builds the container from these settings.
    settings_.pinSuffix.clear();
    EXPECT_FALSE(repo().hasPinSuffix());
    // The suffix alone would be the right password if the suffix were dropped silently.
    auth::Admin(settings_.databaseFile, auth::PasswordCost::minimum()).updatePassword("u1", "123456");
    EXPECT_THROW(await(repo().signIn("arta@venue.test", "123456")), PinSuffixMissingError);
    EXPECT_FALSE(signIn().currentUser().has_value());
}

TEST_F(OperatorRepositoryTest, ChangeOwnPinNeedsASignedInOperatorAndTheRightCurrentPin) {
    // Nobody is signed in yet, so even the correct current PIN is refused, and the server sees no
    // request.
    EXPECT_THROW(await(repo().changeOwnPin("1234", "5678")), NotSignedInError);
    EXPECT_TRUE(server_.requests().isEmpty());

    await(repo().signIn("arta@venue.test", "1234"));
    // The current PIN is checked against the account first, so a wrong one never reaches the
    // server function.
    EXPECT_EQ(codeOf<auth::AuthException>(repo().changeOwnPin("1111", "5678")), "wrong-password");
    EXPECT_TRUE(server_.requests().isEmpty()) << "the function is not called";

    await(repo().changeOwnPin("1234", "5678"));
    // Exactly one request, because the two refused attempts above sent none.
    ASSERT_EQ(server_.requests().size(), 1);
    const auto& request = server_.requests()[0];
    EXPECT_EQ(request.path, "/changeOwnPin");
    EXPECT_TRUE(request.headers.value("authorization").startsWith("Bearer "));
    const QJsonObject data = QJsonDocument::fromJson(request.body).object().value("data").toObject();
    // The whole object is compared, so this also shows that the current PIN is not sent along.
    EXPECT_EQ(data, (QJsonObject{{"newPin", "5678"}})) << "the bare PIN, without the suffix";
}

TEST_F(OperatorRepositoryTest, ChangeOwnPinPassesTheFunctionsRefusalOn) {
    await(repo().signIn("arta@venue.test", "1234"));
    reply(400, R"({"error":{"status":"INVALID_ARGUMENT","message":"newPin must be 4 digits"}})");
    // The two-digit PIN is passed on without a length check here, so the refusal comes from the
    // server. Its status INVALID_ARGUMENT arrives as invalid-argument, with the message unchanged.
    const auto refusal = failureOf<CallableException>(repo().changeOwnPin("1234", "56"));
    EXPECT_EQ(refusal.code(), "invalid-argument");
    EXPECT_EQ(refusal.message(), "newPin must be 4 digits");
}

}  // namespace
}  // namespace tolv
