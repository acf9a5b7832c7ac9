// The e-invoicing simulator by itself, its settings on the command line, and the real
// tolv_cloud switching its mode while it runs and keeping its results across a restart.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

#include "cloud/einvoicing/einvoicing_simulator.h"
#include "cloud/server/call_status.h"
#include "cloud/server/command_line.h"
#include "platform/auth/auth.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"

namespace {

using cloud::EInvoiceKind;
using cloud::EInvoiceMode;
using cloud::EInvoiceRequest;
using cloud::EInvoicingSettings;
using cloud::EInvoicingSimulator;

// Noon in the machine's own zone keeps 31 December and 1 January on their own dates at ordinary
// UTC offsets, so a test of the year change does not hinge on where it runs.
async::TimePoint at(int year, int month, int day) {
    const QDateTime t(QDate(year, month, day), QTime(12, 0));
    return async::TimePoint(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// Company, seller and unit code stay fixed, so two requests differ only in what a test names. The
// company "c" is the one later passed to issuedCount, and seq and correctsIic keep their defaults.
EInvoiceRequest request(const QString& opId, const QString& unit, double total, EInvoiceKind kind = EInvoiceKind::Invoice) {
    EInvoiceRequest r;
    r.opId = opId;
    r.companyId = "c";
    r.businessUnitId = unit;
    r.kind = kind;
    r.sellerNipt = "L91526031K";
    r.businessUnitCode = "kb482nq391";
    r.total = total;
    return r;
}

// A fresh simulator on its own database, so numbering starts at 1 in each test. The member order
// matters: sim is built from dir and clock, so both must be declared before it, and it is
// destroyed before them.
struct Sim {
    QTemporaryDir dir;
    async::ManualScheduler clock{at(2026, 12, 31)};
    EInvoicingSimulator sim;
    explicit Sim(QByteArray key = "a-signing-key-of-this-deployment")
        : sim(dir.filePath("cloud.db"), EInvoicingSettings{.key = key}, clock) {}
};

TEST(EInvoicingSimulator, NumbersPerBusinessUnitKindAndYear) {
    Sim s;
    EXPECT_EQ(s.sim.issue(request("a", "bar", 10)).invoiceNumber, "1/2026");
    EXPECT_EQ(s.sim.issue(request("b", "bar", 10)).invoiceNumber, "2/2026");
    // Another unit of the same company starts its own count, although the bar already stands at 2.
    EXPECT_EQ(s.sim.issue(request("c", "restaurant", 10)).invoiceNumber, "1/2026");
    // Orders are counted apart from invoices: the bar has two invoices, yet its first order is
    // number 1.
    EXPECT_EQ(s.sim.issue(request("d", "bar", 10, EInvoiceKind::Order)).invoiceNumber, "1/2026");
    // A correction continues the invoice count instead of opening one of its own, hence 3 after
    // invoices 1 and 2.
    EXPECT_EQ(s.sim.issue(request("e", "bar", 10, EInvoiceKind::Correction)).invoiceNumber, "3/2026");
    // The year comes from the injected clock, and the count restarts at 1 with it.
    s.clock.setNow(at(2027, 1, 1));
    EXPECT_EQ(s.sim.issue(request("f", "bar", 10)).invoiceNumber, "1/2027");
    // The same operation gets what it got before, also in another year.
    EXPECT_EQ(s.sim.issue(request("a", "bar", 10)).invoiceNumber, "1/2026");
    // Operations a, b, d, e and f. The repeat of "a" adds nothing and "c" belongs to the
    // restaurant; the count spans kinds and years.
    EXPECT_EQ(s.sim.issuedCount("c", "bar"), 5);
}

TEST(EInvoicingSimulator, SignsEverythingThatTellsTheDocumentApartWithTheDeploymentsKey) {
    Sim s;
    const EInvoiceRequest asked = request("a", "bar", 1234.5);
    const cloud::IssuedEInvoice issued = s.sim.issue(asked);
    // The signature can be computed again from the request, the issue time, the number and the
    // total, which is what lets the variations below be compared with the issued one.
    EXPECT_EQ(issued.iic, s.sim.signature(asked, issued.issuedAtMs, "1/2026", 1234.5));
    // Alters one copy of the request and holds time, number and total fixed, so a different
    // signature can only come from the altered field.
    auto changed = [&](auto change) {
        EInvoiceRequest r = asked;
        change(r);
        return s.sim.signature(r, issued.issuedAtMs, "1/2026", 1234.5);
    };
    const QString other[] = {changed([](EInvoiceRequest& r) { r.sellerNipt = "L91526031X"; }),
                             changed([](EInvoiceRequest& r) { r.businessUnitId = "restaurant"; }),
                             changed([](EInvoiceRequest& r) { r.businessUnitCode = "zz999zz999"; }),
                             changed([](EInvoiceRequest& r) { r.companyId = "d"; }),
                             changed([](EInvoiceRequest& r) { r.kind = EInvoiceKind::Order; }),
                             changed([](EInvoiceRequest& r) { r.opId = "b"; }),
                             changed([](EInvoiceRequest& r) { r.seq = 1; }),
                             changed([](EInvoiceRequest& r) { r.correctsIic = "0123456789ABCDEF0123456789ABCDEF"; }),
                             // Parts are kept apart: moving text from one to the next changes it too.
                             changed([](EInvoiceRequest& r) { r.sellerNipt = "L91526031"; r.companyId = "Kc"; }),
                             s.sim.signature(asked, issued.issuedAtMs + 1000, "1/2026", 1234.5),
                             s.sim.signature(asked, issued.issuedAtMs, "2/2026", 1234.5),
                             s.sim.signature(asked, issued.issuedAtMs, "1/2026", 1234.51),
                             s.sim.signature(asked, issued.issuedAtMs, "1/2026", -1234.5)};
    for (const QString& o : other) EXPECT_NE(o, issued.iic);
    // Same inputs under a different key, which shows that the signature depends on the key and not
    // just on the document's contents.
    Sim otherKey("another-deployments-signing-key");
    EXPECT_NE(otherKey.sim.signature(asked, issued.issuedAtMs, "1/2026", 1234.5), issued.iic);

    const QUrl link(issued.link);
    EXPECT_EQ(link.scheme(), "https");
    const QUrlQuery query(link.query());
    EXPECT_EQ(query.queryItemValue("iic"), issued.iic);
    EXPECT_EQ(query.queryItemValue("nipt"), "L91526031K");
    // The number contains a slash and the time contains colons, which may be percent-encoded in a
    // link, so both are decoded fully before they are compared.
    EXPECT_EQ(query.queryItemValue("number", QUrl::FullyDecoded), "1/2026");
    EXPECT_EQ(query.queryItemValue("bu"), "kb482nq391");
    // The link writes the total with two decimals: 1234.5 becomes 1234.50.
    EXPECT_EQ(query.queryItemValue("total"), "1234.50");
    EXPECT_EQ(QDateTime::fromString(query.queryItemValue("issued", QUrl::FullyDecoded), Qt::ISODate).toMSecsSinceEpoch(),
              issued.issuedAtMs);

    // A repeat for a changed sale keeps number and identifier and is signed anew.
    const cloud::IssuedEInvoice resigned = s.sim.issue(request("a", "bar", 99));
    EXPECT_EQ(resigned.invoiceNumber, issued.invoiceNumber);
    EXPECT_EQ(resigned.fic, issued.fic);
    // Uses the time returned by the repeat, so the check holds whether or not signing anew also
    // moves the issue time.
    EXPECT_EQ(resigned.iic, s.sim.signature(request("a", "bar", 99), resigned.issuedAtMs, "1/2026", 99));
}

TEST(EInvoicingSimulator, GivesBackOnlyNumbersThatAreStillTheLast) {
    Sim s;
    // One operation can hold several numbers, told apart by seq, as a split sale does.
    for (int seq = 0; seq < 2; ++seq) {
        EInvoiceRequest r = request("split", "bar", 10);
        r.seq = seq;
        s.sim.issue(r);  // 1/2026 and 2/2026
    }
    // Giving back goes by operation and releases both parts. With 2 and 1 free again, the next
    // invoice is 1/2026.
    s.sim.giveBack("split");
    EXPECT_EQ(s.sim.issue(request("next", "bar", 10)).invoiceNumber, "1/2026");
    s.sim.issue(request("kept", "bar", 10));     // 2/2026
    s.sim.issue(request("after", "bar", 10));    // 3/2026
    s.sim.giveBack("kept");                      // not the last: stays taken, and with its operation
    EXPECT_EQ(s.sim.issue(request("kept", "bar", 10)).invoiceNumber, "2/2026");
    // Number 3 is still held by "after", so the count goes on at 4 and no gap is refilled.
    EXPECT_EQ(s.sim.issue(request("later", "bar", 10)).invoiceNumber, "4/2026");
}

TEST(EInvoicingSimulator, KeepsTotalsInWholeCentsAndRefusesAmountsBeyondABillion) {
    Sim s;
    EXPECT_DOUBLE_EQ(s.sim.issue(request("a", "bar", 8.21275)).total, 8.21);
    // Covers both signs, a value just past the limit, and NaN, which needs its own case because
    // ordinary range comparisons with it are false.
    for (const double bad : {1e300, -1e300, std::nan(""), 1e9 + 1}) {
        SCOPED_TRACE(bad);
        try {
            s.sim.issue(request("b", "bar", bad));
            // Records the failure without leaving the test, so the remaining amounts are still
            // tried.
            ADD_FAILURE() << "issued";
        } catch (const cloud::CallError& e) {
            EXPECT_EQ(e.status(), cloud::Status::InvalidArgument);
        }
    }
    // Only "a" was issued; the four refused amounts took no number.
    EXPECT_EQ(s.sim.issuedCount("c", "bar"), 1);
}

TEST(EInvoicingSimulator, RefusesToIssueWithoutAKey) {
    Sim s("");
    try {
        // Construction goes through, and the refusal comes when a document is to be signed.
        s.sim.issue(request("a", "bar", 10));
        FAIL() << "issued without a key";
    } catch (const cloud::CallError& e) {
        EXPECT_EQ(e.status(), cloud::Status::FailedPrecondition);
    }
}

TEST(EInvoicingSimulator, TheModeFileOverridesTheSetModeWhileItHoldsOne) {
    QTemporaryDir dir;
    async::ManualScheduler clock;
    const QString modeFile = dir.filePath("mode");
    // The set mode is Slow, which no file text below spells out, so a Slow answer can only come
    // from the fallback.
    EInvoicingSimulator sim(dir.filePath("cloud.db"), {.key = "k", .mode = EInvoiceMode::Slow, .modeFile = modeFile}, clock);
    // QSaveFile puts the new text in place on commit, so a reader does not meet a half-written
    // mode. The assertions leave only this lambda, not the test.
    auto write = [&](const QByteArray& text) {
        QSaveFile f(modeFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        ASSERT_TRUE(f.commit());
    };
    EXPECT_EQ(sim.mode(), EInvoiceMode::Slow);  // no file yet
    // Surrounding whitespace and letter case are ignored. "sideways" follows "UP", so Slow there
    // means an unknown word falls back to the set mode and does not keep the last good one.
    const std::pair<QByteArray, EInvoiceMode> cases[] = {
        {"down\n", EInvoiceMode::Down}, {" refuse ", EInvoiceMode::Refuse}, {"UP", EInvoiceMode::Up},
        {"sideways", EInvoiceMode::Slow}, {"", EInvoiceMode::Slow}};
    for (const auto& [text, mode] : cases) {
        SCOPED_TRACE(text.toStdString());
        write(text);
        // The same simulator object sees each new text, so the file is consulted again after
        // construction.
        EXPECT_EQ(sim.mode(), mode);
    }
}

TEST(EInvoicingSimulator, SlowAnswersAfterItsDelay) {
    QTemporaryDir dir;
    async::ManualScheduler clock;
    EInvoicingSimulator sim(dir.filePath("cloud.db"), {.key = "k", .mode = EInvoiceMode::Slow}, clock);
    const async::Future<void> answer = sim.reach();
    // No delay is set here, so the default applies: 11,999 ms is still too early and one more
    // millisecond completes the 12 s.
    clock.advance(std::chrono::milliseconds(11'999));
    EXPECT_FALSE(answer.isReady());  // past the till's 9 s limit
    clock.advance(std::chrono::milliseconds(1));
    // The answer may be delivered through posted work, which has to run before the future is
    // checked.
    async::drainPosted();
    EXPECT_TRUE(answer.hasValue());
}

TEST(EInvoicingCommandLine, TakesTheModeTheDelayAndTheKey) {
    const auto cl = cloud::parseCommandLine({"serve", "--db", "d.db", "--einvoice", "refuse", "--einvoice-slow-ms", "250",
                                             "--einvoice-mode-file", "/tmp/m"},
                                            std::nullopt);
    ASSERT_TRUE(cl.commandLine) << cl.error.toStdString();
    EXPECT_EQ(cl.commandLine->einvoiceMode, EInvoiceMode::Refuse);
    // The key from the environment loses its surrounding whitespace but keeps the spaces inside
    // it.
    const auto fromEnv = cloud::einvoicingSettings(*cl.commandLine, QByteArray("  an environment key  \n"));
    ASSERT_TRUE(fromEnv.settings) << fromEnv.error.toStdString();
    EXPECT_EQ(fromEnv.settings->key, "an environment key");
    EXPECT_EQ(fromEnv.settings->slowDelay, std::chrono::milliseconds(250));
    EXPECT_EQ(fromEnv.settings->modeFile, "/tmp/m");

    QTemporaryDir dir;
    QFile keyFile(dir.filePath("key"));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write("a key from the file\n");
    keyFile.close();
    auto withFile = *cl.commandLine;
    withFile.einvoiceKeyFile = keyFile.fileName();
    ASSERT_TRUE(keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_FALSE(cloud::einvoicingSettings(withFile, std::nullopt).settings);  // a secret others can read
    ASSERT_TRUE(keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // With both sources present the key file wins, and its closing newline is not part of the key.
    EXPECT_EQ(cloud::einvoicingSettings(withFile, QByteArray("ignored environment key")).settings->key, "a key from the file");
    withFile.einvoiceKeyFile = dir.filePath("missing");
    EXPECT_FALSE(cloud::einvoicingSettings(withFile, std::nullopt).settings);
    // The key's length is checked here, when the settings are put together, before a simulator
    // exists.
    EXPECT_FALSE(cloud::einvoicingSettings(*cl.commandLine, QByteArray("short")).settings);

    // An unknown mode, a negative delay, and a mode given to seed-demo, which does not take that
    // option.
    for (const QStringList& bad : {QStringList{"serve", "--db", "d", "--einvoice", "sideways"},
                                   QStringList{"serve", "--db", "d", "--einvoice-slow-ms", "-1"},
                                   QStringList{"seed-demo", "--db", "d", "--einvoice", "down"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        EXPECT_FALSE(cloud::parseCommandLine(bad, std::nullopt).commandLine);
    }
}

// The real program: a mode switched while it runs, and a result kept across a restart.
TEST(EInvoicingProgram, SwitchesModeWhileRunningAndKeepsResultsAcrossARestart) {
    testsupport::CloudProcess first({.einvoiceMode = "down"});
    ASSERT_TRUE(first.started()) << first.error().toStdString();
    QTemporaryDir clientDir;
    auth::Auth client(first.databasePath(), clientDir.path());
    testsupport::await(client.signInWithEmailAndPassword("arta.hoxha@bregdeti.example", "1234" + first.pinSuffix()));
    // The token is fetched once and used again after the restart, so the second process must
    // accept a token issued under the first one.
    const QString token = testsupport::await(client.idToken());
    // The three calls share one operation id: the refused one must leave it usable, and the last
    // must be recognised as a repeat.
    const QJsonObject args{{"companyId", "demo-bregdeti"}, {"businessUnitId", "restaurant"}, {"amount", 3000}, {"opId", "op-open"}};

    EXPECT_EQ(testsupport::callFunction(first.baseUrl(), "fiscalizeBalanceInitiate", args, token).errorStatus(), "UNAVAILABLE");
    ASSERT_TRUE(first.setEinvoiceMode("up"));
    const auto done = testsupport::callFunction(first.baseUrl(), "fiscalizeBalanceInitiate", args, token);
    ASSERT_EQ(done.httpStatus, 200) << done.raw.toStdString();
    // The first process has to end cleanly before the second opens the same database.
    EXPECT_EQ(first.stop(), 0);

    // Starts on the first process's database without seeding, so the answer below can only rest on
    // what was stored there.
    testsupport::CloudProcess second({.seedDemo = false, .databasePath = first.databasePath()});
    ASSERT_TRUE(second.started()) << second.error().toStdString();
    const auto again = testsupport::callFunction(second.baseUrl(), "fiscalizeBalanceInitiate", args, token);
    ASSERT_EQ(again.httpStatus, 200) << again.raw.toStdString();
    // Compares the whole result, so a declaration made anew with a different identifier would
    // fail.
    EXPECT_EQ(again.result(), done.result());
}

}  // namespace
