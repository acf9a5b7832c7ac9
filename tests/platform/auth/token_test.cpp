/*
 * Tests the ID tokens that a signed-in Auth hands out and that TokenVerifier checks using only the
 * database file and a clock. Each test starts with ana signed in on one till. Tokens come from
 * idToken, which caches and renews them, or are altered or signed by hand to reach states Auth
 * would not produce. Refusals are compared by code, so that a bad token, an expired one, an ended
 * session and an account problem stay distinct.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/auth/internal/token.h"
#include "platform/auth/token_verifier.h"
#include "platform/sqlite/connection.h"
#include "tests/platform/auth/auth_fixture.h"

using namespace authtest;
using auth::TokenVerifier;
using testsupport::await;

namespace {

// Base64url without padding is the encoding of JWT parts, so altered parts keep the right form and
// fail for their content alone.
QByteArray b64(const QByteArray& raw) {
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Decodes the middle part without checking the signature, which lets tests read and rewrite
// claims. A token without a second part gives an empty object.
QJsonObject payloadOf(const QString& token) {
    const QByteArray part = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}

class TokenTest : public AuthFixture {
protected:
    QString uid;
    std::unique_ptr<auth::Auth> auth;
    std::unique_ptr<TokenVerifier> verifier;

    // The base SetUp comes first because createOperator, till and dbPath depend on what it
    // prepares.
    void SetUp() override {
        AuthFixture::SetUp();
        uid = createOperator("ana@venue.test", "Ana");
        auth = till();
        verifier = std::make_unique<TokenVerifier>(dbPath(), clock);
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    }
    // Gives the code verify throws, or an empty string when the token is accepted.
    QString verifyCode(const QString& token) {
        return thrownCode([&] { verifier->verify(token); });
    }
};

TEST_F(TokenTest, NobodySignedInHasNoToken) {
    await(auth->signOut());
    EXPECT_EQ(failureCode(auth->idToken()), "no-current-user");
}

TEST_F(TokenTest, TokenCarriesTheAccountAndAnHourOfValidity) {
    const QString token = await(auth->idToken());
    const auth::Claims claims = verifier->verify(token);
    EXPECT_EQ(claims.uid, uid);
    EXPECT_EQ(claims.email, "ana@venue.test");
    // Claims count seconds while the clock gives milliseconds, hence the division.
    EXPECT_EQ(claims.exp, clock.nowMs() / 1000 + 3600);
    // A verifier in another process knows nothing but the database file.
    EXPECT_EQ(TokenVerifier(dbPath(), clock).verify(token).uid, uid);
}

// Time runs from the first token, which expires at minute 60. At 54 six minutes remain and the
// cached token is reused; at 56 only four remain, so a new one is made, good until minute 116.
TEST_F(TokenTest, CachedTokenIsReusedThenRenewedBeforeItExpires) {
    const QString first = await(auth->idToken());
    clock.advance(std::chrono::minutes(54));
    EXPECT_EQ(await(auth->idToken()), first);

    clock.advance(std::chrono::minutes(2));  // within five minutes of expiry
    const QString renewed = await(auth->idToken());
    EXPECT_NE(renewed, first);
    EXPECT_EQ(verifier->verify(renewed).exp, clock.nowMs() / 1000 + 3600);
    EXPECT_EQ(verifier->verify(first).uid, uid);  // still inside its hour

    // This is minute 60 exactly, so a token is already expired at the second named in exp, not one
    // second later.
    clock.advance(std::chrono::minutes(4));
    EXPECT_EQ(verifyCode(first), "id-token-expired");
    EXPECT_EQ(verifier->verify(renewed).uid, uid);

    clock.advance(std::chrono::hours(2));  // long idle: the next call renews
    const QString afterIdle = await(auth->idToken());
    EXPECT_EQ(verifyCode(renewed), "id-token-expired");
    EXPECT_EQ(verifier->verify(afterIdle).uid, uid);
}

TEST_F(TokenTest, ForcedRefreshMintsANewTokenAndPicksUpProfileChanges) {
    const QString first = await(auth->idToken());
    admin->updateDisplayName(uid, "Ana M.");
    // Issue times are whole seconds; without this step both tokens could carry the same claims and
    // the comparison below would prove nothing.
    clock.advance(std::chrono::seconds(1));
    const QString forced = await(auth->idToken(true));
    EXPECT_NE(forced, first);
    EXPECT_EQ(payloadOf(forced).value("iat").toInteger(), clock.nowMs() / 1000);
    EXPECT_EQ(auth->currentUser()->displayName, "Ana M.");
}

TEST_F(TokenTest, TamperedOrForeignTokensAreRejected) {
    const QString good = await(auth->idToken());
    // Ben is a real account, so the swapped uid cannot be refused merely for naming nobody.
    const QString other = createOperator("ben@venue.test", "Ben");
    const QList<QByteArray> parts = good.toLatin1().split('.');

    QJsonObject forgedPayload = payloadOf(good);
    forgedPayload["uid"] = other;
    const QByteArray forged =
        parts[0] + '.' + b64(QJsonDocument(forgedPayload).toJson(QJsonDocument::Compact)) + '.' + parts[2];
    QJsonObject longer = payloadOf(good);
    longer["exp"] = longer["exp"].toInteger() + 86400;
    const QByteArray extended =
        parts[0] + '.' + b64(QJsonDocument(longer).toJson(QJsonDocument::Compact)) + '.' + parts[2];
    // Header and payload are well formed and the trailing dot leaves an empty third part, so what
    // fails is the header asking for no signature at all.
    const QByteArray unsignedToken = b64(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.';
    QByteArray flipped = parts[2];
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    // The signature's last character carries two unused bits: changing one leaves the
    // decoded bytes alone, and the text must still be refused.
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QByteArray padded = parts[2];
    // Flipping the lowest bit of the index swaps neighbours, such as A (0) with B (1), and stays
    // within the 64 characters.
    padded.back() = alphabet[alphabet.indexOf(padded.back()) ^ 1];

    // A till on another database has its own signing key.
    QTemporaryDir otherDir;
    const QString otherDb = otherDir.filePath("other.db");
    // The same uid and email are used on purpose: the foreign token names an account that exists
    // here, leaving the signing key to give it away.
    auth::Admin(otherDb, auth::PasswordCost::minimum(), clock).createUser(uid, "ana@venue.test", kPassword);
    auth::Auth foreignTill(otherDb, otherDir.filePath("till"), clock);
    await(foreignTill.signInWithEmailAndPassword("ana@venue.test", kPassword));
    const QString foreign = await(foreignTill.idToken());

    struct Case {
        const char* name;
        QString token;
    };
    const Case cases[] = {
        {"uid swapped", QString::fromLatin1(forged)},
        {"expiry extended", QString::fromLatin1(extended)},
        {"unsigned", QString::fromLatin1(unsignedToken)},
        {"signature altered", QString::fromLatin1(parts[0] + '.' + parts[1] + '.' + flipped)},
        {"signature's unused bits altered", QString::fromLatin1(parts[0] + '.' + parts[1] + '.' + padded)},
        {"signature missing", QString::fromLatin1(parts[0] + '.' + parts[1])},
        {"extra part", good + ".x"},
        {"empty", ""},
        {"garbage", "not.a.token"},
        {"other database's key", foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifyCode(c.token), "invalid-id-token");
    }
    // The untouched token still passes, so the refusals above come from the changes and not from a
    // session that ended meanwhile.
    EXPECT_EQ(verifier->verify(good).uid, uid);
}

TEST_F(TokenTest, ASignedTokenOutlivingWhatAuthIssuesIsRejected) {
    // Whoever holds the signing key (read from the file) can sign anything; the verifier
    // still accepts only the lifetimes Auth itself issues.
    const QString good = await(auth->idToken());
    // The real session id is reused so that every case belongs to a live session; with the true
    // key as well, only the times can decide.
    const QJsonObject claims = payloadOf(good);
    sqlite::Connection raw(dbPath(), "raw");
    auto key = raw.prepare("SELECT key FROM _auth_signing_keys");
    ASSERT_TRUE(key.step());
    const qint64 now = clock.nowMs() / 1000;
    const qint64 hour = 3600, year = 365 * 24 * hour;
    struct Case {
        const char* name;
        qint64 iat;
        qint64 exp;
        bool accepted;
    };
    // The limit is exact: a span of 3600 s passes and 3601 s fails. The last row has a proper span
    // but an issue time in the future, so checking the span alone would let it through.
    const Case cases[] = {
        {"an hour, issued now", now, now + hour, true},
        {"an hour, issued half an hour ago", now - hour / 2, now + hour / 2, true},
        {"a second longer", now, now + hour + 1, false},
        {"years ahead", now, now + 10 * year, false},
        {"an hour, issued a year from now", now + year, now + year + hour, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auth::internal::TokenPayload payload{uid, "ana@venue.test", claims["sid"].toString(), c.iat, c.exp};
        // The statement stays on its single row throughout the loop, so the key can be read again
        // for each case.
        const QString token = auth::internal::mintToken(key.blob(0), payload);
        EXPECT_EQ(verifyCode(token), c.accepted ? "" : "invalid-id-token");
    }
}

TEST_F(TokenTest, TokensOfEndedSessionsOrAccountsAreRejected) {
    const QString token = await(auth->idToken());
    await(auth->signOut());
    EXPECT_EQ(verifyCode(token), "id-token-revoked");

    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    const QString second = await(auth->idToken());
    admin->setDisabled(uid, true);
    EXPECT_EQ(verifyCode(second), "user-disabled");
    admin->setDisabled(uid, false);
    // Disabling alone does not end the session. No till opened or renewed while the account was
    // off, so the same token works again once it is enabled.
    EXPECT_EQ(verifier->verify(second).uid, uid);
    admin->deleteUser(uid);
    // The missing account is reported as such, not as a revoked session.
    EXPECT_EQ(verifyCode(second), "user-not-found");
}

TEST_F(TokenTest, SigningInAgainReplacesTheSessionAndAWrongPasswordKeepsIt) {
    std::vector<QString> seen;
    auto sub = auth->authStateChanges().listen(
        [&](const std::optional<auth::User>& u) { seen.push_back(u ? u->uid : QString("none")); });
    const QString before = await(auth->idToken());

    // Re-authentication with a wrong PIN changes nothing.
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", "0000#ABCD-EFG")), "wrong-password");
    EXPECT_EQ(auth->currentUser()->uid, uid);
    EXPECT_EQ(await(auth->idToken()), before);
    EXPECT_EQ(verifier->verify(before).uid, uid);

    // With the right one the old session and its tokens end; the new token works.
    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    async::drainPosted();
    EXPECT_EQ(verifyCode(before), "id-token-revoked");
    const QString after = await(auth->idToken());
    // The clock has not moved since the first token, so the difference comes from the new session
    // and not from the issue time.
    EXPECT_NE(after, before);
    EXPECT_EQ(verifier->verify(after).uid, uid);
    // The first entry is the current user given on listening, the second the repeated sign-in. The
    // wrong password added none, and no "none" appears between the sessions.
    EXPECT_EQ(seen, (std::vector<QString>{uid, uid}));
}

TEST_F(TokenTest, RenewalEndsTheSessionOfADisabledAccount) {
    std::vector<bool> signedIn;
    auto sub =
        auth->authStateChanges().listen([&](const std::optional<auth::User>& u) { signedIn.push_back(u.has_value()); });
    // Fills the cache before the account is disabled, so the next call has a token to hand out
    // without asking the database.
    await(auth->idToken());
    admin->setDisabled(uid, true);
    EXPECT_FALSE(await(auth->idToken()).isEmpty());  // the cached token is still handed out
    // At 56 minutes the cached token is within five minutes of expiry, which forces a renewal;
    // that is where the disabled account is noticed and the session ended.
    clock.advance(std::chrono::minutes(56));
    EXPECT_EQ(failureCode(auth->idToken()), "user-disabled");
    async::drainPosted();
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    EXPECT_EQ(signedIn, (std::vector<bool>{true, false}));
    EXPECT_EQ(till()->currentUser(), std::nullopt);
}

}  // namespace
