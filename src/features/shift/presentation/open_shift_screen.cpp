/*
 * Takes the counted cash from the operator, writes a new shift and then declares that cash through
 * the sales repository. The constructor builds the widgets without texts; render fills them from
 * busy_, error_ and displayName_, so a change to one of these is followed by a render. openShift
 * runs as a coroutine: it checks the input, starts the write, hangs the declaration on the outcome
 * of a limited wait, and only then waits itself. The Z report page is laid over the screen and
 * closes together with it.
 */
#include "features/shift/presentation/open_shift_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "core/theme/app_colors.h"
#include "core/i18n/tr.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/shift/application/bounded_wait.h"
#include "features/shift/application/settled_value.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/opening_cash.h"
#include "features/shift/presentation/z_report_screen.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/centered_scroll_column.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

// How long the screen waits for the shift document before it declares the opening cash
// anyway: offline, the write waits in the cache until the connection returns.
constexpr async::Duration kOpenWriteWait = kSettleTimeout;


}  // namespace

// Texts, tooltips and colours are left empty here because render sets them, which lets a later
// render pick up another language or theme.
OpenShiftScreen::OpenShiftScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("openShiftScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    appBar_ = new ui::AppBar({}, this);
    // The day's Z report is made after the last shift closed: reachable without opening one.
    zReport_ = new ui::IconButton(QStringLiteral("summarize"), {}, appBar_);
    zReport_->setObjectName(QStringLiteral("zReportButton"));
    appBar_->addAction(zReport_);
    signOut_ = new ui::IconButton(QStringLiteral("logout"), {}, appBar_);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    appBar_->addAction(signOut_);
    outer->addWidget(appBar_);

    auto* column = new ui::CenteredScrollColumn(420, 24, true, this);
    outer->addWidget(column, 1);

    icon_ = new ui::Icon(QStringLiteral("point_of_sale"), 56);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    greeting_ = ui::label({}, QStringLiteral("headlineSmall"));
    greeting_->setObjectName(QStringLiteral("openShiftGreeting"));
    greeting_->setAlignment(Qt::AlignCenter);
    greeting_->setWordWrap(true);
    column->addWidget(greeting_);
    column->addSpacing(8);
    hint_ = ui::label({}, QStringLiteral("bodyMedium"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    column->addSpacing(24);

    fieldLabel_ = ui::label({}, QStringLiteral("fieldLabel"));
    column->addWidget(fieldLabel_);
    column->addSpacing(6);
    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("openingCashField"));
    // This is a hint to on-screen keyboards and does not restrict what can be typed;
    // parseOpeningCash decides what is accepted.
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(amount_);
    errorLabel_ = new QLabel;
    errorLabel_->setObjectName(QStringLiteral("openingCashError"));
    errorLabel_->setWordWrap(true);
    column->addWidget(errorLabel_);
    column->addSpacing(20);

    open_ = ui::button({}, QStringLiteral("filled"));
    open_->setObjectName(QStringLiteral("openShiftButton"));
    // A layout inside the button centres the progress ring on it; render blanks the button's text
    // while the ring shows, so the two do not overlap.
    auto* inside = new QHBoxLayout(open_);
    inside->setContentsMargins(0, 0, 0, 0);
    progress_ = new ui::CircularProgress(18, 2, open_);
    inside->addWidget(progress_, 0, Qt::AlignCenter);
    column->addWidget(open_);

    connect(amount_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_) openShift().ignore();
    });
    connect(open_, &QPushButton::clicked, this, [this] { openShift().ignore(); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { read(operatorRepositoryProvider)->signOut().ignore(); });
    connect(zReport_, &QAbstractButton::clicked, this, [this] { openZReport(); });
}

ZReportScreen* OpenShiftScreen::openZReport() {
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    if (!host) return nullptr;
    auto* page = new ZReportScreen;
    // The page is made without a parent, so it is given this screen's provider container
    // explicitly, before it is added to the host and shown.
    state::bindContainer(page, &requireContainer());
    // A child widget is transparent by default; without a filled background this screen would show
    // through the page.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, AppColors::background());
    page->setPalette(pal);
    auto* back = new ui::IconButton(QStringLiteral("arrow_back"), tolv::tr("Back"));
    back->setObjectName(QStringLiteral("pageBack"));
    page->appBar()->setLeading(back);
    // Each connection below has the page as its context, so none calls this once it is gone.
    auto close = [page] {
        // The page vanishes at once but is deleted later, since this can run inside a click signal
        // of the back button, which is the page's own child.
        page->hide();
        page->deleteLater();
    };
    connect(back, &QAbstractButton::clicked, page, close);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // Escape reaches this shortcut only while the focus is on the page or inside it, which is why
    // the page takes the focus once it is shown.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, page, close);
    // Gone with this screen (signing out, or a shift opened on another till).
    connect(this, &QObject::destroyed, page, close);
    host->addLayer(page, ui::OverlayHost::Layer::Sheet, /*fill=*/true);
    page->show();
    page->raise();
    page->setFocus();
    return page;
}

void OpenShiftScreen::rebuild() {
    // Watched so that both are at hand when the operator opens the shift.
    watch(pairedDeviceProvider);
    const auto user = settledValue(watch(authStateChangesProvider));
    // Without a settled user the name is empty, and render then picks the greeting that has no
    // name in it.
    displayName_ = user ? user->displayName : QString();
    render();
}

void OpenShiftScreen::showEvent(QShowEvent* e) {
    state::ConsumerWidget::showEvent(e);
    // The operator can type the amount straight away, without tapping the field first.
    amount_->setFocus(Qt::OtherFocusReason);
}

// The order matters: validate, mark the screen busy, start the write, attach the declaration, then
// wait. Input errors return before busy_ is set, so the button stays usable for another try.
async::Future<void> OpenShiftScreen::openShift() {
    if (busy_) co_return;
    // An empty or unreadable field gives no value and ends in the error text; "12,50" gives 12.5
    // and goes on.
    const std::optional<store::Value> amount = parseOpeningCash(amount_->text());
    if (!amount) {
        error_ = Error{QStringLiteral("Enter a valid amount"), {}};
        render();
        co_return;
    }
    state::ProviderContainer* c = &requireContainer();
    // Read at the moment of opening rather than kept from rebuild, so the write carries the
    // pairing and user that are current now.
    const auto pairing = settledValue(c->read(pairedDeviceProvider));
    const auto user = settledValue(c->read(authStateChangesProvider));
    if (!pairing || !user) co_return;

    // Set before the first wait, so a second click or Enter stops at the check at the top instead
    // of writing a second shift.
    busy_ = true;
    // A message from an earlier attempt goes away as soon as a new attempt starts.
    error_.reset();
    render();

    auto shifts = c->read(shiftRepositoryProvider);
    auto sales = c->read(salesRepositoryProvider);
    const async::Future<void> write =
        shifts->openShift(pairing->businessUnitId, pairing->companyId, *amount, user->displayName, user->uid);
    // A refusal arrives within the wait; a write held back offline is left to the cache
    // and the declaration is made now, so it reaches the fiscal queue on this device. A
    // refusal after the wait is shown where the operator is by then.
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    // The result's bool is not looked at below; what counts is whether the future failed. The
    // handler covers a refusal that comes after the wait is over, and it is tied to the overlay
    // host instead of this screen, which may have been replaced by then.
    const async::Future<bool> waited =
        completesWithin(write, kOpenWriteWait, async::whileAlive(host, [host](std::exception_ptr late) {
                            ui::BarOptions bar;
                            bar.text = tolv::tr("Could not open shift: {0}", failureText(late));
                            bar.background = AppColors::error();
                            ui::showTransientBar(host, bar);
                        }));
    // Unreachable, it waits in the fiscal queue; a refusal is told where the operator is.
    auto tellRefused = async::whileAlive(host, [host](const async::Future<void>& declared) {
        // A successful declaration stays silent; only a failed one puts up a bar.
        if (!declared.isFailed()) return;
        ui::BarOptions bar;
        bar.text = tolv::tr("The opening cash was not declared to the fiscal service: {0}", failureText(declared.error()));
        bar.background = AppColors::error();
        ui::showTransientBar(host, bar);
    });
    // The opening cash is declared whether or not this screen is still shown (before it
    // resumes: callbacks run in the order they were added).
    waited.onComplete([sales, pairing, cash = amount->toDouble(), tellRefused](const async::Future<bool>& opened) {
        // A shift refused within the wait gets no declaration. The callback holds copies of the
        // repository, the pairing and the amount, so it needs nothing from this screen or from the
        // coroutine.
        if (opened.isFailed()) return;
        sales->initiateDailyBalance(SalesScope::of(*pairing), cash).onComplete(tellRefused);
    });
    std::exception_ptr failure;
    try {
        // The lines after this write to members of the screen, so the wait is bound to the
        // screen's life.
        co_await async::whileAlive(this, waited);
    } catch (...) {
        failure = std::current_exception();
    }
    // The English template is stored with the failure's text beside it and translated when error()
    // is called, so the message follows the current language.
    if (failure) error_ = Error{QStringLiteral("Could not open shift: {0}"), failureText(failure)};
    // Reached after success and failure alike, so the button comes back in both cases.
    busy_ = false;
    render();
}

std::optional<QString> OpenShiftScreen::error() const {
    if (!error_) return std::nullopt;
    // An input error has no failure text and is translated as it stands; a failed write has its
    // {0} replaced by the failure's text.
    return error_->failure.isEmpty() ? tolv::tr(error_->english) : tolv::tr(error_->english, error_->failure);
}

// Sets each widget from the state and changes none of that state, so it can be called again at any
// time.
void OpenShiftScreen::render() {
    appBar_->setTitle(tolv::tr("Open shift"));
    signOut_->setToolTip(tolv::tr("Sign out"));
    zReport_->setToolTip(tolv::tr("Z report (end of day)"));
    icon_->setColour(AppColors::accent());
    greeting_->setText(displayName_.isEmpty() ? tolv::tr("Hi — no shift is open yet")
                                              : tolv::tr("Hi, {0} — no shift is open yet", displayName_));
    hint_->setText(tolv::tr("Count the till and enter the starting cash to open your shift."));
    hint_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::textSecondary())));
    fieldLabel_->setText(tolv::tr("Opening cash"));
    ui::setError(amount_, error_.has_value());
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error().value_or(QString()));
    errorLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;")
                                   .arg(AppColors::css(AppColors::error())));
    open_->setEnabled(!busy_);
    open_->setText(busy_ ? QString() : tolv::tr("Open shift"));
    progress_->setVisible(busy_);
    progress_->setColour(AppColors::onAccent());
}

}  // namespace tolv
