/*
 * Runs PairingRepository against a real preferences file in a temporary directory and a local HTTP
 * responder in place of the server. Preferences, HttpClient and Callables are the real classes, so
 * request encoding, parsing and error mapping are exercised too. A listing or verifying test sets
 * the answer with reply(), awaits the repository call, then checks both the result and the
 * recorded request. The storage tests set no reply, because they work on the preferences alone.
 */
#include "features/pairing/data/pairing_repository.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"
#include "tests/support/http_responder.h"

namespace tolv {
namespace {

using testsupport::await;
using testsupport::failureOf;

class PairingRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        prefs_ = std::make_shared<prefs::Preferences>(dir_.filePath(QStringLiteral("preferences.json")));
        http_ = std::make_shared<net::HttpClient>();
        Callables::Options o;
        o.region = QStringLiteral("europe-west8");
        o.baseUrl = server_.baseUrl();
        o.http = http_;
        repo_ = std::make_unique<PairingRepository>(Callables::create(o), prefs_);
    }

    // The handler captures both arguments by value because it runs later, when a request arrives.
    // It ignores the path, so whichever function is called gets this answer until the next
    // reply(); tests therefore check the recorded path themselves.
    void reply(int status, const QByteArray& body) {
        server_.setHandler([status, body](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.status = status;
            r.body = body;
            return r;
        });
    }

    // Needs at least one recorded request. A missing or null "data" comes back as an empty object,
    // so this can't tell those cases apart.
    QJsonObject lastRequestData() const {
        const auto doc = QJsonDocument::fromJson(server_.requests().last().body);
        return doc.object().value(QStringLiteral("data")).toObject();
    }

    // Members are destroyed in reverse order: repo_ goes first, the server and the directory it
    // works with go last.
    QTemporaryDir dir_;
    testsupport::HttpResponder server_;
    std::shared_ptr<prefs::Preferences> prefs_;
    std::shared_ptr<net::HttpClient> http_;
    std::unique_ptr<PairingRepository> repo_;
};

TEST_F(PairingRepositoryTest, StoredPairingLoadsOnlyWithBothIds) {
    struct Case {
        const char* name;
        QMap<QString, QString> stored;
        std::optional<PairedDevice> expected;
    };
    const Case cases[] = {
        {"nothing stored", {}, std::nullopt},
        {"ids without names",
         {{"paired_companyId", "c1"}, {"paired_businessUnitId", "bu1"}},
         PairedDevice{"c1", "", "bu1", ""}},
        {"company without business unit", {{"paired_companyId", "c1"}, {"paired_companyName", "Acme"}}, std::nullopt},
        {"business unit without company", {{"paired_businessUnitId", "bu1"}}, std::nullopt},
        {"everything",
         {{"paired_companyId", "c1"},
          {"paired_companyName", "Acme"},
          {"paired_businessUnitId", "bu1"},
          {"paired_businessUnitName", "Beach Bar"}},
         PairedDevice{"c1", "Acme", "bu1", "Beach Bar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. Without this reset, the business unit id left by "ids without
        // names" would complete the pairing in "company without business unit", which expects
        // none.
        for (const QString& k : {kPairedCompanyIdKey, kPairedCompanyNameKey, kPairedBusinessUnitIdKey,
                                 kPairedBusinessUnitNameKey})
            await(prefs_->remove(k));
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) await(prefs_->set(it.key(), it.value()));
        EXPECT_EQ(await(repo_->loadPairedDevice()), c.expected);
    }
}

TEST_F(PairingRepositoryTest, SaveThenClearRoundTripsThroughTheFile) {
    const PairedDevice d{"c1", "Acme", "bu1", "Beach Bar"};
    await(repo_->savePairedDevice(d));
    // A fresh store on the same file: what was saved is on disk.
    PairingRepository reread(nullptr, std::make_shared<prefs::Preferences>(prefs_->filePath()));
    // Loading reads just the preferences, so this second repository can do without callables.
    EXPECT_EQ(await(reread.loadPairedDevice()), d);

    // An unrelated key is planted so that clearing the pairing can be told apart from wiping the
    // whole store.
    await(prefs_->set(QStringLiteral("app_theme"), QStringLiteral("smart")));
    await(repo_->clearPairedDevice());
    EXPECT_EQ(await(repo_->loadPairedDevice()), std::nullopt);
    const QStringList left = await(prefs_->keys());
    EXPECT_EQ(left, QStringList{QStringLiteral("app_theme")}) << "only the pairing keys are removed";
}

TEST_F(PairingRepositoryTest, ToJsonUsesTheDocumentKeys) {
    const QJsonObject o = PairedDevice{"c1", "Acme", "bu1", "Bar"}.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(o.keys(), (QStringList{"businessUnitId", "businessUnitName", "companyId", "companyName"}));
    EXPECT_EQ(o.value("companyName").toString(), "Acme");
    EXPECT_EQ(o.value("businessUnitId").toString(), "bu1");
}

TEST_F(PairingRepositoryTest, ListsCompaniesAndBusinessUnits) {
    reply(200, R"({"result":{"companies":[{"id":"c1","name":"Acme"},{"id":"c2","name":"Bistro"}]}})");
    const auto companies = await(repo_->listCompanies());
    EXPECT_EQ(companies, (QList<SetupChoice>{{"c1", "Acme"}, {"c2", "Bistro"}}));
    EXPECT_EQ(server_.requests().last().path, "/listCompaniesForSetup");
    // The raw value is compared because a missing key would give Undefined, which differs from
    // Null: the request has to carry an explicit "data": null. lastRequestData() would hide that
    // difference.
    EXPECT_EQ(QJsonDocument::fromJson(server_.requests().last().body).object().value("data"), QJsonValue::Null);

    reply(200, R"({"result":{"businessUnits":[{"id":"bu1","name":"Beach"}]}})");
    EXPECT_EQ(await(repo_->listBusinessUnits("c1")), (QList<SetupChoice>{{"bu1", "Beach"}}));
    EXPECT_EQ(server_.requests().last().path, "/listBusinessUnitsForSetup");
    EXPECT_EQ(lastRequestData(), (QJsonObject{{"companyId", "c1"}}));
}

TEST_F(PairingRepositoryTest, ListingShapes) {
    struct Case {
        const char* body;
        int count;  // -1: fails with a format error
    };
    // An absent or null list counts as empty, but a list of the wrong shape is an error: a name
    // that is a number or missing, an entry that is not an object, or an object in place of the
    // array.
    const Case cases[] = {
        {R"({"result":{}})", 0},
        {R"({"result":{"companies":null}})", 0},
        {R"({"result":{"companies":[]}})", 0},
        {R"({"result":{"companies":[{"id":"c1","name":7}]}})", -1},
        {R"({"result":{"companies":[{"id":"c1"}]}})", -1},
        {R"({"result":{"companies":["c1"]}})", -1},
        {R"({"result":{"companies":{"id":"c1"}}})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        reply(200, c.body);
        if (c.count < 0)
            EXPECT_THROW(await(repo_->listCompanies()), SetupListFormatError);
        else
            EXPECT_EQ(await(repo_->listCompanies()).size(), c.count);
    }
}

TEST_F(PairingRepositoryTest, VerifySendsThePasswordOnceAndRefusalsFail) {
    reply(200, R"({"result":{"ok":true}})");
    await(repo_->verifyPairing("c1", "bu1", "secret"));
    EXPECT_EQ(server_.requests().last().path, "/verifyPosPairing");
    EXPECT_EQ(lastRequestData(), (QJsonObject{{"companyId", "c1"}, {"businessUnitId", "bu1"}, {"password", "secret"}}));
    EXPECT_FALSE(await(prefs_->keys()).join(',').contains("secret"));

    reply(403, R"({"error":{"status":"PERMISSION_DENIED","message":"Wrong password"}})");
    // The server's status is turned into the lower-case, hyphenated code, PERMISSION_DENIED into
    // "permission-denied", while the message passes through unchanged.
    const auto refusal = failureOf<CallableException>(repo_->verifyPairing("c1", "bu1", "nope"));
    EXPECT_EQ(refusal.code(), "permission-denied");
    EXPECT_EQ(refusal.message(), "Wrong password");
}

}  // namespace
}  // namespace tolv
