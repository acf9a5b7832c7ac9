/*
 * Checks how a printer is stored, listed and shown on its test page. The config tests turn maps
 * into PrinterConfig and back without a database. The list tests write documents through the
 * fixture and read them back through printersProvider, whose container is built on first use, so
 * preferences and user have to be set before that. The last test decodes the printed bytes back to
 * text and looks for whole lines in it.
 */
#include <gtest/gtest.h>

#include "features/printing/application/printers_provider.h"
#include "tests/src/features/printing/printing_fixture.h"
#include "tests/support/log_capture.h"

namespace printingtest {
namespace {

// A missing key takes its default, an unknown name falls back or is dropped, and a value of the
// wrong type throws.
TEST(PrinterConfig, ReadsDefaultsAndToleratesUnknownNames) {
    const PrinterConfig bare = PrinterConfig::fromJson({{"id", "p1"}});
    EXPECT_EQ(bare.name, "Printer");
    EXPECT_EQ(bare.connection, PrinterConnection::network);
    EXPECT_EQ(bare.port, 9100);
    EXPECT_EQ(bare.paperWidthMm, 80);
    EXPECT_EQ(bare.roles, QSet<PrinterRole>{PrinterRole::receipt});
    EXPECT_EQ(bare.charset, PrinterCharset::cp1252);
    EXPECT_EQ(bare.codeTable, 16);
    EXPECT_TRUE(bare.categoryCodes.isEmpty());

    // The port loses its fraction, so 9100.7 gives 9100 and not 9101. The unknown role "kitchen"
    // is dropped while "receipt" stays, and the number 10 becomes the text "10".
    const PrinterConfig odd = PrinterConfig::fromJson({{"id", "p2"},
                                                      {"connection", "usb"},
                                                      {"charset", "cp437"},
                                                      {"port", 9100.7},
                                                      {"roles", store::List{"receipt", "kitchen"}},
                                                      {"categoryCodes", store::List{"BAR", 10}}});
    EXPECT_EQ(odd.connection, PrinterConnection::network);
    EXPECT_EQ(odd.charset, PrinterCharset::cp1252);
    EXPECT_EQ(odd.port, 9100);
    EXPECT_EQ(odd.roles, QSet<PrinterRole>{PrinterRole::receipt});
    EXPECT_EQ(odd.categoryCodes, (QStringList{"BAR", "10"}));
    // An empty list of roles differs from a missing one: missing means receipt, empty means the
    // printer has no role.
    EXPECT_TRUE(PrinterConfig::fromJson({{"id", "p3"}, {"roles", store::List{}}}).roles.isEmpty());

    // A name that is a number or a port that is text throws. The printer list relies on this to
    // skip a malformed document.
    for (const store::Map& bad : {store::Map{{"id", "x"}, {"name", 5}}, store::Map{{"id", "x"}, {"port", "9100"}}}) {
        EXPECT_THROW(PrinterConfig::fromJson(bad), std::exception);
    }
}

// Fields that differ from their defaults are used on purpose, so a key lost on the way out or in
// would break the comparison.
TEST(PrinterConfig, WritesElevenKeysInOrderAndRoundTrips) {
    PrinterConfig p = networkPrinter("k1", "Kitchen", {"FOOD"}, true);
    p.connection = PrinterConnection::windows;
    p.windowsName = "EPSON TM";
    p.charset = PrinterCharset::cp858;
    const store::Map m = p.toJson();
    EXPECT_EQ(m.keys(), (std::vector<QString>{"id", "name", "connection", "host", "port", "windowsName",
                                              "paperWidthMm", "roles", "charset", "codeTable", "categoryCodes"}));
    EXPECT_EQ(m.value("connection").toString(), "windows");
    EXPECT_EQ(PrinterConfig::fromJson(m), p);
    EXPECT_EQ(p.address(), "EPSON TM");
    EXPECT_EQ(networkPrinter("n", "N").address(), "127.0.0.1:9100");
}

TEST(PrinterConfig, NewIdsAreMicrosecondsAndNeverRepeat) {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 first = newPrinterId(now).toLongLong();
    const qint64 second = newPrinterId(now).toLongLong();
    // The id may lie above the clock, because a repeated request in the same millisecond is moved
    // up. Hence a lower bound here, and a strict order between the two ids.
    EXPECT_GE(first, now.toMSecsSinceEpoch() * 1000);
    EXPECT_GT(second, first) << "two printers saved within one millisecond";
}

using PrinterListTest = PrintingTest;

// By raw character order "Kitchen" would come before "bar", since capitals sort first. Comparing
// in lower case gives bar, kitchen, kitchen 2.
TEST_F(PrinterListTest, ListsByLowerCaseNameAndSkipsAMalformedDocument) {
    putPrinter(networkPrinter("a", "Kitchen"));
    putPrinter(networkPrinter("b", "bar"));
    putPrinter(networkPrinter("c", "kitchen 2"));
    // Written as a raw map, since putPrinter() takes a PrinterConfig, whose port is always a
    // number.
    testsupport::await(collection("printers").doc("bad").set({{"name", "Broken"}, {"port", "not a number"}}));
    // Capturing starts before printers(), because reading the list is what logs the skipped
    // document.
    testsupport::LogCapture log;
    const std::vector<PrinterConfig> list = printers();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "bar");
    EXPECT_EQ(list[1].name, "Kitchen");
    EXPECT_EQ(list[2].name, "kitchen 2");
    EXPECT_EQ(log.startingWith("Printer document bad skipped").size(), 1);
}

TEST_F(PrinterListTest, FollowsLiveChanges) {
    putPrinter(networkPrinter("a", "Kitchen"));
    ASSERT_EQ(printers().size(), 1u);
    // This write goes to the database and not through the notifier, so the second printer can
    // reach the list only through its live subscription.
    putPrinter(networkPrinter("b", "Bar"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto* list = container().read(printersProvider).value();
        return list && list->size() == 2u;
    }));
}

TEST_F(PrinterListTest, MovesTheFormerLocalListOnce) {
    const QString former = R"([{"id":"p1","name":"Old receipt","host":"10.0.0.5"},{"id":"p2","name":"Old bar"}])";
    // The former list has to be in the preferences before printers() builds the provider, which
    // then moves it. The second entry has no host and is moved all the same.
    testsupport::await(prefs->set(kFormerPrintersKey, former));
    const std::vector<PrinterConfig> first = printers();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(QSet<QString>({first[0].name, first[1].name}), QSet<QString>({"Old receipt", "Old bar"}));
    // The former list goes once every printer of it is written.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !testsupport::await(prefs->get(kFormerPrintersKey)).has_value(); }));
    const auto doc = testsupport::await(collection("printers").doc("p1").get());
    ASSERT_TRUE(doc.exists());
    EXPECT_EQ(doc.data().value("host").toString(), "10.0.0.5");
    // Moved printers carry the same stamp as ordinary writes: a timestamp and the id of the
    // signed-in user.
    EXPECT_TRUE(doc.data().value("updatedAt").isTimestamp());
    EXPECT_EQ(doc.data().value("updatedBy").toString(), "u1");
    EXPECT_TRUE(testsupport::await(collection("printers").doc("p2").get()).exists());
}

TEST_F(PrinterListTest, WithoutUserOrPairingTheListIsEmptyAndWritesFail) {
    putPrinter(networkPrinter("a", "Kitchen"));
    // The user has to go before the first container() call, which copies it. The pairing stays
    // set, and the missing user alone is enough to hide the stored printer and refuse writes.
    user.reset();
    EXPECT_TRUE(printers().empty());
    auto write = container().notifier(printersProvider).upsert(networkPrinter("b", "Bar"));
    // Waits for the write to finish without raising its error, so the checks below can take the
    // error from the future themselves.
    ASSERT_TRUE(testsupport::waitFor(write));
    EXPECT_THROW(write.value(), PrinterStateError);
    try {
        write.value();
    } catch (const PrinterStateError& e) {
        EXPECT_EQ(e.message(), "This device is not paired to a business unit.");
    }
}

TEST_F(PrinterListTest, UpsertWritesTheStoredForm) {
    // Lets the provider finish its first load before the write.
    printers();
    testsupport::await(container().notifier(printersProvider).upsert(networkPrinter("z", "Terrace", {"DRINK"})));
    const auto doc = testsupport::await(collection("printers").doc("z").get());
    EXPECT_EQ(doc.data().value("name").toString(), "Terrace");
    // The id is the document's own name, so it is not stored a second time inside it, unlike in
    // toJson().
    EXPECT_FALSE(doc.data().contains("id"));
    EXPECT_EQ(doc.data().value("updatedBy").toString(), "u1");
    testsupport::await(container().notifier(printersProvider).remove("z"));
    EXPECT_FALSE(testsupport::await(collection("printers").doc("z").get()).exists());
}

// On 58 mm paper a row is 32 characters wide: "Receipt" and "no" take 9, leaving 23 blanks between
// them. The answer is "no" because networkPrinter() gives no receipt role unless asked.
TEST(TestPage, ShowsThePrinterOnItsPaperWidth) {
    PrinterConfig p = networkPrinter("t", "Bar", {"A", "B"});
    p.paperWidthMm = 58;
    const QString text = decoded(buildTestPage(p, QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))).build());
    EXPECT_TRUE(text.contains("C B 2x2 | TOLV POS\n"));
    EXPECT_TRUE(text.contains("L - 1x1 | Receipt                       no\n"));
    EXPECT_TRUE(text.contains("L - 1x1 | Order categories               2\n"));
    // These letters and the euro sign must survive encoding into the printer's code page and
    // decoding from it, so both sides have to use the same one.
    EXPECT_TRUE(text.contains("Shkronja shqip: ë Ë ç Ç €"));
    EXPECT_TRUE(text.contains("C - 1x1 | 2026-05-01 09:05:07\n"));
    EXPECT_TRUE(text.contains("======== cut ========"));
}

}  // namespace
}  // namespace printingtest
