/*
 * Mounts a shift screen over test doubles and real repositories, so that a test can steer what the
 * screen loads and inspect what it prints. A test prepares shifts, canned reports and printer
 * flags on the fixture's members and then calls mount, which hands these same objects to the
 * screen as provider overrides and signs the operator in afterwards. Because test and screen share
 * the objects, a flag changed after mounting takes effect on the screen's next call. Use settle
 * for work that is already queued, and eventually for anything that needs real time to pass.
 */
#pragma once
// A container for the shift screens on the shared sales till (manual clock, temporary
// files, the sales repository calling a scripted server, a persisted fiscal queue): a
// paired till, a signed-in operator, the shift repository and a recording operator
// repository.
#include <QApplication>
#include <QCoreApplication>
#include <map>
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/application/shift_report_printer.h"
#include "features/shift/application/shift_report_service.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/dialog.h"
#include "app/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "tests/src/features/sales/support/sales_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/screenshot.h"

namespace tolv::shift_screens {

using salestest::FixedPairing;
using salestest::kPairing;
inline const auth::User kArta{"u1", "arta@venue.test", "Arta"};

class RecordingOperators : public OperatorRepository {
public:
    async::Future<void> signOut() override {
        ++signOuts;
        return async::makeReady();
    }
    int signOuts = 0;
};

// Reports as the test sets them; a report left unset keeps its load pending.
class CannedReports : public ShiftReportService {
public:
    // Keeps the repository because the period is not canned: nextPeriod reads it from there.
    explicit CannedReports(std::shared_ptr<ShiftRepository> shifts) : shifts_(std::move(shifts)) {}
    // Derives the period from the Z reports the repository holds, so a report stored during a test
    // moves the next period on without the test setting anything.
    async::Future<ZPeriod> nextPeriod(const QString& bu, const QString& co) override {
        return shifts_->fetchZReports(bu, co, 1).then(zPeriodAfter);
    }
    // A canned report wins over failure, so with both set just the shifts missing from the map
    // fail. Loads left pending all take their future from the one promise, so completing it
    // answers them together.
    async::Future<ShiftReport> forShift(const QString&, const QString&, const PosShift& shift) override {
        // Counted before the lookup, so failed and pending loads are included.
        ++forShiftCalls;
        if (const auto it = reports.find(shift.id); it != reports.end()) return async::makeReady(it->second);
        if (failure) return async::makeFailed<ShiftReport>(failure);
        return pending.future();
    }
    // Unlike forShift this neither fails nor waits: a shift without a canned report gets one built
    // from no sales and no returns. The result keeps the order of the shifts passed in.
    async::Future<ZReport> forShifts(const QString& bu, const QString& co, const std::vector<PosShift>& shifts) override {
        std::vector<ShiftReport> out;
        for (const PosShift& s : shifts) {
            auto it = reports.find(s.id);
            out.push_back(it != reports.end() ? it->second : ShiftReport::build(s, {}, {}));
        }
        return async::makeReady(ZReport(std::move(out)));
    }
    std::map<QString, ShiftReport> reports;
    std::exception_ptr failure;
    async::Promise<ShiftReport> pending;
    int forShiftCalls = 0;

private:
    std::shared_ptr<ShiftRepository> shifts_;
};

class RecordingPrinter : public ShiftReportPrinter {
public:
    // Recorded before the outcome is known. With hold set, the print stays in progress until the
    // test completes held, which allows checks on the screen in the meantime.
    async::Future<bool> printShift(const ShiftReport& r) override {
        shiftPrints.push_back(r);
        return hold ? held.future() : async::makeReady(hasPrinter);
    }
    // Records the attempt even when it then fails, so a failed print followed by a good one leaves
    // two entries in zPrints. A failure takes precedence over hasPrinter.
    async::Future<bool> printZ(const ZReport& r, int number, std::optional<QDateTime> at) override {
        zPrints.push_back({r, number, at});
        if (zFailure) return async::makeFailed<bool>(zFailure);
        return async::makeReady(hasPrinter);
    }
    struct ZPrint {
        ZReport report;
        int number;
        std::optional<QDateTime> at;
    };
    std::vector<ShiftReport> shiftPrints;
    std::vector<ZPrint> zPrints;
    // False is an ordinary result meaning there is no printer; a printer that breaks is simulated
    // with zFailure.
    bool hasPrinter = true;
    bool hold = false;
    async::Promise<bool> held;
    std::exception_ptr zFailure;
};

class ShiftScreenTest : public ::testing::Test, protected salestest::SalesTill, protected salestest::ScreenMount {
protected:
    ShiftScreenTest() {
        // Answers each request with the same success body, so a test needs no script of its own
        // unless the reply matters to it.
        server.setHandler([](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.body = R"({"result":{"ok":true}})";
            return r;
        });
    }
    ~ShiftScreenTest() override {
        // The screen goes first, while the repositories and doubles it uses are still alive:
        // members and base classes are destroyed after this body has run.
        unmount();
        // Work still waiting ends with the screens, as in the till, not in the next test
        // after this fixture's clock and queue are gone.
        async::discardPosted();
    }

    // A provider the test overrides keeps the test's override instead of the default.
    void mount(QWidget* screen, std::vector<state::Override> extra = {}, QSize size = {1024, 720}) {
        std::vector<state::Override> overrides = std::move(extra);
        // Compares by provider target and adds the default just when the test gave no override for
        // that target, so no provider ends up overridden twice.
        auto byDefault = [&overrides](state::Override o) {
            for (const auto& given : overrides)
                if (given.target == o.target) return;
            overrides.push_back(std::move(o));
        };
        byDefault(pairedDeviceProvider.overrideWith([] { return new FixedPairing; }));
        byDefault(authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn.stream(); }));
        byDefault(shiftRepositoryProvider.overrideWithValue(shifts));
        byDefault(salesRepositoryProvider.overrideWithValue(makeSalesRepository()));
        byDefault(operatorRepositoryProvider.overrideWithValue(operators));
        byDefault(preferencesProvider.overrideWithValue(prefs));
        byDefault(shiftReportServiceProvider.overrideWithValue(std::shared_ptr<ShiftReportService>(reports)));
        byDefault(shiftReportPrinterProvider.overrideWithValue(std::shared_ptr<ShiftReportPrinter>(printer)));
        mountPage(screen, std::move(overrides), size);
        settle();
        // The screen is built before anyone is signed in and the operator arrives as a stream
        // event, so the second settle is needed for whatever depends on the user.
        signIn.add(user);
        settle();
    }

    // Handling Qt events can post new work and posted work can queue new events, so the two are
    // drained in turns. It does not wait for time to pass.
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    // Runs the loop (real time, for the store and the server) until done() holds.
    template <class F>
    bool eventually(F done, int rounds = 400) {
        // With the default of 400 rounds at 5 ms this gives up after about two seconds. The
        // condition is checked before each pump and once more at the end, so success in the last
        // round still counts.
        for (int i = 0; i < rounds && !done(); ++i) testsupport::pump(std::chrono::milliseconds(5));
        return done();
    }

    // For looking, not comparing: with TOLV_SHOT_DIR set, pictures of the screen in both
    // themes and both languages. The screen shows English in the classic theme afterwards.
    void shots(state::ConsumerWidget* screen, const QString& name) {
        // Returns before touching theme or language, so ordinary runs are unaffected.
        if (qEnvironmentVariable("TOLV_SHOT_DIR").isEmpty()) return;
        const testsupport::KeepAppLook keep;
        for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
            for (AppLang lang : {AppLang::en, AppLang::sq}) {
                AppColors::apply(theme);
                AppTheme::apply(*qApp, theme);
                AppI18n::setLang(lang);
                // Theme and language are set from outside the widget, so the rebuild is forced for
                // each combination. The name "z-report" gives four pictures, from
                // z-report-classic-en to z-report-smart-sq.
                screen->scheduleRebuild();
                screen->rebuildNow();
                settle();
                testsupport::keepShot(scope_->grab().toImage(),
                                      QStringLiteral("%1-%2-%3").arg(name, theme == AppThemeId::smart ? "smart" : "classic",
                                                                     lang == AppLang::sq ? "sq" : "en"));
            }
        }
        AppColors::apply(AppThemeId::classic);
        AppI18n::setLang(AppLang::en);
        screen->scheduleRebuild();
        screen->rebuildNow();
        settle();
    }

    // Takes the last modal in the host's list. The result is null when there is none, and also
    // when the last one is not a ui::Dialog.
    ui::Dialog* dialog() const {
        const auto modals = host_->modals();
        return modals.isEmpty() ? nullptr : qobject_cast<ui::Dialog*>(modals.last());
    }

    // shiftsRef takes the company first, whereas fetchZReports and nextPeriod take the business
    // unit first; both are strings, so the compiler will not notice a swap.
    store::CollectionReference shiftDocs() const { return shifts->shiftsRef(kPairing.companyId, kPairing.businessUnitId); }

    // Must stay declared before reports, whose initializer uses it; members are initialized in
    // declaration order.
    std::shared_ptr<ShiftRepository> shifts = std::make_shared<ShiftRepository>(db);
    std::shared_ptr<RecordingOperators> operators = std::make_shared<RecordingOperators>();
    std::shared_ptr<CannedReports> reports = std::make_shared<CannedReports>(shifts);
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    async::StreamController<std::optional<auth::User>> signIn;
    // Emitted by mount, so a test that wants another operator, or nobody signed in, has to change
    // it before mounting.
    std::optional<auth::User> user = kArta;
};

}  // namespace tolv::shift_screens
