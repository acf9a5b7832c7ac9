/*
 * Turns the update state and the user's idleness into what shows on top of the till, and starts
 * the installation when a countdown runs out. buildWidgets makes the surfaces once; rebuild then
 * sets their texts and decides from the stage and the countdowns which one is visible. The
 * application-wide event filter feeds recordInput, idleCheck compares that time with the clock,
 * and the tick methods count down to install. The countdowns live in this object and not in the
 * provider, so input and ticks call refresh after changing them.
 */
#include "features/desktop_update/presentation/update_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/app_lang_controller.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/desktop_update/application/desktop_update_controller.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"

namespace tolv {
namespace {

// Pixels between the pill and the host's edges, and also the step by which it clears a text field.
constexpr int kPillMargin = 12;

// The glyph is ordinary label text drawn in the icon font, so a style sheet's "color" tints the
// icon as it would a word.
QLabel* iconLabel(const QString& glyph, int size, QWidget* parent) {
    auto* label = new QLabel(glyph, parent);
    label->setFont(ui::iconFont(size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString colourWithAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Hidden explicitly, so that showing its parent later does not show it too; only rebuild decides
// that.
QFrame* fullPanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->hide();
    return panel;
}

}  // namespace

// Needs a host that is not null. The idle time counts from construction, and the widgets are built
// before the filters go in because a resize of the host places the pill at once.
UpdateOverlay::UpdateOverlay(ui::OverlayHost* host) : state::ConsumerWidget(host), host_(host) {
    setObjectName(QStringLiteral("updateOverlay"));
    hide();
    lastInput_ = async::Scheduler::instance().now();
    buildWidgets();
    qApp->installEventFilter(this);
    host->installEventFilter(this);
    idleTimer_.startPeriodic(kIdleCheckEvery, [this] { idleCheck(); });
}

UpdateOverlay::~UpdateOverlay() {
    // The application filter goes first, so that events raised while the panels are deleted do not
    // come back through it. The timers are cancelled because their callbacks hold this object.
    // Labels and buttons are deleted with the frames that own them.
    qApp->removeEventFilter(this);
    idleTimer_.cancel();
    countdownTimer_.cancel();
    mandatoryTimer_.cancel();
    delete pill_;
    delete countdownPanel_;
    delete mandatoryPanel_;
    delete failureNotice_;
}

QWidget* UpdateOverlay::pill() const { return pill_; }
QWidget* UpdateOverlay::countdownPanel() const { return countdownPanel_; }
QWidget* UpdateOverlay::mandatoryPanel() const { return mandatoryPanel_; }
QWidget* UpdateOverlay::failureNotice() const { return failureNotice_; }

// Runs once, before the first rebuild, which uses these widgets without checking them. Colours are
// left to restyle and texts to rebuild, so that both can change while the program runs.
void UpdateOverlay::buildWidgets() {
    pill_ = new QFrame;
    pill_->setObjectName(QStringLiteral("updatePill"));
    pill_->setAttribute(Qt::WA_StyledBackground, true);
    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(16, 8, 8, 8);
    pillRow->setSpacing(10);
    pillIcon_ = iconLabel(QStringLiteral("system_update"), 20, pill_);
    pillText_ = new QLabel(pill_);
    pillText_->setObjectName(QStringLiteral("updatePillText"));
    pillButton_ = new QPushButton(pill_);
    pillButton_->setObjectName(QStringLiteral("updatePillButton"));
    pillButton_->setCursor(Qt::PointingHandCursor);
    connect(pillButton_, &QPushButton::clicked, this, [this] { install(); });
    pillRow->addWidget(pillIcon_);
    pillRow->addWidget(pillText_);
    pillRow->addWidget(pillButton_);
    pill_->hide();

    failureNotice_ = new QFrame;
    failureNotice_->setObjectName(QStringLiteral("updateFailureNotice"));
    failureNotice_->setAttribute(Qt::WA_StyledBackground, true);
    failureNotice_->setMaximumWidth(560);
    auto* failureRow = new QHBoxLayout(failureNotice_);
    failureRow->setContentsMargins(16, 8, 8, 8);
    failureRow->setSpacing(10);
    failureText_ = new QLabel(failureNotice_);
    failureText_->setObjectName(QStringLiteral("updateFailureText"));
    failureText_->setWordWrap(true);
    failureButton_ = new QPushButton(failureNotice_);
    // The same object name as the pill's button, so that the one style sheet shared by pill and
    // notice covers both buttons.
    failureButton_->setObjectName(QStringLiteral("updatePillButton"));
    failureButton_->setCursor(Qt::PointingHandCursor);
    connect(failureButton_, &QPushButton::clicked, this, [this] {
        // Dismissing changes the update state, not the widget: the notice hides when a rebuild
        // finds no failedVersion.
        if (auto* c = container()) c->notifier(desktopUpdateProvider).dismissFailure();
    });
    failureRow->addWidget(iconLabel(QStringLiteral("error_outline"), 20, failureNotice_));
    failureRow->addWidget(failureText_, 1);
    failureRow->addWidget(failureButton_);
    failureNotice_->hide();

    countdownPanel_ = fullPanel("updateCountdownPanel", nullptr);
    auto* countdownColumn = new QVBoxLayout(countdownPanel_);
    countdownColumn->setSpacing(12);
    countdownColumn->addStretch(1);
    countdownIcon_ = iconLabel(QStringLiteral("system_update"), 56, countdownPanel_);
    countdownTitle_ = new QLabel(countdownPanel_);
    countdownTitle_->setObjectName(QStringLiteral("updateCountdownTitle"));
    countdownTitle_->setAlignment(Qt::AlignCenter);
    countdownTitle_->setWordWrap(true);
    countdownHint_ = new QLabel(countdownPanel_);
    countdownHint_->setAlignment(Qt::AlignCenter);
    countdownHint_->setWordWrap(true);
    countdownColumn->addWidget(countdownIcon_);
    countdownColumn->addWidget(countdownTitle_);
    countdownColumn->addWidget(countdownHint_);
    countdownColumn->addStretch(1);

    mandatoryPanel_ = fullPanel("updateMandatoryPanel", nullptr);
    auto* outer = new QVBoxLayout(mandatoryPanel_);
    outer->addStretch(1);
    mandatoryBox_ = new QFrame(mandatoryPanel_);
    mandatoryBox_->setObjectName(QStringLiteral("updateMandatoryBox"));
    mandatoryBox_->setMaximumWidth(420);
    auto* column = new QVBoxLayout(mandatoryBox_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    mandatoryIcon_ = iconLabel(QStringLiteral("system_update"), 56, mandatoryBox_);
    mandatoryTitle_ = new QLabel(mandatoryBox_);
    mandatoryTitle_->setObjectName(QStringLiteral("updateMandatoryTitle"));
    mandatoryTitle_->setAlignment(Qt::AlignCenter);
    mandatoryText_ = new QLabel(mandatoryBox_);
    mandatoryText_->setObjectName(QStringLiteral("updateMandatoryText"));
    mandatoryText_->setAlignment(Qt::AlignCenter);
    mandatoryText_->setWordWrap(true);
    mandatoryButton_ = new QPushButton(mandatoryBox_);
    mandatoryButton_->setObjectName(QStringLiteral("updateMandatoryButton"));
    mandatoryButton_->setCursor(Qt::PointingHandCursor);
    mandatoryButton_->setMinimumHeight(44);
    connect(mandatoryButton_, &QPushButton::clicked, this, [this] { install(); });
    column->addWidget(mandatoryIcon_);
    column->addWidget(mandatoryTitle_);
    column->addWidget(mandatoryText_);
    column->addWidget(mandatoryButton_);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // The box gets 4 of 6 parts of the width up to its maximum of 420. Leaving spacing aside, a
    // panel 600 wide gives it 400; at 1200 its share would be 800, so it stays at 420 and the side
    // stretches take the rest.
    centre->addWidget(mandatoryBox_, 4);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);

    // This class positions only the pill and the notice, through placeAtPillCorner. It sets no
    // geometry on the two panels.
    if (host_) {
        host_->addTopLayer(pill_, false);
        host_->addTopLayer(failureNotice_, false);
        host_->addTopLayer(countdownPanel_, true);
        host_->addTopLayer(mandatoryPanel_, true);
    }
}

// Called by every rebuild, thus each second of a countdown. A look is recognised by three of its
// colours joined into a key, and the style sheets are set again only when that key changes.
void UpdateOverlay::restyle() {
    const QString key = AppColors::css(AppColors::surface()) + AppColors::css(AppColors::accent()) +
                        AppColors::css(AppColors::inverseSurface());
    if (key == styledFor_) return;
    styledFor_ = key;
    const QString primary = AppColors::css(AppColors::textPrimary());
    const QString secondary = AppColors::css(AppColors::textSecondary());
    const QString accent = AppColors::css(AppColors::accent());
    const QString onAccent = AppColors::css(AppColors::onAccent());
    // The pill is dark in either look: the inverse surface with light text.
    const QColor pillBack = AppColors::inverseSurface();
    // Lightness runs from 0 to 255, so 128 is the middle: a back of 40 gets white text, one of 200
    // gets near-black.
    const QString pillText = pillBack.lightness() < 128 ? QStringLiteral("#ffffff") : QStringLiteral("#111111");
    const QString pillStyle =
        QStringLiteral("#updatePill, #updateFailureNotice { background: %1; border-radius: 24px; }"
                       "QLabel { color: %2; font-size: 15px; font-weight: 600; background: transparent; }"
                       "#updatePillButton { background: %3; color: %4; border: none; border-radius: 16px;"
                       " padding: 8px 16px; font-size: 14px; font-weight: 700; }"
                       "#updatePillButton:disabled { background: %5; color: %2; }")
            .arg(AppColors::css(pillBack), pillText, accent, onAccent, colourWithAlpha(AppColors::accent(), 0.45));
    pill_->setStyleSheet(pillStyle);
    failureNotice_->setStyleSheet(pillStyle);
    countdownPanel_->setStyleSheet(
        QStringLiteral("#updateCountdownPanel { background: %1; }"
                       "#updateCountdownPanel QLabel { color: %2; background: transparent; }"
                       "#updateCountdownTitle { font-size: 26px; font-weight: 700; }")
            .arg(colourWithAlpha(AppColors::surface(), 0.90), primary));
    // A widget's own style sheet wins over the one of its panel, which is how the hint and the
    // icon get colours other than the panel's general label colour.
    countdownHint_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(secondary));
    countdownIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(accent));
    mandatoryPanel_->setStyleSheet(
        QStringLiteral("#updateMandatoryPanel { background: %1; }"
                       "#updateMandatoryPanel QLabel { color: %2; background: transparent; }"
                       "#updateMandatoryTitle { font-size: 24px; font-weight: 700; }"
                       "#updateMandatoryText { font-size: 15px; }"
                       "#updateMandatoryButton { background: %3; color: %4; border: none; border-radius: 10px;"
                       " padding: 10px 18px; font-size: 16px; font-weight: 700; }"
                       "#updateMandatoryButton:disabled { background: %5; }")
            .arg(colourWithAlpha(AppColors::surface(), 0.97), primary, accent, onAccent,
                 colourWithAlpha(AppColors::accent(), 0.45)));
    mandatoryIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(accent));
    mandatoryText_->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
}

// Runs again when the update state, the theme or the language changes, and through refresh. Every
// text is set each time, also on surfaces that stay hidden, so that whichever is shown next is
// already current.
void UpdateOverlay::rebuild() {
    const DesktopUpdateState& update = watch(desktopUpdateProvider);
    watch(appThemeProvider);
    watch(appLangProvider);
    restyle();
    const QString version = update.manifest ? update.manifest->version : QString();
    const bool ready = update.stage == DesktopUpdateStage::ready;
    const bool mandatory = update.stage == DesktopUpdateStage::mandatory;

    // Tests whether a count exists, not its value. Later rebuilds therefore do not start again at
    // 30, and a count that has reached 0 does not begin a second round.
    if (mandatory && !mandatoryCount_) {
        mandatoryCount_ = kMandatorySeconds;
        mandatoryTimer_.startPeriodic(std::chrono::seconds(1), [this] { mandatoryTick(); });
    } else if (!mandatory && mandatoryCount_) {
        // Clearing the count as well as the timer lets a later mandatory stage start at the full
        // 30 seconds.
        mandatoryTimer_.cancel();
        mandatoryCount_.reset();
    }

    pillText_->setText(tolv::tr("Version {0} ready", version));
    pillButton_->setText(update.installing ? tolv::tr("Updating…") : tolv::tr("Restart now"));
    pillButton_->setIcon(QIcon());
    pillButton_->setEnabled(!update.installing);

    // Without a countdown the text says 0, but then the panel is hidden.
    countdownTitle_->setText(update.installing ? tolv::tr("Updating…")
                                               : tolv::tr("Updating to version {0} in {1} s", version,
                                                          countdown_.value_or(0)));
    countdownHint_->setText(tolv::tr("Touch anywhere to postpone."));

    mandatoryTitle_->setText(tolv::tr("Update required"));
    mandatoryText_->setText(tolv::tr(
        "Version {0} is required to keep using the POS. It installs in a few seconds and the app opens again by itself.",
        version));
    // The button counts along: 30 gives "Update now (30)", and at 0 the number goes and the button
    // can still be pressed, unless an installation is under way.
    const int count = mandatoryCount_.value_or(0);
    mandatoryButton_->setText(update.installing ? tolv::tr("Updating…")
                              : count < 1       ? tolv::tr("Update now")
                                                : tolv::tr("Update now ({0})", count));
    mandatoryButton_->setIcon(ui::icon(QStringLiteral("download"), 20, AppColors::onAccent()));
    mandatoryButton_->setEnabled(!update.installing);

    QString runningVersion;
    if (auto* c = container()) runningVersion = c->notifier(desktopUpdateProvider).runningVersion();
    failureText_->setText(tolv::tr("Version {0} could not be installed. This till keeps working on version {1}.",
                                   update.failedVersion.value_or(QString()), runningVersion));
    failureButton_->setText(tolv::tr("OK"));

    // Bottom to top, at most one of the three; the notice of a failed update only when
    // none of them shows.
    const bool showMandatory = mandatory;
    // A countdown of 0 still has a value, so the countdown panel stays up while the installation
    // starts instead of giving way to the pill. In the ready stage exactly one of countdown and
    // pill shows.
    const bool showCountdown = !showMandatory && ready && countdown_.has_value();
    const bool showPill = !showMandatory && ready && !countdown_.has_value();
    const bool showFailure = update.failedVersion.has_value() && !showMandatory && !showCountdown && !showPill;
    if (showFailure) {
        // Sized before it is placed, because the place is worked out from the height and the text
        // may just have changed. The pill below follows the same order.
        failureNotice_->adjustSize();
        placeAtPillCorner(failureNotice_);
    }
    failureNotice_->setVisible(showFailure);
    // Read before the visibility changes, so that the focus moves only when the screen appears and
    // not on each second's rebuild.
    const bool mandatoryWasShown = mandatoryPanel_->isVisible();
    mandatoryPanel_->setVisible(showMandatory);
    // The keyboard goes with the screen: its button holds the focus, away from the page.
    if (showMandatory && !mandatoryWasShown) mandatoryButton_->setFocus(Qt::OtherFocusReason);
    countdownPanel_->setVisible(showCountdown);
    if (showPill) {
        pill_->adjustSize();
        placePill();
    }
    pill_->setVisible(showPill);
}

// The countdowns are plain members that no provider reports, so a change to them has to ask for
// its rebuild here.
void UpdateOverlay::refresh() {
    scheduleRebuild();
    rebuildNow();
}

// Puts the pill back in its corner after the host or a field has changed. A hidden pill may be
// moved too, since rebuild places it again before showing it.
void UpdateOverlay::placePill() {
    placeAtPillCorner(pill_);
    if (failureNotice_ && failureNotice_->isVisible()) placeAtPillCorner(failureNotice_);
}

// Expects w to have its final size. In a host 800 high, a pill 48 high starts at y = 800 - 48 - 12
// = 740. A visible field in that corner whose top is at 730 moves the pill's bottom edge to 718,
// and so its y to 671.
void UpdateOverlay::placeAtPillCorner(QWidget* w) {
    if (!host_) return;
    QRect spot(QPoint(kPillMargin, host_->height() - w->height() - kPillMargin), w->size());
    // A text field in the corner (the selling screens keep their item search there) must
    // stay usable: the pill rises above it.
    // The host lies over its root at (0, 0) with the same size: root's coordinates are its own.
    QWidget* root = host_->root() ? host_->root() : host_.data();
    // Looks at fields on every level below the root; hidden ones cover nothing and are passed
    // over.
    for (const QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (!field->isVisible()) continue;
        const QRect area(field->mapTo(root, QPoint(0, 0)), field->size());
        if (area.intersects(spot)) spot.moveBottom(area.top() - kPillMargin);
    }
    w->move(spot.topLeft());
}

// Placement waits for the event loop, so that a layout pass moving several fields ends in one
// placement made from their new positions. Nothing is queued while neither pill nor notice is
// visible, and the queued call is dropped if the overlay is destroyed first.
void UpdateOverlay::schedulePlacement() {
    if (placementPending_ || !((pill_ && pill_->isVisible()) || (failureNotice_ && failureNotice_->isVisible()))) return;
    placementPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before placing, so that a field event arriving from here on can queue
            // another placement.
            placementPending_ = false;
            placePill();
        },
        Qt::QueuedConnection);
}

// Tells whether the mandatory screen keeps this key event from its receiver. A window object is
// not a widget, so its events pass; the window then hands the key to the focused widget, where it
// is judged again.
bool UpdateOverlay::takesKey(QObject* watched, QEvent* event) const {
    if (!mandatoryPanel_ || !mandatoryPanel_->isVisible() || !watched->isWidgetType()) return false;
    // The screen's own button still answers the keys that press a button.
    if (watched == mandatoryButton_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are not in this list, so a scan that ends with Enter does not press the
        // button.
        if (key == Qt::Key_Space || key == Qt::Key_Select) return false;
    }
    return true;
}

// Sees the events of all objects in the application's thread. Returning true ends an event's
// delivery, which happens only where takesKey says so; pointer and wheel events are noted and
// passed on.
bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // Qt sends this before it looks for a matching shortcut. Accepting it makes the key arrive
        // as a plain KeyPress, which the case below then takes.
        case QEvent::ShortcutOverride:
            // Accepted and kept: no shortcut of the page fires beneath the mandatory screen.
            if (takesKey(watched, event)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            if (takesKey(watched, event)) return true;
            break;
        case QEvent::KeyPress:
            // Noted before the key may be taken, so that typing on the mandatory screen counts as
            // input too.
            if (watched->isWidgetType() || watched->isWindowType()) recordInput();
            if (takesKey(watched, event)) return true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            // One event reaches several objects on its way up; the first is enough.
            if (watched->isWidgetType() || watched->isWindowType()) recordInput();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            // The host's new size moves the corner itself, so this placement is not put off.
            if (watched == host_ && event->type() == QEvent::Resize)
                placePill();
            else if (qobject_cast<QLineEdit*>(watched))
                schedulePlacement();  // a field came, went or moved under the pill
            break;
        default:
            break;
    }
    return false;
}

// May be called several times for one key or press: the first call ends the countdown, the next
// ones only renew the time. The mandatory count is left alone, so input does not delay a required
// update.
void UpdateOverlay::recordInput() {
    lastInput_ = async::Scheduler::instance().now();
    if (countdown_) {
        countdownTimer_.cancel();
        countdown_.reset();
        refresh();
    }
}

// Looks every 10 s, so the countdown begins 180 to about 190 s after the last input and the
// installation 15 s later. A countdown that exists, even at 0, keeps a second one from starting
// until recordInput clears it.
void UpdateOverlay::idleCheck() {
    auto* c = container();
    if (!c || countdown_) return;
    const DesktopUpdateState& update = c->read(desktopUpdateProvider);
    if (update.stage != DesktopUpdateStage::ready || update.installing) return;
    if (async::Scheduler::instance().now() - lastInput_ < kIdleBeforeCountdown) return;
    countdown_ = kCountdownSeconds;
    countdownTimer_.startPeriodic(std::chrono::seconds(1), [this] { countdownTick(); });
    refresh();
}

// The panel shows 15 down to 1; the fifteenth tick would show 0 and installs instead. The timer is
// cancelled first, so that one countdown asks for one installation.
void UpdateOverlay::countdownTick() {
    if (!countdown_) return;
    const int next = *countdown_ - 1;
    if (next <= 0) {
        countdownTimer_.cancel();
        install();
    }
    countdown_ = std::max(next, 0);
    refresh();
}

// Unlike the idle countdown, this one is ended by the stage and not by input. It stays at 0 after
// the thirtieth tick, so the automatic attempt is made once for each time the stage is entered.
void UpdateOverlay::mandatoryTick() {
    if (!mandatoryCount_) return;
    *mandatoryCount_ -= 1;
    if (*mandatoryCount_ <= 0) {
        mandatoryTimer_.cancel();
        install();
    }
    refresh();
}

// Both buttons and both countdowns end here. The returned result is dropped, because progress and
// failure are read from the provider's state, which rebuild watches.
void UpdateOverlay::install() {
    if (auto* c = container()) c->notifier(desktopUpdateProvider).installNow().ignore();
}

}  // namespace tolv
