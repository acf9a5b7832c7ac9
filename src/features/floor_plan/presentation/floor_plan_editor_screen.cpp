/*
 * Runs the editor page around one PlanEditorSession, which holds the plans being edited. The
 * constructor builds the widgets once; rebuild() puts up the loading or error page, and creates
 * the session from the first plans that arrive. From then on gestures, panel actions and tabs pass
 * through edit(), which changes the session and calls refresh() to bring canvas, tabs, panel and
 * Save button in line with it. Saving, leaving, the look sheet and auto-arranging are coroutines
 * that check saveState_ or leaving_ before they act, because the user can go on working while they
 * wait.
 */
#include "features/floor_plan/presentation/floor_plan_editor_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/plan_editor_canvas.h"
#include "features/floor_plan/presentation/plan_editor_panel.h"
#include "features/floor_plan/presentation/plan_look_sheet.h"
#include "platform/async/scheduler.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// Compared with the screen's own width, not the window's. At exactly 820 the panel stands beside
// the canvas and takes 300, which leaves 520 for the plan; at 819 it moves below.
constexpr int kWideFrom = 820;
constexpr int kPanelWidth = 300;
constexpr int kPanelMaxHeight = 230;
constexpr int kTabsHeight = 48;

// Whole milliseconds scaled up to microseconds, so the last three digits are zero and two calls
// within one millisecond return the same number. The time comes from the scheduler's clock, the
// one the async code runs on.
qint64 nowMicros() { return async::Scheduler::instance().nowDateTime().toMSecsSinceEpoch() * 1000; }

// Keeps the text where it is while the spinner takes the tick's place.
QIcon blankIcon() {
    // The same 18 pixels as the tick that refresh() sets, so the button's width does not jump. A
    // new pixmap has undefined contents until it is filled.
    QPixmap p(18, 18);
    p.fill(Qt::transparent);
    return QIcon(p);
}

}  // namespace

// The order matters at the end: layoutBody() and refresh() use nearly every widget made here, so
// they come last. No plan is read yet; that is left to rebuild().
FloorPlanEditorScreen::FloorPlanEditorScreen(std::vector<Zone> zones, QString zoneId, QWidget* parent)
    : state::ConsumerWidget(parent), zones_(std::move(zones)), zoneId_(std::move(zoneId)) {
    setObjectName(QStringLiteral("floorPlanEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar_ = new ui::AppBar(tolv::tr("Arrange floor plan"), this);
    pendingNote_ = new QWidget;
    pendingNote_->setObjectName(QStringLiteral("editorNotSavedYet"));
    auto* noteRow = new QHBoxLayout(pendingNote_);
    noteRow->setContentsMargins(0, 0, 8, 0);
    noteRow->setSpacing(4);
    noteRow->addWidget(new ui::Icon(QStringLiteral("cloud_upload"), 18));
    // Left empty here. rebuild() finds this label by its type and sets the text, so a second
    // QLabel put into the note ahead of it would receive the text instead.
    noteRow->addWidget(new QLabel);
    pendingNote_->hide();
    bar_->addAction(pendingNote_);
    look_ = new ui::IconButton(QStringLiteral("palette"));
    look_->setObjectName(QStringLiteral("editorLook"));
    connect(look_, &QAbstractButton::clicked, this, [this] { openLook().ignore(); });
    bar_->addAction(look_);
    save_ = ui::button(QString(), "filled");
    save_->setObjectName(QStringLiteral("editorSave"));
    save_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Nothing waits for the returned future here. save() catches a failed write itself and tells
    // the user in a bar, so dropping the future loses no error.
    connect(save_, &QPushButton::clicked, this, [this] { save().ignore(); });
    // A child of the button but in no layout, so refresh() has to place it by hand whenever the
    // button becomes busy.
    saveSpinner_ = new ui::CircularProgress(16, 2, save_);
    saveSpinner_->setFixedSize(16, 16);
    saveSpinner_->hide();
    bar_->addAction(save_);
    column->addWidget(bar_);

    auto* stackBox = new QWidget;
    stack_ = new QStackedLayout(stackBox);
    column->addWidget(stackBox, 1);

    editor_ = new QWidget;
    auto* editorColumn = new QVBoxLayout(editor_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    tabs_ = new QScrollArea;
    tabs_->setObjectName(QStringLiteral("editorZoneTabs"));
    tabs_->setFixedHeight(kTabsHeight);
    tabs_->setFrameShape(QFrame::NoFrame);
    tabs_->setWidgetResizable(true);
    tabs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editorColumn->addWidget(tabs_);
    auto* bodyBox = new QWidget;
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, bodyBox);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    canvas_ = new PlanEditorCanvas;
    canvas_->setObjectName(QStringLiteral("editorCanvas"));
    // Each gesture is one call on the session followed by a refresh. The point is captured by
    // value and handed on as the canvas reports it.
    connect(canvas_, &PlanEditorCanvas::tapped, this, [this](QPointF p) { edit([p](auto& s) { s.tapUp(p); }); });
    connect(canvas_, &PlanEditorCanvas::dragStarted, this, [this](QPointF p) { edit([p](auto& s) { s.panStart(p); }); });
    connect(canvas_, &PlanEditorCanvas::dragMoved, this, [this](QPointF p) { edit([p](auto& s) { s.panUpdate(p); }); });
    connect(canvas_, &PlanEditorCanvas::dragEnded, this, [this] { edit([](auto& s) { s.panEnd(); }); });
    connect(canvas_, &PlanEditorCanvas::deletePressed, this, &FloorPlanEditorScreen::deleteSelection);
    body_->addWidget(canvas_, 1);

    // What the panel may ask for. Most actions edit the session directly; the look sheet and
    // auto-arranging first open something over the page and edit later, through the same edit().
    PlanEditorPanelActions actions;
    actions.openLook = [this] { openLook().ignore(); };
    actions.addDecor = [this](DecorKind k) { edit([k](auto& s) { s.addDecor(k, nowMicros()); }); };
    actions.autoArrange = [this] { autoArrange().ignore(); };
    // Capturing by reference is enough here, since edit() runs the change before it returns and
    // does not keep it. A change that was stored or queued would need copies.
    actions.setShape = [this](const QString& id, TableShape shape) { edit([&](auto& s) { s.setShape(id, shape); }); };
    actions.grow = [this](double d) { edit([d](auto& s) { s.grow(d); }); };
    actions.rotate = [this] { edit([](auto& s) { s.rotate(); }); };
    actions.clearSelection = [this] { edit([](auto& s) { s.select(std::nullopt); }); };
    actions.duplicateDecor = [this](const QString& id) { edit([&](auto& s) { s.duplicateDecor(id, nowMicros()); }); };
    actions.deleteDecor = [this](const QString& id) { edit([&](auto& s) { s.deleteDecor(id); }); };
    actions.setText = [this](const QString& id, const QString& t) { edit([&](auto& s) { s.setDecorText(id, t); }); };
    panel_ = new PlanEditorPanel(std::move(actions));
    panelScroll_ = new QScrollArea;
    panelScroll_->setObjectName(QStringLiteral("editorPanelBox"));
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll_->setWidget(panel_);
    body_->addWidget(panelScroll_);
    editorColumn->addWidget(bodyBox, 1);
    stack_->addWidget(editor_);
    // Without a session refresh() hides the look and Save buttons and returns before it touches
    // canvas or panel, so this is valid although no plan has loaded.
    layoutBody();
    refresh();
}

// Read back from the layout, so there is no separate flag that could disagree with what
// layoutBody() last set.
bool FloorPlanEditorScreen::panelBeside() const { return body_->direction() == QBoxLayout::LeftToRight; }

void FloorPlanEditorScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    layoutBody();
}

// Runs on every resize and on every rebuild with a session, the latter because the style sheet
// carries theme colours. The dividing line goes on the panel's edge facing the canvas: left when
// beside it, top when below.
void FloorPlanEditorScreen::layoutBody() {
    const bool wide = width() >= kWideFrom;
    const QString line = QStringLiteral("1px solid ") + AppColors::css(AppColors::border());
    panelScroll_->setStyleSheet(
        QStringLiteral("QScrollArea#editorPanelBox { background: %1; border: none; %2: %3; }"
                       " #planEditorPanel { background: %1; }")
            .arg(AppColors::css(AppColors::surface()), wide ? QStringLiteral("border-left") : QStringLiteral("border-top"),
                 line));
    if (wide) {
        body_->setDirection(QBoxLayout::LeftToRight);
        panelScroll_->setFixedWidth(kPanelWidth);
        // setFixedHeight() in the other branch pins both the minimum and the maximum, so both have
        // to be released. Otherwise a panel that was once below the canvas would stay 230 high
        // when it moves to the side.
        panelScroll_->setMinimumHeight(0);
        panelScroll_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        body_->setDirection(QBoxLayout::TopToBottom);
        // The same release for the width: without it the panel would keep its 300 after the window
        // is made narrow.
        panelScroll_->setMinimumWidth(0);
        panelScroll_->setMaximumWidth(QWIDGETSIZE_MAX);
        panelScroll_->setFixedHeight(kPanelMaxHeight);
    }
    panel_->setLayoutWidth(wide ? kPanelWidth : width());
}

// Puts a loading or error page in front of the editor, taking the place of the previous one. The
// stack gives the page its parent; message_ remembers it until the next message or until the
// session is there.
void FloorPlanEditorScreen::showMessage(QWidget* w) {
    if (message_) {
        stack_->removeWidget(message_);
        // Deleted later rather than at once, because the Retry button on the old page may still be
        // inside its click handler when the next page arrives.
        message_->deleteLater();
    }
    message_ = w;
    stack_->addWidget(w);
    stack_->setCurrentWidget(w);
}

void FloorPlanEditorScreen::rebuild() {
    // The button's text may change below, and its size and the spinner's place are worked out only
    // when refresh() sees a new look. Clearing the remembered one forces that.
    saveLook_.clear();
    look_->setToolTip(tolv::tr("Plan look"));
    save_->setText(tolv::tr("Save"));
    bar_->setTitle(tolv::tr("Arrange floor plan"));
    pendingNote_->findChild<QLabel*>()->setText(tolv::tr("Not saved yet"));
    if (!session_) {
        // Watched only while there is no session. Once editing has begun, a provider that reloads
        // or fails cannot swap the editor for a loading or error page and take unsaved changes
        // with it. The error is tested before the data, so a failed load does not start a session.
        const auto& plans = watch(floorPlansProvider);
        if (plans.hasError()) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("editorLoadFailed"));
            auto* col = new QVBoxLayout(page);
            col->setContentsMargins(24, 24, 24, 24);
            col->addStretch(1);
            QLabel* text = ui::label(tolv::tr("Could not load the floor plans: {0}", failureText(plans.error())));
            text->setObjectName(QStringLiteral("editorLoadFailedText"));
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignCenter);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary())));
            col->addWidget(text);
            col->addSpacing(16);
            QPushButton* retry = ui::button(tolv::tr("Retry"), "filled");
            retry->setObjectName(QStringLiteral("editorRetry"));
            retry->setFixedWidth(200);
            connect(retry, &QPushButton::clicked, this, [this] { requireContainer().invalidate(floorPlansProvider); });
            col->addWidget(retry, 0, Qt::AlignHCenter);
            col->addStretch(1);
            showMessage(page);
            retry->setFocus();
        } else if (!plans.isData()) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("editorLoading"));
            auto* spinner = new ui::CircularProgress;
            spinner->setColour(AppColors::accent());
            (new QVBoxLayout(page))->addWidget(spinner, 0, Qt::AlignCenter);
            showMessage(page);
        } else {
            // Read once: later changes of the stored plans do not reach an open editor.
            session_.emplace(zones_, zoneId_, *plans.value());
        }
    }
    // Not an else of the block above: the run that creates the session must also go on to show it.
    if (session_) {
        // Has to come before refresh(): rebuildTabs() asks whether the tabs are visible within
        // this screen, and they are not while a message page is the current one.
        stack_->setCurrentWidget(editor_);
        if (message_) {
            stack_->removeWidget(message_);
            message_->deleteLater();
            message_ = nullptr;
        }
        // Forces the chips to be built anew even though zones and flags are the same, since they
        // take their colours when they are made.
        builtTabs_.clear();
        layoutBody();
        panel_->showSession(*session_, true);
    }
    refresh();
}

void FloorPlanEditorScreen::refresh() {
    // Nothing to look at or save until the plans are there.
    const bool ready = session_.has_value();
    // Pending counts as busy too, so Save stays disabled until the commit succeeds or fails,
    // however long the connection is away.
    const bool busy = saveState_ != SaveState::idle;
    // Restyled only when its state or the look changes, not on every step of a drag.
    const QString look = QStringLiteral("%1%2%3").arg(int(ready)).arg(int(busy)).arg(int(AppColors::themeId()));
    // A ready, idle editor gives "10" followed by the theme's number, and a busy one "11". While
    // dragging the string stays the same and the whole block is skipped.
    if (look != saveLook_) {
        saveLook_ = look;
        look_->setVisible(ready);
        save_->setVisible(ready);
        save_->setEnabled(ready && !busy);
        // A busy "Save" stays readable on every top bar: the accent, faded.
        QColor faded = AppColors::accent();
        faded.setAlphaF(0.6);
        save_->setStyleSheet(QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }")
                                 .arg(AppColors::css(faded), AppColors::css(AppColors::onAccent())));
        saveSpinner_->setColour(AppColors::onAccent());
        save_->setIcon(busy ? blankIcon() : ui::icon(QStringLiteral("check"), 18, AppColors::onAccent()));
        // Must precede the spinner's placing, which reads the button's height.
        save_->adjustSize();
        saveSpinner_->setVisible(busy);
        if (busy) {
            // Centres the 16 pixel spinner vertically: in a button 40 high its top is at 12.
            saveSpinner_->move(save_->style()->pixelMetric(QStyle::PM_ButtonMargin) + 8, (save_->height() - 16) / 2);
            saveSpinner_->raise();
        }
    }
    pendingNote_->setVisible(saveState_ == SaveState::pending);
    // Everything below dereferences the session, which is empty until the plans have loaded.
    if (!ready) return;
    canvas_->present(session_->plan(), session_->zone(), session_->editorHeight(), session_->selection());
    rebuildTabs();
    panel_->showSession(*session_);
}

void FloorPlanEditorScreen::rebuildTabs() {
    // With a single zone there is nothing to switch to, so the row gives its height to the canvas.
    tabs_->setVisible(session_ && session_->zones().size() > 1);
    // Asks about visibility relative to this screen, so tabs are also built before the screen
    // itself has been shown, when isVisible() would still be false.
    if (!tabs_->isVisibleTo(this)) return;
    // Sums up what the chips show. With zones a and b, a open and b changed, it is "a|a:0|b:1".
    // Most drag steps leave it as it was and the row is kept. Names are not part of it, so a new
    // name alone would not rebuild the row.
    QString key = session_->zoneId();
    for (const Zone& z : session_->zones()) key += QStringLiteral("|%1:%2").arg(z.id).arg(int(session_->isChanged(z.id)));
    if (key == builtTabs_) return;
    builtTabs_ = key;
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(12, 6, 12, 6);
    lay->setSpacing(8);
    for (const Zone& z : session_->zones()) {
        auto* chip = ui::chip(z.name + (session_->isChanged(z.id) ? QStringLiteral(" •") : QString()),
                              z.id == session_->zoneId());
        chip->setObjectName(QStringLiteral("editorZoneTab"));
        chip->setProperty("zoneId", z.id);
        connect(chip, &QPushButton::clicked, this, [this, chip, id = z.id] {
            switchZone(id);
            chip->setChecked(session_ && session_->zoneId() == id);  // the shown zone stays selected
        });
        lay->addWidget(chip);
    }
    lay->addStretch(1);
    tabs_->setWidget(row);
}

// The one way to change what is being edited. It does nothing before the plans have loaded or once
// the screen is leaving, so late callbacks from a sheet or dialog are dropped here. Each change is
// followed by a refresh, so callers need none of their own.
void FloorPlanEditorScreen::edit(const std::function<void(PlanEditorSession&)>& change) {
    if (!session_ || leaving_) return;
    change(*session_);
    refresh();
}

void FloorPlanEditorScreen::switchZone(const QString& zoneId) {
    edit([&](PlanEditorSession& s) { s.switchZone(zoneId); });
}

void FloorPlanEditorScreen::deleteSelection() {
    if (!session_) return;
    // A copy, so the id passed on does not depend on the selection, which the deletion may change.
    const auto sel = session_->selection();
    if (sel && sel->type == ItemType::decor) edit([&](PlanEditorSession& s) { s.deleteDecor(sel->id); });
}

void FloorPlanEditorScreen::showBar(const QString& text, const QColor& background) {
    ui::BarOptions bar;
    bar.text = text;
    bar.background = background;
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}

// Can be reached from requestBack() and from a save that finishes; the flag makes the second call
// do nothing, so closed() is emitted once.
void FloorPlanEditorScreen::leave() {
    if (leaving_) return;
    leaving_ = true;
    emit closed();
    hide();
    // Not a plain delete: the callers are coroutines of this very object and still have to run to
    // their end.
    deleteLater();
}

async::Future<void> FloorPlanEditorScreen::requestBack() {
    if (leaving_) co_return;
    if (!session_ || !session_->hasChanges()) {
        leave();
        co_return;
    }
    async::Future<bool> asked =
        ui::confirm(ui::OverlayHost::of(this), tolv::tr("Discard changes?"),
                    tolv::tr("The changes to the floor plan have not been saved."), tolv::tr("Keep editing"),
                    tolv::tr("Discard"), QStringLiteral("error"));
    const bool discard = co_await async::whileAlive(this, std::move(asked));
    // leaving_ is checked again because a save already under way may have finished and closed the
    // editor while the question was open.
    if (!discard || leaving_) co_return;
    session_->discardChanges();
    leave();
}

async::Future<void> FloorPlanEditorScreen::save() {
    if (!session_ || saveState_ != SaveState::idle || leaving_) co_return;
    if (!session_->hasChanges()) {
        leave();
        co_return;
    }
    // This copy is both what is written and what is later marked as saved. Asking the session
    // again after the wait would include edits that were never sent.
    const std::vector<FloorPlan> plans = session_->plansToSave();
    saveState_ = SaveState::saving;
    refresh();
    try {
        // Not held across the wait: the controller may hold the commit this frame waits on.
        async::Future<PlanSaveResult> saving = read(floorPlansControllerProvider)->saveAll(plans);
        const PlanSaveResult result = co_await async::whileAlive(this, std::move(saving));
        // The write was accepted but its outcome is open, so the screen shows the note and then
        // waits on the commit itself. If that fails, the same handler below runs as for a write
        // refused at once.
        if (result.state == PlanSaveState::stillSaving) {
            // Not saved until the commit says so; a refusal may still come.
            saveState_ = SaveState::pending;
            refresh();
            showBar(tolv::tr("The floor plan is not saved yet; it is written as soon as the connection is back."),
                    AppColors::accent());
            async::Future<void> commit = result.commit;
            co_await async::whileAlive(this, std::move(commit));
        }
    } catch (...) {
        const QString text = failureText(std::current_exception());
        // Back to idle so the user can try again. markSaved() has not been reached, so the zones
        // keep their changed flags and the next save sends them.
        saveState_ = SaveState::idle;
        refresh();
        showBar(tolv::tr("Could not save the floor plan: {0}", text), AppColors::error());
        co_return;
    }
    // Told exactly what was written. If a zone was edited during the wait, it still differs from
    // that, hasChanges() stays true and the editor remains open instead of leaving.
    session_->markSaved(plans);
    showBar(tolv::tr("Floor plan saved"), AppColors::success());
    if (!session_->hasChanges()) {
        leave();
        co_return;
    }
    // Edits made while the commit was pending stay flagged for the next save.
    saveState_ = SaveState::idle;
    refresh();
}

async::Future<void> FloorPlanEditorScreen::openLook() {
    if (!session_ || leaving_) co_return;
    // Taken by value, because each change made in the sheet alters the session's plan while this
    // coroutine is suspended.
    const FloorPlan plan = session_->plan();
    const QString zoneName = session_->zone().name;
    // Changes are applied as the sheet reports them, not when it closes, so the canvas behind it
    // follows along. The callback is tied to this screen, which may go before the sheet does.
    std::function<void(const FloorPlan&)> onChange = async::whileAlive(this, [this](const FloorPlan& p) {
        edit([&](PlanEditorSession& s) { s.update(p); });
    });
    async::Future<void> sheet = showPlanLookSheet(ui::OverlayHost::of(this), plan, zoneName, std::move(onChange));
    co_await async::whileAlive(this, std::move(sheet));
}

async::Future<void> FloorPlanEditorScreen::autoArrange() {
    if (!session_ || leaving_) co_return;
    async::Future<bool> asked = ui::confirm(
        ui::OverlayHost::of(this), tolv::tr("Auto-arrange tables?"),
        tolv::tr("Every table of {0} goes back to a tidy grid. Bar, walls and other elements stay.", session_->zone().name),
        tolv::tr("Cancel"), tolv::tr("Arrange"));
    const bool yes = co_await async::whileAlive(this, std::move(asked));
    // Only the answer yes changes anything, and edit() checks again that the screen has not begun
    // to leave during the question.
    if (yes) edit([](PlanEditorSession& s) { s.autoArrange(); });
}

}  // namespace tolv
