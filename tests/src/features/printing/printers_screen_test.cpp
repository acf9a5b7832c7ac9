/*
 * Checks the printer form's plain functions with fixed values first, then drives the real printers
 * screen with button clicks over the fixture's database and fake transport. In the widget tests,
 * mount() shows the screen, dialog() finds the open editor and bar() reads the latest message.
 * Overrides have to be pushed before mount(), because the container copies them when it is first
 * built. Work that finishes within a few loop turns is covered by settle(); results that need real
 * time, such as a database write, are awaited with eventually().
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/i18n/app_lang.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/printing/presentation/printer_form.h"
#include "features/printing/presentation/printers_screen.h"
#include "platform/async/event_loop.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/printing/printing_fixture.h"

using namespace printingtest;

namespace {

// A fixed time keeps the expected ids the same on each run. It is local time, so tests compare
// against its own epoch value and hold in any time zone.
const QDateTime kNow(QDate(2026, 5, 4), QTime(9, 5, 0));

// Unreadable input falls back to a default instead of failing: blanks become the name "Printer",
// port "abc" becomes 9100 and code table "x1" becomes 16.
TEST(PrinterForm, BlankOrMalformedFieldsTakeTheirDefaults) {
    PrinterForm f;
    f.name = "   ";
    f.port = "abc";
    f.codeTable = "x1";
    f.categories = {"DRINKS"};
    const PrinterConfig p = printerFromForm(f, std::nullopt, kNow);
    EXPECT_EQ(p.name, "Printer");
    EXPECT_EQ(p.port, 9100);
    EXPECT_EQ(p.codeTable, 16);
    // Dividing by 1000 drops the last three digits, so an id raised by a few microseconds to stay
    // unique still matches kNow.
    EXPECT_EQ(p.id.toLongLong() / 1000, kNow.toMSecsSinceEpoch()) << "microseconds since the epoch";
    EXPECT_EQ(p.categoryCodes, QStringList{"DRINKS"});
    EXPECT_NE(printerFromForm(f, std::nullopt, kNow.addMSecs(1)).id, p.id);
    // An id passed in is kept, so saving an edit writes to the same printer instead of adding a
    // second one.
    EXPECT_EQ(printerFromForm(f, QString("p7"), kNow).id, "p7");

    // A width of 76 has to pass through the form unchanged. Otherwise renaming such a printer
    // would also change its paper width.
    PrinterConfig odd = networkPrinter("p1", "Bar");
    odd.paperWidthMm = 76;
    EXPECT_EQ(printerFromForm(PrinterForm::of(odd), QString("p1"), kNow).paperWidthMm, 76);
}

// This check has to come before printerFromForm(), which turns an unreadable port into 9100 and
// would hide the mistake.
TEST(PrinterForm, NetworkAddressIsCheckedBeforeSaving) {
    struct Case {
        QString host;
        QString port;
        bool ok;
    };
    const Case cases[] = {
        {"192.168.1.50", "9100", true}, {"printer-bar.local", "1", true}, {"fe80::1", "65535", true},
        {"kitchen", " 9100 ", true},    {"", "9100", false},              {"192.168.1.300", "9100", false},
        {"bar printer", "9100", false}, {"-bad.local", "9100", false},     {"10.0.0.5", "0", false},
        {"10.0.0.5", "65536", false},   {"10.0.0.5", "91a", false},       {"10.0.0.5", "", false},
        {"a;rm -rf", "9100", false},
    };
    for (const auto& c : cases) {
        PrinterForm f;
        f.connection = PrinterConnection::network;
        f.host = c.host;
        f.port = c.port;
        EXPECT_EQ(printerAddressProblem(f).isEmpty(), c.ok) << c.host.toStdString() << ":" << c.port.toStdString();
        // The same host and port are checked again as a Windows printer, where they play no part,
        // so even the bad ones raise no problem.
        f.connection = PrinterConnection::windows;
        EXPECT_TRUE(printerAddressProblem(f).isEmpty());
    }
}

// A name that looks like a receipt printer wins wherever it stands in the list: "My RONGTA 80" is
// third and still chosen. Without such a name the single PDF printer is taken, and an empty list
// gives an empty string.
TEST(PrinterForm, PreselectsTheThermalPrinter) {
    EXPECT_EQ(preselectedWindowsPrinter({"Microsoft Print to PDF", "RP80 Printer"}), "RP80 Printer");
    EXPECT_EQ(preselectedWindowsPrinter({"PDF", "Office", "My RONGTA 80"}), "My RONGTA 80");
    EXPECT_EQ(preselectedWindowsPrinter({"Microsoft Print to PDF"}), "Microsoft Print to PDF");
    EXPECT_EQ(preselectedWindowsPrinter({}), "");
}

TEST(PrinterForm, TileAndJobTexts) {
    PrinterConfig p = networkPrinter("p1", "Bar", {"A", "B"}, true);
    EXPECT_EQ(printerSubtitle(p), "127.0.0.1:9100 · 80 mm · receipt · 2 categories");
    // Switching the connection replaces host and port with the Windows name. Empty roles and
    // categories drop out of the subtitle together with their separators.
    p.connection = PrinterConnection::windows;
    p.windowsName = "RP80";
    p.roles.clear();
    p.categoryCodes.clear();
    p.paperWidthMm = 58;
    EXPECT_EQ(printerSubtitle(p), "RP80 · 58 mm");

    EXPECT_EQ(printJobTime(QDateTime(QDate(2026, 3, 7), QTime(8, 4))), "07.03 08:04");
    PrintJob job;
    job.createdAt = QDateTime(QDate(2026, 3, 7), QTime(8, 4));
    job.status = PrintJobStatus::printing;
    // No till has claimed the job yet, so a question mark stands in for its name.
    EXPECT_EQ(pendingJobStatus(job), "Printing on ?");
    job.claimedBy = "till-2·ab12";
    EXPECT_EQ(pendingJobStatus(job), "Printing on till-2·ab12");
    job.status = PrintJobStatus::done;
    job.printedBy = "till-1·0001";
    job.printedByUser = "Ana";
    job.printedAt = QDateTime(QDate(2026, 3, 7), QTime(8, 6));
    EXPECT_EQ(recentJobSubtitle(job), "Printed by till-1·0001 · Ana · 07.03 08:06");
    // With printedAt cleared, the text falls back to the creation time, 08:04, where the finished
    // job above showed its print time, 08:06. The missing user is left out, while the missing till
    // shows as a question mark.
    job.status = PrintJobStatus::discarded;
    job.printedBy.reset();
    job.printedByUser.reset();
    job.printedAt.reset();
    EXPECT_EQ(recentJobSubtitle(job), "Removed without printing by ? · 07.03 08:04");
}

class PrintersScreenTest : public PrintingTest {
protected:
    // The tests compare English texts, so the language is forced here and the former one is put
    // back afterwards. It is a process-wide setting and would otherwise leak into later tests.
    PrintersScreenTest() {
        saved_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
    }
    // The widgets go first, so no mounted screen is alive when the language changes back. The
    // container belongs to the base class and outlives the scope that points to it.
    ~PrintersScreenTest() override {
        scope_.reset();
        AppI18n::setLang(saved_);
    }
    // Builds the container if nothing has yet, which freezes pairing, user and overrides. It
    // returns once the printer list has a value, so tests may read tiles() straight away.
    void mount() {
        scope_ = std::make_unique<state::ProviderScope>(&container());
        scope_->resize(1000, 760);
        host_ = ui::OverlayHost::install(scope_.get());
        screen_ = new PrintersScreen;
        scope_->setChild(screen_);
        scope_->show();
        ASSERT_TRUE(eventually([&] { return container().read(printersProvider).value() != nullptr; }));
        settle();
    }
    // One round is not enough, since a posted callback can post another or queue a Qt event that
    // does. Eight rounds cover such short chains but do not wait for time to pass.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    // A closed dialog may still be listed as a finished layer, so those are skipped and null means
    // no dialog is open. Because it settles first, it can serve as the condition inside
    // eventually().
    PrinterDialog* dialog() {
        settle();
        for (ui::ModalLayer* m : host_->modals())
            if (!m->isFinished())
                if (auto* d = m->findChild<PrinterDialog*>()) return d;
        return nullptr;
    }
    QString bar() const { return host_->currentBar() ? host_->currentBar()->text() : QString(); }

    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;
    PrintersScreen* screen_ = nullptr;
    AppLang saved_;
};

TEST_F(PrintersScreenTest, AddsANetworkPrinterOnlyWithAValidAddress) {
    transport->windowsPrinters = {"Microsoft Print to PDF", "RP80"};
    mount();
    EXPECT_NE(screen_->findChild<QWidget*>("noPrinters"), nullptr);
    screen_->addButton()->click();
    PrinterDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->deleteButton(), nullptr);
    // The new form already holds the receipt printer's name, by the same preference as
    // preselectedWindowsPrinter(), although the PDF printer is listed first.
    EXPECT_EQ(d->form().windowsName, "RP80");
    d->form().connection = PrinterConnection::network;
    // The blank makes this host invalid, so the save has to stop at the address check: a message
    // appears, the dialog stays and nothing is stored.
    d->hostField()->setText("bar printer");
    d->saveButton()->click();
    settle();
    EXPECT_TRUE(bar().contains("IP address")) << bar().toStdString();
    EXPECT_NE(dialog(), nullptr);
    EXPECT_TRUE(printers().empty());

    d->hostField()->setText("192.168.1.60");
    // The host is valid now, so the refusal can come from the port alone. 70000 is above the limit
    // that the message names.
    d->portField()->setText("70000");
    d->saveButton()->click();
    settle();
    EXPECT_TRUE(bar().contains("65535"));
    EXPECT_NE(dialog(), nullptr);

    d->portField()->setText("9101");
    d->nameField()->setText("Bar");
    d->saveButton()->click();
    ASSERT_TRUE(eventually([&] { return dialog() == nullptr; }));
    ASSERT_TRUE(eventually([&] { return screen_->tiles().size() == 1; }));
    const PrinterConfig saved = screen_->tiles()[0]->printer();
    EXPECT_EQ(saved.name, "Bar");
    EXPECT_EQ(saved.host, "192.168.1.60");
    EXPECT_EQ(saved.port, 9101);
    EXPECT_EQ(saved.windowsName, "RP80");  // hidden fields are saved too
}

TEST_F(PrintersScreenTest, ARefusedSaveOrDeleteKeepsTheDialogOpenWithTheReason) {
    putPrinter(networkPrinter("p1", "Kitchen"));
    // The rules are set after putPrinter(), whose own write they would refuse. Returning nullopt
    // lets reads through, so the list still loads, while any other operation fails with the given
    // text.
    db.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        using Op = store::RuleRequest::Operation;
        if (r.operation == Op::Get || r.operation == Op::List) return std::nullopt;
        return QString("Missing or insufficient permissions.");
    });
    mount();
    ASSERT_EQ(screen_->tiles().size(), 1);
    screen_->edit(screen_->tiles()[0]->printer());
    PrinterDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->nameField()->setText("Kitchen 2");
    d->saveButton()->click();
    ASSERT_TRUE(eventually([&] { return bar().startsWith("Could not save the printer"); })) << bar().toStdString();
    // It has to be the same dialog object, not a reopened one. The typed name is still there and
    // the save button works again, so the user can retry.
    EXPECT_EQ(dialog(), d);
    EXPECT_TRUE(d->saveButton()->isEnabled());
    EXPECT_EQ(d->nameField()->text(), "Kitchen 2");

    d->deleteButton()->click();
    ASSERT_TRUE(eventually([&] { return bar().startsWith("Could not delete the printer"); }));
    EXPECT_EQ(dialog(), d);
    // The refused change must not linger in the list: the printer is still there under its old
    // name.
    EXPECT_EQ(printers().size(), 1u);
    EXPECT_EQ(printers()[0].name, "Kitchen");
}

// Offline a write waits for a server that is not there: the dialog closes as soon as
// this till holds the change and says the other tills get it later, and the screen
// shows the offline strip.
TEST_F(PrintersScreenTest, OfflineTheDialogClosesAtOnceAndSaysTheOtherTillsGetItLater) {
    // Two separate switches are used. This flag drives the offline strip and lets the dialog close
    // early, while setNetworkEnabled() below cuts the database off from its server.
    extraOverrides.push_back(isOnlineProvider.overrideWith([](state::Ref&) { return singleValue(false); }));
    db.setNetworkEnabled(false);
    mount();
    ASSERT_TRUE(eventually([&] { return screen_->offlineBanner()->isStripShown(); }));
    EXPECT_EQ(screen_->offlineBanner()->text(), "Offline — working from this device, will sync automatically");

    screen_->addButton()->click();
    PrinterDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->form().connection = PrinterConnection::network;
    d->hostField()->setText("192.168.1.61");
    d->nameField()->setText("Bar");
    d->saveButton()->click();
    // Well before the controller's 5 s wait for the server.
    ASSERT_TRUE(eventually([&] { return dialog() == nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(bar(), "Offline: the printer is saved on this till. The other tills get it when the connection is back.");
    // The tile comes from the local copy, as the server has not confirmed the write.
    ASSERT_TRUE(eventually([&] { return screen_->tiles().size() == 1; }));

    screen_->edit(screen_->tiles()[0]->printer());
    d = dialog();
    ASSERT_NE(d, nullptr);
    d->deleteButton()->click();
    ASSERT_TRUE(eventually([&] { return dialog() == nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(bar(), "Offline: the printer is deleted on this till. The other tills drop it when the connection is back.");
    ASSERT_TRUE(eventually([&] { return screen_->tiles().empty(); }));
    db.setNetworkEnabled(true);
}

// Online by the flag but without an answer: the dialog waits, as before, and says why.
TEST_F(PrintersScreenTest, ASlowServerIsNamedWhileTheDialogWaits) {
    // The flag is pinned to online, so the cut below goes unnoticed by the screen and the dialog
    // takes its waiting path.
    extraOverrides.push_back(isOnlineProvider.overrideWith([](state::Ref&) { return singleValue(true); }));
    putPrinter(networkPrinter("p1", "Kitchen"));
    mount();
    EXPECT_FALSE(screen_->offlineBanner()->isStripShown());
    // The network is cut after the seed write, because putPrinter() waits for that write to
    // complete.
    db.setNetworkEnabled(false);
    screen_->edit(screen_->tiles()[0]->printer());
    PrinterDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->waitNotice()->isHidden());
    d->nameField()->setText("Kitchen 2");
    d->saveButton()->click();
    ASSERT_TRUE(eventually([&] { return d->waitNotice()->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_EQ(d->waitNotice()->text(), "No answer from the server yet. The change is kept on this till meanwhile.");
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_EQ(dialog(), d);
    // The limit has to exceed the controller's 5 s wait. The default limit of eventually() is also
    // 5 s and could run out just before the dialog closes.
    ASSERT_TRUE(eventually([&] { return dialog() == nullptr; }, std::chrono::seconds(8)));
    db.setNetworkEnabled(true);
}

TEST_F(PrintersScreenTest, TestPrintSendsOnePageAtATime) {
    putPrinter(networkPrinter("p1", "Kitchen"));
    // Indexing the map creates an unfinished promise for p1, so the send stays pending until
    // setValue() below.
    transport->held["p1"];
    mount();
    auto* tile = screen_->tiles().value(0);
    ASSERT_NE(tile, nullptr);
    tile->testButton()->click();
    // The second click arrives while the first page is pending. It must be dropped, not queued, so
    // one send is recorded.
    tile->testButton()->click();
    settle();
    EXPECT_EQ(transport->sent.size(), 1u);
    EXPECT_FALSE(tile->testButton()->isEnabled());
    transport->held["p1"].setValue();
    ASSERT_TRUE(eventually([&] { return tile->testButton()->isEnabled(); }));
    EXPECT_EQ(bar(), "Test page sent.");
}

}  // namespace
