/*
 * Shows one of three stacked pages (spinner, load error, or tiles with the PIN pad) and drives the
 * operator listing and the PIN sign-in. rebuild() follows the pairing and posts load() when the
 * business unit changes; load() and the input handlers change the state members, and render() then
 * copies that state into the widgets. Taps and physical keys share the press methods, which let
 * PinEntry decide whether to ignore the input, redraw or submit(). Both coroutines catch their own
 * failures, because their callers ignore the returned futures.
 */
#include "features/operator/presentation/operator_picker_screen.h"

#include <QBoxLayout>
#include <QEvent>
#include <algorithm>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "core/errors/failure_text.h"
#include "core/i18n/language_toggle_button.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/operator/application/operator_providers.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/operator/presentation/unpair_device_action.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/presentation/setup_form.h"
#include "platform/async/event_loop.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/centered_scroll_column.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/max_extent_grid.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// Builds a page with its items centred both ways: the equal stretches above and below share the
// spare height. The items are created without a parent, and setParent hands their ownership to the
// page.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> items, int spacing) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    column->addStretch(1);
    for (QWidget* w : items) {
        w->setParent(page);
        column->addWidget(w, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

}  // namespace

OperatorPickerScreen::OperatorPickerScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("operatorPickerScreen"));
    // The screen itself has to be able to take the focus, or keyPressEvent would see no typed
    // digits before a child widget is focused.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    appBar_ = new ui::AppBar({}, this);
    language_ = new LanguageToggleButton(appBar_);
    unpair_ = new UnpairDeviceAction(appBar_);
    appBar_->addAction(language_);
    appBar_->addAction(unpair_);
    outer->addWidget(appBar_);

    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    spinner_ = new ui::CircularProgress();
    loadingPage_ = centred(stack_, {spinner_}, 0);
    stack_->addWidget(loadingPage_);

    // The message takes the column's whole width, so that a long failure wraps into
    // full lines and scrolls rather than being cut.
    auto* errorColumn = new ui::CenteredScrollColumn(520, 24, true, stack_);
    errorIcon_ = new ui::Icon(QStringLiteral("error_outline"), 40);
    errorText_ = new QLabel;
    errorText_->setObjectName(QStringLiteral("operatorLoadError"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    retry_ = ui::button({}, QStringLiteral("outlined"));
    retry_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retry_->setMinimumWidth(160);
    connect(retry_, &QPushButton::clicked, this, [this] { retry(); });
    errorColumn->addWidget(errorIcon_, 0, Qt::AlignHCenter);
    errorColumn->addSpacing(16);
    errorColumn->addWidget(errorText_);
    errorColumn->addSpacing(16);
    errorColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    errorPage_ = errorColumn;
    stack_->addWidget(errorPage_);

    body_ = new QWidget(stack_);
    body_->setObjectName(QStringLiteral("operatorPickerBody"));
    bodyLayout_ = new QBoxLayout(QBoxLayout::TopToBottom, body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);

    gridArea_ = new QScrollArea(body_);
    gridArea_->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so the grid gets its columns from the visible width
    // and no horizontal scroll bar is needed.
    gridArea_->setWidgetResizable(true);
    gridArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* gridCanvas = new QWidget;
    auto* gridColumn = new QVBoxLayout(gridCanvas);
    gridColumn->setContentsMargins(24, kGridInsetV, 24, kGridInsetV);
    ui::GridOptions options;
    options.maxExtent = OperatorTile::kMaxExtent;
    options.spacing = OperatorTile::kGap;
    options.runSpacing = OperatorTile::kGap;
    options.aspectRatio = 1;
    grid_ = new ui::MaxExtentGrid(options, gridCanvas);
    empty_ = new QLabel(gridCanvas);
    empty_->setObjectName(QStringLiteral("noOperators"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    gridColumn->addWidget(grid_);
    // The factor of 1 takes the spare height ahead of the zero stretch below, so the message is
    // centred in the whole area when the grid is hidden.
    gridColumn->addWidget(empty_, 1);
    gridColumn->addStretch(0);
    gridArea_->setWidget(gridCanvas);
    gridArea_->viewport()->setAutoFillBackground(false);
    // The filter calls fitTiles(), which uses grid_, so it is installed only after the grid
    // exists. The viewport is watched rather than the screen because its height is the room the
    // tiles really have.
    gridArea_->viewport()->installEventFilter(this);
    gridCanvas->setAutoFillBackground(false);

    divider_ = new QFrame(body_);
    divider_->setObjectName(QStringLiteral("pickerDivider"));
    pad_ = new PinPad(body_);
    connect(pad_, &PinPad::digitPressed, this, [this](QChar d) { pressDigit(d); });
    connect(pad_, &PinPad::backspacePressed, this, [this] { pressBackspace(); });

    bodyLayout_->addWidget(gridArea_, 1);
    bodyLayout_->addWidget(divider_);
    bodyLayout_->addWidget(pad_, 1);
    stack_->addWidget(body_);
    // Needs the body's layout, grid area, divider and pad, so it comes last. It gives the body a
    // valid arrangement before the first resize event.
    applyLayout();
}

// Searches the tiles built so far. Until render() has reached the body page after a load, a listed
// operator has no tile and the result is nullptr.
OperatorTile* OperatorPickerScreen::tileFor(const QString& uid) const {
    for (OperatorTile* t : tiles_)
        if (t->op().uid == uid) return t;
    return nullptr;
}

void OperatorPickerScreen::rebuild() {
    const auto& pairing = watch(pairedDeviceProvider);
    pairing_.reset();
    if (pairing.isData() && pairing.value()->has_value()) pairing_ = **pairing.value();
    // An empty loadedBusinessUnit_ differs from every id, so the first pairing and a retry both
    // load. The id is recorded before the load is posted, so a further rebuild for the same unit
    // does not post a second one. A change of only the unit's name reloads nothing, but render()
    // still updates the title.
    if (pairing_ && loadedBusinessUnit_ != pairing_->businessUnitId) {
        loadedBusinessUnit_ = pairing_->businessUnitId;
        // The posted call runs later, when pairing_ may already hold another device or none, so it
        // carries its own copy.
        const PairedDevice device = *pairing_;
        // After this frame, and only while the screen is still shown.
        async::post(async::whileAlive(this, [this, device] { load(device).ignore(); }));
    }
    render();
}

// Takes the device by value, since the coroutine outlives the caller's statement. Its result is
// applied only if the unit is still the recorded one: a list for unit A that arrives after the
// till moved to unit B is dropped, and loading_ is left for B's own load to clear.
async::Future<void> OperatorPickerScreen::load(PairedDevice device) {
    // The repository is not held across the wait: it may hold the promise waited on.
    std::optional<QList<PosOperator>> listed;
    std::exception_ptr failure;
    try {
        listed = co_await async::whileAlive(
            this, read(operatorRepositoryProvider)->listForBusinessUnit(device.companyId, device.businessUnitId));
    } catch (...) {
        failure = std::current_exception();
    }
    // A list of a business unit the till no longer shows is not applied.
    if (loadedBusinessUnit_ != device.businessUnitId) co_return;
    if (failure) {
        loadError_ = failureText(failure);
    } else {
        // Without a failure the await has filled listed, so the dereference is valid. An empty
        // list is a success too and leads to the "No operators" text, not to the error page.
        operators_ = *listed;
        tilesDirty_ = true;
    }
    loading_ = false;
    render();
}

// Shows the spinner at once, then forgets the recorded unit. That makes the comparison in
// rebuild() differ again; without the reset the scheduled rebuild would find the same unit and
// load nothing.
void OperatorPickerScreen::retry() {
    loading_ = true;
    loadError_.clear();
    loadedBusinessUnit_.reset();
    render();
    scheduleRebuild();
}

void OperatorPickerScreen::selectOperator(const PosOperator& op) {
    // The tiles stay clickable during a sign-in. Switching then would clear the PIN and pin the
    // running attempt's failure message on the newly chosen operator.
    if (entry_.signingIn()) return;
    selected_ = op;
    // selected_ and the entry's uid are set together, so whenever the entry accepts keys, submit()
    // has an operator whose e-mail it can use.
    entry_.select(op.uid);
    render();
}

void OperatorPickerScreen::pressDigit(QChar digit) {
    const PinEntry::Result r = entry_.digit(digit);
    if (r == PinEntry::Result::Ignored) return;
    // submit() renders by itself once the sign-in is marked as running, so the fourth digit and
    // the locked pad appear in one step.
    if (r == PinEntry::Result::Submit)
        submit().ignore();
    else
        render();
}

void OperatorPickerScreen::pressBackspace() {
    if (entry_.backspace() != PinEntry::Result::Ignored) render();
}

void OperatorPickerScreen::pressEnter() {
    if (entry_.enter() == PinEntry::Result::Submit) submit().ignore();
}

// Marks the entry as signing in before the wait, so that further digits, Enter and tile taps are
// refused and one attempt runs at a time. The code after the wait touches members, and a
// successful sign-in can take the screen away, so the wait is tied to the screen's life.
async::Future<void> OperatorPickerScreen::submit() {
    const QString email = selected_ ? selected_->email : QString();
    const QString pin = entry_.pin();
    entry_.beginSignIn();
    render();
    std::exception_ptr failure;
    try {
        co_await async::whileAlive(this, read(operatorRepositoryProvider)->signIn(email, pin));
    } catch (...) {
        failure = std::current_exception();
    }
    // Message and emptied PIN are in place before the keys are enabled again. On success the PIN
    // stays, and the lock is released in both cases; otherwise the pad would remain dead.
    if (failure) entry_.signInFailed(signInFailureMessage(failure));
    entry_.signInEnded();
    render();
}

void OperatorPickerScreen::keyPressEvent(QKeyEvent* e) {
    const auto key = pinKeyFor(e->key());
    if (!key) {
        // Keys the pad does not know go to the base class, so they keep their usual handling.
        state::ConsumerWidget::keyPressEvent(e);
        return;
    }
    switch (key->kind) {
    case PinKey::Kind::Digit: pressDigit(key->digit); break;
    case PinKey::Kind::Backspace: pressBackspace(); break;
    case PinKey::Kind::Enter: pressEnter(); break;
    }
    e->accept();
}

void OperatorPickerScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    applyLayout();
}

void OperatorPickerScreen::showEvent(QShowEvent* e) {
    state::ConsumerWidget::showEvent(e);
    // Gives the keyboard to the screen so a PIN can be typed without first clicking the pad, but
    // leaves the focus alone if a child already has it.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

void OperatorPickerScreen::applyLayout() {
    // The body is as wide as the screen; its width decides before it is laid out.
    layout_ = pickerLayoutFor(width());
    if (layout_ == PickerLayout::SideBySide) {
        bodyLayout_->setDirection(QBoxLayout::LeftToRight);
        // Grid and pad share the width 3 to 2: at 1000 px the divider takes 1 and about 599 and
        // 400 remain.
        bodyLayout_->setStretchFactor(gridArea_, 3);
        bodyLayout_->setStretchFactor(pad_, 2);
        divider_->setMinimumSize(1, 0);
        // Both limits are set in each branch because the divider changes its direction. Without
        // lifting the other maximum, the old 1 px limit would shrink the line to a dot.
        divider_->setMaximumSize(1, QWIDGETSIZE_MAX);
    } else {
        bodyLayout_->setDirection(QBoxLayout::TopToBottom);
        bodyLayout_->setStretchFactor(gridArea_, 1);
        bodyLayout_->setStretchFactor(pad_, 1);
        divider_->setMinimumSize(0, 1);
        divider_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    }
    // Equal halves however tall the content wants to be.
    gridArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pad_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool OperatorPickerScreen::eventFilter(QObject* watched, QEvent* e) {
    // Only observes the event; the base class's answer is returned, so the viewport still handles
    // its own resize.
    if (watched == gridArea_->viewport() && e->type() == QEvent::Resize) fitTiles();
    return state::ConsumerWidget::eventFilter(watched, e);
}

void OperatorPickerScreen::fitTiles() {
    // On a short screen the pad keeps the height its keys need, and the tiles shrink so
    // that a whole row stays in view, down to a size that still holds the badge and two
    // lines of the name; below that the grid scrolls.
    const double room = gridArea_->viewport()->height() - 2 * kGridInsetV;
    // A viewport 200 px high leaves 200 - 2 * 16 = 168 px, which is then held between the tile's
    // smallest and largest size.
    const double extent = std::clamp(room, double(OperatorTile::kMinExtent), double(OperatorTile::kMaxExtent));
    ui::GridOptions options = grid_->gridLayout()->options();
    // Width-only resizes often give the same extent, and returning here spares the grid a needless
    // new layout.
    if (options.maxExtent == extent) return;
    options.maxExtent = extent;
    grid_->gridLayout()->setOptions(options);
}

void OperatorPickerScreen::rebuildTiles() {
    grid_->clear();
    tiles_.clear();
    for (const PosOperator& op : operators_) {
        auto* tile = new OperatorTile(op, grid_);
        // The handler captures its own copy of the operator, because operators_ is replaced by the
        // next successful load.
        connect(tile, &QAbstractButton::clicked, this, [this, op] { selectOperator(op); });
        grid_->addTile(tile);
        tiles_ << tile;
    }
    tilesDirty_ = false;
}

// Copies the state into the widgets and may be called after any change. Loading wins over an
// error, and an error over the body. Texts and colours are read anew on each call, so a render
// also picks up a changed language or theme.
void OperatorPickerScreen::render() {
    appBar_->setTitle(pairing_ ? pairing_->businessUnitName : tolv::tr("Select operator"));

    if (loading_) {
        spinner_->setColour(AppColors::accent());
        stack_->setCurrentWidget(loadingPage_);
        return;
    }
    if (!loadError_.isEmpty()) {
        errorIcon_->setColour(AppColors::error());
        errorText_->setText(tolv::tr("Could not load operators: {0}", loadError_));
        errorText_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                                      .arg(AppColors::css(AppColors::textSecondary())));
        retry_->setText(tolv::tr("Retry"));
        stack_->setCurrentWidget(errorPage_);
        return;
    }
    stack_->setCurrentWidget(body_);
    // Reached only when the body is shown, so a list that arrives earlier stays marked as dirty
    // until then. The selection is kept by uid outside the tiles and is put back on the new ones
    // below.
    if (tilesDirty_) rebuildTiles();
    grid_->setVisible(!operators_.isEmpty());
    empty_->setVisible(operators_.isEmpty());
    empty_->setText(tolv::tr("No operators assigned to this business unit."));
    empty_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                              .arg(AppColors::css(AppColors::textSecondary())));
    const QString selectedUid = entry_.selectedUid().value_or(QString());
    for (OperatorTile* tile : tiles_) {
        // The optional is tested as well, because without a selection selectedUid is empty and
        // would match an operator whose uid is an empty text.
        tile->setSelected(entry_.selectedUid() && tile->op().uid == selectedUid);
        // setSelected() does nothing when the flag is unchanged, so this asks for the repaint that
        // new theme colours need.
        tile->update();
    }
    divider_->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::css(AppColors::border())));
    pad_->present(entry_, selected_ ? selected_->displayName : tolv::tr("Pick your name"));
}

}  // namespace tolv
