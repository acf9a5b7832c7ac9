/*
 * Loads the shifts waiting for a Z report, shows their figures, and on confirmation saves them as
 * a numbered report and prints it. load fills data_ and loadError_, and render draws the page from
 * these and busy_. rebuild starts the first load; the refresh button and a finished report start
 * later ones. makeZReport and reprint hold busy_ while they work, which disables the buttons and
 * makes reload return at once. The coroutines wait through whileAlive bound to this page, because
 * they go on to use its members.
 */
#include "features/shift/presentation/z_report_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "core/errors/failure_text.h"
#include "features/shift/application/settled_value.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/application/shift_report_printer.h"
#include "features/shift/application/shift_report_service.h"
#include "features/shift/domain/money.h"
#include "features/shift/presentation/kv_row.h"
#include "features/shift/presentation/report_texts.h"
#include "platform/async/event_loop.h"
#include "platform/async/scheduler.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/card.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

// Widths in pixels at which the body is laid out differently. A page 700 wide stacks its panes but
// puts three tiles in a row; from 900 the panes stand side by side.
constexpr int kTwoColumns = 900;
constexpr int kThreeTiles = 640;

// These fix the grouping of thousands for the figures formatted here; varianceText formats its own
// amount.
QString m(double amount) { return moneyText(amount, Grouping::thousands); }
QString signedM(double amount) { return signedMoneyText(amount, Grouping::thousands); }


QString css(const QColor& c) { return AppColors::css(c); }

QLabel* text(const QString& s, const QString& style = {}) {
    auto* l = ui::label(s, style);
    l->setWordWrap(true);
    return l;
}

QLabel* coloured(const QString& s, const QColor& c, int px = 14, int weight = 500) {
    auto* l = new QLabel(s);
    l->setWordWrap(true);
    // The trailing semicolon matters: the banner for open shifts appends further rules to this
    // style sheet.
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                         .arg(css(c))
                         .arg(px)
                         .arg(weight));
    return l;
}

QLabel* pill(const QString& s, const QColor& c) {
    auto* l = new QLabel(s);
    // The background is the text's own colour with an alpha of 38 out of 255, about 15 percent.
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: 600;")
                         .arg(css(c), css(QColor(c.red(), c.green(), c.blue(), 38))));
    return l;
}

ui::Card* box(const QString& title) {
    auto* c = new ui::Card(16);
    c->column()->setSpacing(6);
    c->addWidget(ui::label(title, QStringLiteral("titleMedium")));
    return c;
}

QWidget* tile(const QString& label, const QString& value, const QColor& valueColour, bool highlighted) {
    auto* t = new QFrame;
    t->setObjectName(QStringLiteral("kpiTile"));
    // The rule names the tile's object. QLabel is itself a QFrame, so a plain QFrame rule would
    // also draw the border around both labels inside.
    t->setStyleSheet(QStringLiteral("QFrame#kpiTile { background: %1; border: %2px solid %3; border-radius: 12px; }")
                         .arg(css(AppColors::surface()), highlighted ? QStringLiteral("2") : QStringLiteral("1"),
                              css(highlighted ? AppColors::accent() : AppColors::cardBorder())));
    auto* column = new QVBoxLayout(t);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(coloured(label, AppColors::textSecondary(), 13));
    column->addWidget(coloured(value, valueColour, 22, 800));
    return t;
}

}  // namespace

QString zDateTime(const std::optional<QDateTime>& t) {
    // Times are converted to the local zone for display; a missing one becomes a dash.
    return t ? t->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-");
}

// "anna" gives "A"; an empty name gives "?", so the round badge is never blank.
QString waiterInitial(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

double methodShare(double amount, double net) {
    // Returns can bring the net to zero or below, where a share has no meaning and the division
    // could fail.
    if (net <= 0) return 0;
    // One method can exceed the net when returns reduce it: 120 of a net 100 is held at 1, and a
    // negative amount at 0, which keeps the percentage and the bar in range.
    return std::clamp(amount / net, 0.0, 1.0);
}

// Spinner, failure text and scroll area share the middle of the page, and render decides which of
// them is visible. Texts are left to render as well.
ZReportScreen::ZReportScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("zReportScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new ui::AppBar({}, this);
    refresh_ = new ui::IconButton(QStringLiteral("refresh"), {}, appBar_);
    refresh_->setObjectName(QStringLiteral("zRefresh"));
    appBar_->addAction(refresh_);
    outer->addWidget(appBar_);

    spinner_ = new ui::CircularProgress();
    outer->addWidget(spinner_, 1, Qt::AlignCenter);
    failure_ = new QLabel(this);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    outer->addWidget(failure_, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The body is resized to the width of the view and its longer texts wrap, so it scrolls
    // vertically only.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);  // the page's background shows through
    outer->addWidget(scroll_, 1);

    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("zBottomBar"));
    auto* bar = new QHBoxLayout(bottom_);
    bar->setContentsMargins(16, 10, 16, 12);
    bar->setSpacing(12);
    auto* totals = new QVBoxLayout;
    bottomLabel_ = new QLabel(bottom_);
    bottomNet_ = new QLabel(bottom_);
    totals->addWidget(bottomLabel_);
    totals->addWidget(bottomNet_);
    bar->addLayout(totals, 1);
    make_ = ui::button({}, QStringLiteral("filled"), {}, bottom_);
    make_->setObjectName(QStringLiteral("makeZReport"));
    make_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    make_->setMinimumWidth(200);
    make_->setIcon(ui::icon(QStringLiteral("print"), 20, AppColors::onAccent()));
    // The progress ring sits at the left edge of the button, where the print icon is otherwise
    // drawn; render swaps the two and leaves the text in place.
    auto* inside = new QHBoxLayout(make_);
    inside->setContentsMargins(12, 0, 0, 0);
    makeProgress_ = new ui::CircularProgress(18, 2, make_);
    inside->addWidget(makeProgress_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(make_, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addWidget(bottom_);

    connect(refresh_, &QAbstractButton::clicked, this, [this] { reload().ignore(); });
    connect(make_, &QPushButton::clicked, this, [this] { makeZReport().ignore(); });
}

void ZReportScreen::rebuild() {
    watch(pairedDeviceProvider);
    watch(authStateChangesProvider);
    // rebuild runs again when a watched provider changes; the flag keeps such a run from starting
    // another first load.
    if (!started_) {
        started_ = true;
        // Posted rather than called directly, so that loading starts after this rebuild has
        // finished.
        async::post(async::whileAlive(this, [this] { load().ignore(); }));
    }
    render();
}

async::Future<void> ZReportScreen::reload() {
    // While a report is being made or printed a refresh does nothing. makeZReport therefore calls
    // load itself, since busy_ is still set at that point.
    if (busy_) return async::makeReady();
    return load();
}

async::Future<void> ZReportScreen::load() {
    state::ProviderContainer* c = &requireContainer();
    // Loads can overlap, so each takes a number. If a refresh starts load 2 while load 1 is still
    // waiting, load 1 later finds 2 in loadRequest_ and leaves the page alone.
    const int request = ++loadRequest_;
    std::optional<ZData> loaded;
    std::exception_ptr failure;
    try {
        const auto pairing = settledValue(c->read(pairedDeviceProvider));
        // Thrown inside the try block, so an unpaired device is shown in the same way as a failed
        // read.
        if (!pairing) throw std::runtime_error("This device is not paired");
        auto service = c->read(shiftReportServiceProvider);
        auto shifts = c->read(shiftRepositoryProvider);
        // The reads run one after another because they build on each other: the period tells where
        // to search for shifts, and the closed shifts found are what the report is made of.
        const async::Future<ZPeriod> periodRead = service->nextPeriod(pairing->businessUnitId, pairing->companyId);
        const ZPeriod period = co_await async::whileAlive(this, periodRead);
        const async::Future<ShiftsForZ> shiftsRead = shifts->fetchShiftsForZ(
            pairing->businessUnitId, pairing->companyId, period.searchFrom, period.lastReportShiftIds);
        const ShiftsForZ found = co_await async::whileAlive(this, shiftsRead);
        const async::Future<ZReport> reportRead = service->forShifts(pairing->businessUnitId, pairing->companyId, found.closed);
        ZReport report = co_await async::whileAlive(this, reportRead);
        const async::Future<std::vector<ZReportRecord>> historyRead =
            shifts->fetchZReports(pairing->businessUnitId, pairing->companyId);
        std::vector<ZReportRecord> history = co_await async::whileAlive(this, historyRead);
        // The search start and the last report's shift ids are kept with the data so that
        // makeZReport can repeat the same search before it asks. Nothing reaches data_ until all
        // the reads have succeeded.
        loaded = ZData{period.start, std::move(report), found.open, std::move(history), period.searchFrom,
                       period.lastReportShiftIds};
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before any member is written, so an outdated result or failure cannot replace a newer
    // one.
    if (request != loadRequest_) co_return;
    loading_ = false;
    if (failure) {
        // data_ is left as it was, so a report loaded earlier stays on the page when a refresh
        // fails.
        loadError_ = failureText(failure);
    } else {
        loadError_.reset();
        data_ = std::move(loaded);
    }
    render();
}

void ZReportScreen::snack(const QString& text) {
    ui::BarOptions bar;
    bar.text = text;
    // Without an overlay host the message is dropped.
    if (ui::OverlayHost* host = ui::OverlayHost::of(this)) ui::showTransientBar(host, bar);
}

void ZReportScreen::setBusy(bool busy) {
    busy_ = busy;
    // The buttons take their enabled state from busy_ in render, so the flag is changed through
    // this method.
    render();
}

// Keeps a printing failure apart from the work before it: true means sent, false means no printer
// is set up, and an empty result means it failed and the operator has been told. Since report is a
// reference used by a coroutine, the caller must keep it alive until the future completes; both
// callers hold it in their own frame and wait.
async::Future<std::optional<bool>> ZReportScreen::printSafely(const ZReport& report, int number,
                                                               std::optional<QDateTime> at) {
    state::ProviderContainer* c = &requireContainer();
    try {
        const async::Future<bool> printed = c->read(shiftReportPrinterProvider)->printZ(report, number, at);
        const bool sent = co_await async::whileAlive(this, printed);
        co_return sent;
    } catch (...) {
        snack(tolv::tr("Printing failed: {0}", failureText(std::current_exception())));
    }
    co_return std::nullopt;
}

async::Future<void> ZReportScreen::makeZReport() {
    // A day without closed shifts makes no report. render disables the button under the same
    // conditions, and this check also covers direct calls.
    if (busy_ || !data_ || data_->report.reports().empty()) co_return;
    state::ProviderContainer* c = &requireContainer();
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    if (!host) co_return;
    // A copy, because a refresh can replace data_ during the waits below. The question, the
    // comparison and the saved report then all speak of the same shifts.
    const ZData shown = *data_;
    const auto pairing = settledValue(c->read(pairedDeviceProvider));

    // What changed since the load, so the question tells where each shift will go.
    int closedSince = 0;
    // Starts from the loaded count and is replaced only if the new search succeeds.
    int stillOpen = int(shown.openShifts.size());
    if (pairing) {
        try {
            const async::Future<ShiftsForZ> fresh = c->read(shiftRepositoryProvider)
                                                        ->fetchShiftsForZ(pairing->businessUnitId, pairing->companyId,
                                                                          shown.searchFrom, shown.lastReportShiftIds);
            const ShiftsForZ now = co_await async::whileAlive(this, fresh);
            // Closed shifts that the shown report lacks are counted. With A and B shown and A, B
            // and C closed now, closedSince becomes 1; C is mentioned in the question but not
            // added to the report.
            const std::vector<QString> ids = shown.report.shiftIds();
            for (const PosShift& s : now.closed)
                if (std::find(ids.begin(), ids.end(), s.id) == ids.end()) ++closedSince;
            stillOpen = int(now.open.size());
        } catch (...) {
            // The question then speaks of what was loaded; the transaction still takes only free shifts.
        }
    }
    QString question = tolv::tr("This closes the day for {0} shift(s). It can't be undone.", int(shown.report.reports().size()));
    if (stillOpen > 0)
        question += QStringLiteral("\n\n") + tolv::tr("{0} shift(s) are still open and will go into the next Z report.", stillOpen);
    if (closedSince > 0)
        question += QStringLiteral("\n\n") +
                    tolv::tr("{0} shift(s) closed after this report was loaded and will go into the next Z report.", closedSince);
    ui::DialogOptions options;
    options.title = tolv::tr("Make Z report");
    options.text = question;
    // The second field is the answer's value. Cancel yields false, and an empty answer is treated
    // in the same way below.
    options.actions = {{tolv::tr("Cancel"), false}, {tolv::tr("Make and print"), true, QStringLiteral("filled")}};
    const async::Future<ui::ModalResult> asked = ui::showDialog(host, options);
    const ui::ModalResult answer = co_await async::whileAlive(this, asked);
    // busy_ is checked a second time because it was not set while the question was open, so a
    // reprint or another question may have been answered in between.
    if (busy_ || !answer || !answer->toBool()) co_return;
    setBusy(true);

    std::exception_ptr failure;
    try {
        const auto user = settledValue(c->read(authStateChangesProvider));
        // A missing pairing was let through earlier, where it merely skipped the new search; here
        // it ends the attempt with a message.
        if (!pairing) throw std::runtime_error("This device is not paired");
        if (!user) throw std::runtime_error("Nobody is signed in");
        const async::Future<CreatedZReport> making = c->read(shiftRepositoryProvider)
                                                         ->createZReport(pairing->businessUnitId, pairing->companyId,
                                                                         user->displayName, user->uid, shown.periodStart,
                                                                         shown.report);
        const CreatedZReport created = co_await async::whileAlive(this, making);
        // Prints the report that came back from saving, not the one shown, since shifts already
        // reported elsewhere may have been left out of it.
        const async::Future<std::optional<bool>> printing =
            printSafely(created.report, created.record.number, created.record.createdAt);
        const std::optional<bool> sent = co_await async::whileAlive(this, printing);
        // Empty when printing failed, in which case printSafely has already shown its own message.
        if (sent) {
            // If five shifts were shown and two of them were already reported, the text built here
            // is replaced by one that names three saved shifts and two left out, followed by the
            // printer's outcome.
            QString message = *sent ? tolv::tr("Z report #{0} saved and sent to the printer", created.record.number)
                                    : tolv::tr("Z report #{0} saved. No receipt printer is set up.", created.record.number);
            // Shifts another till reported meanwhile are left out: say so, and what was printed.
            if (created.alreadyReported > 0)
                message = tolv::tr("Z report #{0} saved with {1} shift(s); {2} shift(s) were already in another Z report.",
                                   created.record.number, int(created.report.reports().size()), created.alreadyReported) +
                          QStringLiteral(" ") +
                          (*sent ? tolv::tr("Sent to the printer") : tolv::tr("No receipt printer is set up."));
            snack(message);
        }
        // Loads again so that the shifts just reported leave the figures and the new record joins
        // the history. load handles its own read failures, so these do not turn into a failed
        // report here.
        const async::Future<void> again = load();
        co_await async::whileAlive(this, again);
    } catch (const ShiftsAlreadyReported&) {
        // Replaces the specific exception by a translated sentence, which the common message below
        // then wraps. This handler has to stand before the general one to be reached.
        failure = std::make_exception_ptr(std::runtime_error(tolv::tr("These shifts are already in another Z report").toStdString()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) snack(tolv::tr("Could not make the Z report: {0}", failureText(failure)));
    // Runs after success and failure alike; without it the page would stay locked.
    setBusy(false);
}

// The record is taken by value on purpose. setBusy renders the page anew, which discards the
// button whose handler holds the original, while this coroutine still needs the ids, number and
// date after its waits.
async::Future<void> ZReportScreen::reprint(ZReportRecord record) {
    if (busy_) co_return;
    state::ProviderContainer* c = &requireContainer();
    setBusy(true);
    std::optional<ZReport> report;
    try {
        const auto pairing = settledValue(c->read(pairedDeviceProvider));
        if (!pairing) throw std::runtime_error("This device is not paired");
        const async::Future<std::vector<PosShift>> shiftsRead =
            c->read(shiftRepositoryProvider)->fetchShiftsByIds(pairing->businessUnitId, pairing->companyId, record.shiftIds);
        const std::vector<PosShift> shifts = co_await async::whileAlive(this, shiftsRead);
        // The figures are worked out again from the shifts named in the record; its number and
        // creation time are then printed with them.
        const async::Future<ZReport> rebuilt =
            c->read(shiftReportServiceProvider)->forShifts(pairing->businessUnitId, pairing->companyId, shifts);
        report = co_await async::whileAlive(this, rebuilt);
    } catch (...) {
        snack(tolv::tr("Failed to load: {0}", failureText(std::current_exception())));
    }
    // Empty when loading failed. Printing stays outside the try block above, so a failed load and
    // a failed print each give their own message.
    if (report) {
        const async::Future<std::optional<bool>> printing = printSafely(*report, record.number, record.createdAt);
        const std::optional<bool> sent = co_await async::whileAlive(this, printing);
        if (sent) snack(*sent ? tolv::tr("Sent to the printer") : tolv::tr("No receipt printer is set up."));
    }
    setBusy(false);
}

void ZReportScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    const bool two = width() >= kTwoColumns;
    // Rendering replaces the whole body, so a resize does it only when the width crosses the
    // two-pane limit or when no body exists yet.
    if (two != twoColumns_ || !body_) render();
}

QStringList ZReportScreen::shownTexts() const {
    QStringList out;
    if (!body_) return out;
    // The search is recursive and so also finds the labels inside each KvRow, whose label text may
    // be cut.
    for (const QLabel* l : body_->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    // Adds the rows once more as "label: value" with the uncut label.
    for (const KvRow* r : body_->findChildren<KvRow*>()) out << r->labelText() + QStringLiteral(": ") + r->valueText();
    return out;
}

void ZReportScreen::render() {
    appBar_->setTitle(tolv::tr("Z report"));
    refresh_->setToolTip(tolv::tr("Refresh"));
    refresh_->setEnabled(!busy_);
    spinner_->setColour(AppColors::accent());
    // Shown until the first load settles; a later refresh keeps the existing figures on screen
    // instead.
    spinner_->setVisible(loading_ && !data_ && !loadError_);
    // A failure takes over the page only when there is nothing else to show.
    const bool failed = loadError_ && !data_;
    failure_->setVisible(failed);
    if (loadError_) {
        failure_->setText(tolv::tr("Failed to load: {0}", *loadError_));
        failure_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; padding: 24px;").arg(css(AppColors::error())));
    }
    scroll_->setVisible(data_.has_value());
    bottom_->setVisible(data_.has_value());
    // Everything below reads the loaded report, so it must not run without one.
    if (!data_) return;
    renderContent();
    bottom_->setAttribute(Qt::WA_StyledBackground, true);
    bottom_->setStyleSheet(QStringLiteral("QWidget#zBottomBar { background: %1; border-top: 1px solid %2; }")
                               .arg(css(AppColors::surface()), css(AppColors::border())));
    bottomLabel_->setText(tolv::tr("Net sold"));
    bottomLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::textSecondary())));
    bottomNet_->setText(m(data_->report.net()));
    bottomNet_->setStyleSheet(QStringLiteral("color: %1; font-size: 26px; font-weight: 800;").arg(css(AppColors::textPrimary())));
    make_->setText(tolv::tr("Make Z report"));
    // Matches the checks at the start of makeZReport, so the button is not offered when a click
    // would do nothing.
    make_->setEnabled(!busy_ && !data_->report.reports().empty());
    // The icon gives way to the progress ring that is laid over the same spot.
    make_->setIcon(busy_ ? QIcon() : ui::icon(QStringLiteral("print"), 20, AppColors::onAccent()));
    makeProgress_->setVisible(busy_);
    makeProgress_->setColour(AppColors::onAccent());
}

// Builds a whole new body from data_ and swaps it into the scroll area at the end, rather than
// updating widgets one by one. data_ must be set before the call.
void ZReportScreen::renderContent() {
    const ZData& d = *data_;
    const ZReport& z = d.report;
    // Remembered so that resizeEvent can tell when the layout on screen no longer suits the width.
    twoColumns_ = width() >= kTwoColumns;
    // The listed buttons belong to the body that is about to be discarded, so the list is emptied
    // before new ones are added.
    reprints_.clear();
    auto* body = new QWidget;
    auto* panes = new QBoxLayout(twoColumns_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, body);
    panes->setContentsMargins(16, 16, 16, 16);
    panes->setSpacing(16);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(12);
    right->setSpacing(12);

    // 1. Period header.
    auto* header = new QHBoxLayout;
    header->addWidget(new ui::Icon(QStringLiteral("calendar_today"), 20, AppColors::textSecondary()));
    // When the report has no end time of its own, the period is shown as running up to now.
    const std::optional<QDateTime> end = z.to() ? z.to() : std::optional(async::Scheduler::instance().nowDateTime());
    header->addWidget(coloured(zDateTime(d.periodStart) + QStringLiteral("  –  ") + zDateTime(end), AppColors::textPrimary(), 15, 600), 1);
    header->addWidget(pill(tolv::tr("Closed shifts: {0}", int(z.reports().size())), AppColors::info()));
    left->addLayout(header);

    // 2. Open shifts.
    if (!d.openShifts.empty()) {
        QStringList names;
        // Names are listed once per open shift, so someone with two open shifts appears twice.
        for (const PosShift& s : d.openShifts) names << s.operatorName;
        auto* banner = coloured(
            tolv::tr("These waiters have not closed their shift yet, so they are not in this report: {0}", names.join(QStringLiteral(", "))),
            AppColors::error(), 14, 600);
        // Extends the style set by coloured instead of replacing it, which keeps the text colour
        // and size.
        banner->setStyleSheet(banner->styleSheet() + QStringLiteral(" padding: 10px; border: 1px solid %1; border-radius: 10px;").arg(css(AppColors::error())));
        left->addWidget(banner);
    }

    // 3. Figures.
    auto* kpis = new QGridLayout;
    kpis->setSpacing(10);
    const int columns = width() >= kThreeTiles ? 3 : 2;
    // Tiles are collected in a list first, so the optional one for returns leaves no gap in the
    // grid when it is absent.
    std::vector<QWidget*> tiles{
        tile(tolv::tr("Net sold"), m(z.net()), AppColors::textPrimary(), true),
        tile(tolv::tr("Receipts"), QString::number(z.salesCount()), AppColors::textPrimary(), false),
    };
    const MethodTotals byMethod = z.byMethod();
    tiles.push_back(tile(tolv::tr("Cash"), m(byMethod.value(QStringLiteral("cash"))), AppColors::textPrimary(), false));
    tiles.push_back(tile(tolv::tr("Card"), m(byMethod.value(QStringLiteral("card"))), AppColors::textPrimary(), false));
    // The minus sign is added by hand because returns are held as a positive amount, which is
    // subtracted from the gross further down.
    if (z.returns() != 0) tiles.push_back(tile(tolv::tr("Returns"), QStringLiteral("-") + m(z.returns()), AppColors::accent(), false));
    tiles.push_back(tile(tolv::tr("Difference"), signedM(z.variance()), varianceColor(z.variance()), false));
    // Division gives the row and the remainder the column: with three columns, index 4 lands in
    // row 1, column 1, both counted from 0.
    for (std::size_t i = 0; i < tiles.size(); ++i) kpis->addWidget(tiles[i], int(i) / columns, int(i) % columns);
    left->addLayout(kpis);

    // 4. By payment method.
    auto* methods = box(tolv::tr("By payment method"));
    if (byMethod.isEmpty()) methods->addWidget(text(tolv::tr("No sales"), QStringLiteral("muted")));
    // Shares are measured against sales less returns. An amount of 30 with a net of 120 has a
    // share of 0.25, shown as 25% and as 250 on the bar.
    const double net = z.gross() - z.returns();
    for (const auto& [code, amount] : byMethod.entries()) {
        const double share = methodShare(amount, net);
        auto* row = new QHBoxLayout;
        row->addWidget(coloured(methodLabel(code), AppColors::textPrimary(), 14, 600), 1);
        auto* figure = coloured(QString::number(std::lround(share * 100)) + QStringLiteral("%  ") + m(amount),
                                AppColors::textSecondary(), 14, 500);
        // The figure stays on one line; the method's name next to it takes the remaining width and
        // wraps if needed.
        figure->setWordWrap(false);
        row->addWidget(figure);
        methods->column()->addLayout(row);
        auto* bar = new QProgressBar;
        // A thousand steps let the bar show tenths of a percent, finer than the rounded number
        // above it.
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(share * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        methods->addWidget(bar);
    }
    left->addWidget(methods);

    // 5. Cash drawer.
    auto* drawer = box(tolv::tr("Cash drawer"));
    drawer->addWidget(new KvRow(tolv::tr("Opening cash"), m(z.openingCash())));
    drawer->addWidget(new KvRow(tolv::tr("Expected cash"), m(z.expectedCash())));
    drawer->addWidget(new KvRow(tolv::tr("Counted"), m(z.countedCash()), true));
    auto* variance = new QHBoxLayout;
    variance->addWidget(pill(tolv::tr("Difference"), varianceColor(z.variance())));
    // Badge and sentence take their colour from the same variance, so they match.
    variance->addWidget(coloured(varianceText(z.variance()), varianceColor(z.variance()), 15, 700), 1);
    drawer->column()->addLayout(variance);
    left->addWidget(drawer);

    // 6. By waiter.
    auto* waiters = box(tolv::tr("By waiter"));
    const std::vector<WaiterTotals> byWaiter = z.byWaiter();
    if (byWaiter.empty()) waiters->addWidget(text(tolv::tr("No closed shifts yet"), QStringLiteral("muted")));
    for (const WaiterTotals& w : byWaiter) {
        auto* card = new QFrame;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 6, 0, 6);
        auto* top = new QHBoxLayout;
        auto* initial = new QLabel(waiterInitial(w.operatorName));
        // A fixed square of 36 with a corner radius of 18 is drawn as a circle.
        initial->setFixedSize(36, 36);
        initial->setAlignment(Qt::AlignCenter);
        initial->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px; font-weight: 800;")
                                   .arg(css(AppColors::accentSoft()), css(AppColors::accent())));
        top->addWidget(initial);
        auto* who = new QVBoxLayout;
        who->addWidget(coloured(w.operatorName.isEmpty() ? QStringLiteral("-") : w.operatorName, AppColors::textPrimary(), 15, 700));
        who->addWidget(coloured(tolv::tr("{0} receipts · {1} shift(s)", w.salesCount, w.shifts), AppColors::textSecondary(), 13));
        top->addLayout(who, 1);
        top->addWidget(coloured(m(w.net()), AppColors::textPrimary(), 16, 800));
        column->addLayout(top);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        for (const auto& [code, amount] : w.byMethod.entries())
            chips->addWidget(pill(methodLabel(code) + QStringLiteral(": ") + m(amount), AppColors::textSecondary()));
        // The sign is kept here because the chip has no words for short or over; the colour
        // repeats the direction.
        chips->addWidget(pill(tolv::tr("Difference") + QStringLiteral(": ") + signedM(w.cashVariance), varianceColor(w.cashVariance)));
        chips->addStretch(1);
        column->addLayout(chips);
        waiters->addWidget(card);
    }
    right->addWidget(waiters);

    // 7. Previous Z reports.
    if (!d.history.empty()) {
        auto* history = box(tolv::tr("Previous Z reports"));
        for (const ZReportRecord& r : d.history) {
            auto* row = new QHBoxLayout;
            row->addWidget(pill(QStringLiteral("Z ") + QString::number(r.number), AppColors::accent()));
            auto* what = new QVBoxLayout;
            what->addWidget(coloured(zDateTime(r.createdAt), AppColors::textPrimary(), 14, 600));
            what->addWidget(coloured(tolv::tr("{0} shift(s) · by {1}", int(r.shiftIds.size()), r.createdByName),
                                     AppColors::textSecondary(), 13));
            row->addLayout(what, 1);
            auto* again = ui::button({}, QStringLiteral("text"));
            again->setIcon(ui::icon(QStringLiteral("print"), 20, AppColors::textPrimary()));
            again->setToolTip(tolv::tr("Print again"));
            again->setFixedSize(44, 36);
            // Fixed when the row is built, but setBusy renders the body anew, so the state follows
            // busy_.
            again->setEnabled(!busy_);
            // The handler keeps its own copy of the record, since the list it comes from is
            // replaced by the next load.
            connect(again, &QPushButton::clicked, this, [this, r] { reprint(r).ignore(); });
            reprints_ << again;
            row->addWidget(again);
            history->column()->addLayout(row);
        }
        right->addWidget(history);
    }
    // The stretch takes up spare height at the bottom, so the shorter pane keeps its cards at the
    // top.
    left->addStretch(1);
    right->addStretch(1);
    // Side by side, the panes share the width five to four. Joining panes, which belongs to body,
    // also gives the widgets collected so far in these loose layouts their parent.
    panes->addLayout(left, twoColumns_ ? 5 : 0);
    panes->addLayout(right, twoColumns_ ? 4 : 0);

    // The old body is taken out first because setWidget would delete it on the spot. This code can
    // run from a click on a reprint button inside that body, so it has to survive until control is
    // back in the event loop.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(body);
    body_ = body;
    if (old) old->deleteLater();
}

}  // namespace tolv
