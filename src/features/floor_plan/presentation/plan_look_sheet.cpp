/*
 * Builds the bottom sheet that edits a floor plan's look and turns choices into whole new plans.
 * The controls do not edit plan_ themselves: their changes reach set, which stores the new plan,
 * rebuilds the content from it and then emits planChanged, so no control has state to keep in
 * step. A photo takes a longer path: pickPhoto reads the file on the calling thread, a pool thread
 * compresses it, and photoDone applies the result on the application's thread unless a later
 * choice has been made. The grip and the host's resize events share one height fraction, which
 * setHeightFraction clamps and turns into pixels.
 */
#include "features/floor_plan/presentation/plan_look_sheet.h"

#include <QApplication>
#include <cmath>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainterPath>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/floor_textures.h"
#include "features/floor_plan/presentation/plan_photo_compress.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

// One floor tile: the pattern in a rounded square, the label below.
class FloorSwatch : public QWidget {
public:
    // Every value is fixed for the tile's lifetime; a change of selection, photo or busy state
    // shows only because rebuild makes new tiles. The spinner exists only on a busy photo tile,
    // and its size here is provisional until resizeEvent fits it to the tile.
    FloorSwatch(PlanFloorKind kind, bool current, bool hasPhoto, bool busy, std::function<void()> tap)
        : kind_(kind), current_(current), hasPhoto_(hasPhoto), busy_(busy), tap_(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(tolv::tr(kind.englishLabel()));
        if (kind_ == PlanFloorKind::photo && busy_) {
            spinner_ = new ui::CircularProgress(28, 3, this);
            spinner_->setObjectName(QStringLiteral("photoSpinner"));
        }
    }
    // The glyph the photo tile shows when it is not busy.
    QString photoGlyph() const {
        return hasPhoto_ ? QStringLiteral("image") : QStringLiteral("add_photo_alternate");
    }
    bool hasHeightForWidth() const override { return true; }
    // The 24 extra pixels are the label strip under the square, and paintEvent and resizeEvent
    // subtract the same 24. A tile 96 wide is 120 high, which agrees with sizeHint.
    int heightForWidth(int w) const override { return w + 24; }
    QSize sizeHint() const override { return {96, 120}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height() - 24);
        // The inset of 1.5 is half the 3 pixel frame of the current tile, so the thick stroke
        // stays inside the widget instead of being cut at its edge.
        const QRectF square(1.5, 1.5, side - 3, side - 3);
        QPainterPath clip;
        clip.addRoundedRect(square, 12, 12);
        p.save();
        p.setClipPath(clip);
        if (kind_ == PlanFloorKind::photo) {
            p.fillRect(square, AppColors::surfaceHigh());
            if (!busy_) ui::paintGlyph(p, square, photoGlyph(), std::max(20, int(side / 3)), AppColors::textSecondary());
        } else {
            // Patterns are painted in a fixed 160 by 160 space and scaled to the tile, so their
            // proportions do not depend on its size. The offset is divided by the scale because
            // translate works in scaled units: with a square 96 wide the scale is 0.6 and the
            // offset 1.5 * 160 / 96 = 2.5, which lands back on 1.5 pixels.
            p.scale(square.width() / 160, square.height() / 160);
            p.translate(square.topLeft() * 160 / square.width());
            paintFloorKind(p, QRectF(0, 0, 160, 160), kind_);
        }
        // Drops the clip and the scale before the frame and the label are drawn; under the clip
        // the outer half of the frame and the whole label would be lost.
        p.restore();
        p.setPen(current_ ? QPen(QColor(0x2F, 0x7C, 0xF6), 3) : QPen(AppColors::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square, 12, 12);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(current_ ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(AppColors::textPrimary());
        const QString text = QFontMetrics(f).elidedText(tolv::tr(kind_.englishLabel()), Qt::ElideRight, width());
        p.drawText(QRectF(0, side + 2, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, text);
        if (hasFocus()) {
            p.setPen(QPen(AppColors::accent(), 1, Qt::DashLine));
            p.drawRoundedRect(square.adjusted(3, 3, -3, -3), 10, 10);
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (!spinner_) return;
        const int side = std::min(width(), height() - 24);
        // A quarter of the square, kept between 20 and 36 pixels: a side of 96 gives 24, placed at
        // 36, 36 so that it is centred in the square and not in the whole tile.
        const int d = std::clamp(side / 4, 20, 36);
        spinner_->setDiameter(d);
        spinner_->setGeometry((side - d) / 2, (side - d) / 2, d, d);
    }
    void mouseReleaseEvent(QMouseEvent*) override { tap_(); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) tap_();
        else QWidget::keyPressEvent(e);
    }

private:
    PlanFloorKind kind_;
    bool current_, hasPhoto_, busy_;
    std::function<void()> tap_;
    ui::CircularProgress* spinner_ = nullptr;
};

// The grip on the sheet's top edge: dragging it sets how much of the window the sheet
// takes; let go low enough, it closes the sheet.
class SheetGrip : public QWidget {
public:
    explicit SheetGrip(PlanLookSheet* sheet) : sheet_(sheet) {
        setObjectName(QStringLiteral("lookSheetGrip"));
        setFixedHeight(24);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(tolv::tr("Drag to resize"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::textMuted());
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 10, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are needed because the grip moves with the sheet's edge while it is
        // dragged, so a position relative to the grip would shift under the pointer.
        pressY_ = e->globalPosition().y();
        startFraction_ = sheet_->heightFraction();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressY_) return;
        const double window = sheet_->windowHeight();
        // Upwards is positive: from 0.75 in a window 800 high, 100 pixels up asks for 0.875. The
        // wish is kept unclamped, apart from the sheet's own clamped fraction, so a pull far below
        // the minimum can be told from one that just reaches it.
        if (window > 0) wanted_ = startFraction_ + (*pressY_ - e->globalPosition().y()) / window;
        sheet_->setHeightFraction(wanted_);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!pressY_) return;
        pressY_.reset();
        if (wanted_ < PlanLookSheet::kMinHeightFraction - 0.1)
            if (auto* layer = ui::ModalLayer::containing(this)) layer->dismiss();
        wanted_ = sheet_->heightFraction();
    }

private:
    PlanLookSheet* sheet_;
    std::optional<double> pressY_;
    double startFraction_ = 0, wanted_ = 0;
};

// Takes the style by value and lets change edit that copy, so the caller's style, usually
// plan_.style, stays untouched until the result goes through setStyle or set.
template <class F>
PlanStyle styled(PlanStyle style, F change) {
    change(style);
    return style;
}

}  // namespace

QString planViewGlyph(PlanViewKind kind) {
    switch (PlanViewKind::Value(kind)) {
    case PlanViewKind::simple: return QStringLiteral("crop_square");
    case PlanViewKind::hd: return QStringLiteral("hd");
    case PlanViewKind::iso: return QStringLiteral("view_in_ar");
    }
    // Reached only by a value outside the three cases; the chip is then built without an icon,
    // since an empty glyph is skipped.
    return {};
}

namespace {

// An empty image string counts as no photo, the same as an unset one.
bool hasPhoto(const FloorPlan& plan) { return plan.backgroundImage && !plan.backgroundImage->isEmpty(); }

// The text is translated before it is put in upper case, so the lookup sees the English text as
// written.
QLabel* heading(const QString& english) {
    QLabel* l = ui::label(tolv::tr(english).toUpper());
    QFont f = l->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    return l;
}

}  // namespace

// The layout around the content is made once; only what is inside body_ is replaced later. rebuild
// comes last because it needs both content_ and body_.
PlanLookSheet::PlanLookSheet(FloorPlan plan, QString zoneName, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), zoneName_(std::move(zoneName)) {
    choose_ = [this]() -> std::optional<QString> {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          tolv::tr("images") + " (" + planPhotoPatterns() + ")");
        // The dialog returns an empty name when it is cancelled, which becomes nullopt so that
        // pickPhoto stops before it changes anything.
        if (file.isEmpty()) return std::nullopt;
        return file;
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetGrip(this));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    content_ = new QWidget;
    body_ = new QVBoxLayout(content_);
    body_->setContentsMargins(20, 12, 20, 20);
    body_->setSpacing(10);
    scroll->setWidget(content_);
    rebuild();
}

double PlanLookSheet::windowHeight() const {
    // Without a host, or once it has been destroyed and the QPointer has become null, the height
    // of the sheet's own top-level window is used.
    const QWidget* window = host_ ? host_.data() : this->window();
    return window ? window->height() : 0;
}

// The clamped fraction is stored even when the window has no height yet, so a later call can apply
// it. At 0.75 a window 800 high gives a sheet 600 high.
void PlanLookSheet::setHeightFraction(double fraction) {
    fraction_ = std::clamp(fraction, kMinHeightFraction, kMaxHeightFraction);
    if (const double window = windowHeight(); window > 0) setFixedHeight(int(std::lround(window * fraction_)));
}

void PlanLookSheet::followHeightOf(ui::OverlayHost* host) {
    // The filter leaves the old host first, so only one host drives the height. A null host is
    // allowed and ends the following.
    if (host_) host_->removeEventFilter(this);
    host_ = host;
    if (host_) host_->installEventFilter(this);
    setHeightFraction(fraction_);
}

bool PlanLookSheet::eventFilter(QObject* watched, QEvent* e) {
    if (watched == host_ && e->type() == QEvent::Resize) setHeightFraction(fraction_);
    // The resize is only observed, not consumed, so the host still handles it as usual.
    return QWidget::eventFilter(watched, e);
}

void PlanLookSheet::setFileChooser(std::function<std::optional<QString>()> choose) { choose_ = std::move(choose); }

// At least three columns, else one for each full 96 pixels: 480 gives 5, while 200 would give 2
// and is raised to 3. The floor of three also keeps the divisions in rebuild away from zero.
int PlanLookSheet::floorColumns(double width) { return std::max(3, int(std::floor(width / 96))); }

void PlanLookSheet::set(const FloorPlan& plan) {
    // The order matters: rebuild reads plan_, and listeners of planChanged find the sheet already
    // showing the plan they receive. Nothing is compared, so choosing the current value again is
    // reported too.
    plan_ = plan;
    rebuild();
    emit planChanged(plan_);
}

void PlanLookSheet::setStyle(const PlanStyle& style) {
    FloorPlan::Changes c;
    c.style = style;
    set(plan_.copyWith(c));
}

void PlanLookSheet::chooseFloor(PlanFloorKind kind) {
    // The photo floor needs a picture, so without one the tap opens the chooser, and the floor
    // changes only when photoDone succeeds. With a photo already in the plan the tap just selects
    // it.
    if (kind == PlanFloorKind::photo && !hasPhoto(plan_)) {
        pickPhoto();
        return;
    }
    setStyle(styled(plan_.style, [&](PlanStyle& s) { s.floor = kind; }));
}

// A plan whose floor is the photo falls back to light wood in the same change, so no plan is
// reported that shows a photo it no longer has. Any other floor is kept.
void PlanLookSheet::removePhoto() {
    PlanStyle style = plan_.style;
    if (style.floor == PlanFloorKind::photo) style.floor = PlanFloorKind::woodLight;
    FloorPlan::Changes c;
    c.style = style;
    c.clearBackground = true;
    set(plan_.copyWith(c));
}

void PlanLookSheet::pickPhoto() {
    // An empty chooser function counts as a cancelled choice.
    const std::optional<QString> file = choose_ ? choose_() : std::nullopt;
    if (!file) return;
    // The number is taken only after a file was chosen, so cancelling the dialog leaves an earlier
    // photo still being compressed valid. Every path from here ends in photoDone, which balances
    // inFlight_.
    const int request = ++photoRequest_;
    ++inFlight_;
    busy_ = true;
    rebuild();
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        photoDone(request, {}, f.errorString());
        return;
    }
    // Bounded: a photo file larger than this is no photo a venue takes.
    if (f.size() > 64 * 1024 * 1024) {
        photoDone(request, {}, "photo too large");
        return;
    }
    // The file is read here, on the calling thread, after the size check, so an oversized file is
    // never loaded into memory. Only the compression moves to the pool.
    QByteArray bytes = f.readAll();
    auto done = async::whileAlive(
        this, [this, request](const QString& text, const QString& failure) { photoDone(request, text, failure); });
    // On the shared pool, which the application waits for when it quits.
    QThreadPool::globalInstance()->start([done, bytes = std::move(bytes)] {
        // This runs on a pool thread and must not touch widgets or plan_; it works on its own
        // bytes only. The outcome travels on as two strings, and photoDone takes an empty failure
        // as success.
        const auto result = compressPlanPhoto(bytes);
        const QString text = std::holds_alternative<QString>(result) ? std::get<QString>(result) : QString();
        const QString failure =
            std::holds_alternative<PlanPhotoFailure>(result) ? std::get<PlanPhotoFailure>(result).message : QString();
        // Posts the call to the thread of qApp, since photoDone rebuilds widgets.
        QMetaObject::invokeMethod(qApp, [done, text, failure] { done(text, failure); });
    });
}

void PlanLookSheet::photoDone(int request, const QString& text, const QString& failure) {
    // Counted down before the check below, because superseded requests were counted too. If
    // requests 1 and 2 are running and 1 ends first, inFlight_ drops to 1 and the spinner stays
    // for 2.
    --inFlight_;
    if (request != photoRequest_) return;  // a later choice is on its way
    // Must come before either rebuild below, or the new photo tile would still get a spinner.
    busy_ = false;
    if (!failure.isEmpty()) {
        rebuild();
        const QString message = tolv::tr("Could not read the photo: {0}", failure);
        emit photoFailed(message);
        // The bar is shown only where an overlay host is found; the signal goes out either way.
        if (auto* host = ui::OverlayHost::of(this)) {
            ui::BarOptions bar;
            bar.text = message;
            ui::showTransientBar(host, bar);
        }
        return;
    }
    FloorPlan::Changes c;
    // Starts from the style as it is now, not as it was when the file was chosen, so changes made
    // during compression survive. Floor and image go into one change, so listeners never see one
    // without the other.
    c.style = styled(plan_.style, [](PlanStyle& s) { s.floor = PlanFloorKind::photo; });
    c.backgroundImage = text;
    set(plan_.copyWith(c));
}

void PlanLookSheet::resizeEvent(QResizeEvent*) {
    // Rebuilds only when the column count changes, not on each pixel of a resize. The 40 is the
    // left and right margins of body_, 20 each: a content 520 wide gives 5 columns, one 500 wide
    // gives 4.
    if (floorColumns(content_->width() - 40) != builtColumns_) rebuild();
}

void PlanLookSheet::rebuild() {
    while (QLayoutItem* item = body_->takeAt(0)) {
        // Deletion is deferred because rebuild often runs inside a signal or tap of one of these
        // very widgets; deleting it at once would destroy the sender while its handler is still
        // running. The layout item is not a QObject in use and can go immediately.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const PlanStyle st = plan_.style;
    QLabel* title = ui::label(tolv::tr("Plan look"), "title");
    body_->addWidget(title);
    QLabel* saved = ui::label(tolv::tr("Saved for {0} with the plan", zoneName_));
    saved->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
    body_->addWidget(saved);

    // Adds a row with one chip for each value, the current one marked. apply and v are copied into
    // the click handler, since both must outlive this call. The handlers read plan_.style when
    // clicked rather than st, so they change the latest style.
    const auto chips = [this](auto values, auto current, auto label, auto apply, auto glyph) {
        auto* row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(8);
        for (auto v : values) {
            QPushButton* c = ui::chip(label(v), v == current);
            if (const QString g = glyph(v); !g.isEmpty()) {
                c->setIcon(ui::icon(g, 18));
                c->setIconSize(QSize(18, 18));
            }
            QObject::connect(c, &QPushButton::clicked, this, [apply, v] { apply(v); });
            lay->addWidget(c);
        }
        lay->addStretch();
        body_->addWidget(row);
    };
    body_->addWidget(heading("View"));
    chips(PlanViewKind::values(), PlanViewKind::Value(st.view), [](auto v) { return tolv::tr(PlanViewKind(v).englishLabel()); },
          [this](auto v) { setStyle(styled(plan_.style, [&](PlanStyle& s) { s.view = PlanViewKind(v); })); },
          [](auto v) { return planViewGlyph(PlanViewKind(v)); });

    body_->addWidget(heading("Floor / background"));
    auto* grid = new QWidget;
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(10);
    builtColumns_ = floorColumns(std::max(1, content_->width() - 40));
    int i = 0;
    for (auto kind : PlanFloorKind::values()) {
        // All tiles get the photo and busy flags, but only the photo tile uses them.
        auto* s = new FloorSwatch(kind, st.floor == kind, hasPhoto(plan_), busy_, [this, kind] { chooseFloor(kind); });
        s->setMinimumHeight(110);
        // Fills row by row: with 5 columns, index 7 goes to row 1, column 2.
        g->addWidget(s, i / builtColumns_, i % builtColumns_);
        ++i;
    }
    body_->addWidget(grid);
    // Once there is a photo, its tile only selects it, so replacing or removing it needs these
    // buttons.
    if (hasPhoto(plan_)) {
        auto* row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        QPushButton* change = ui::button(tolv::tr("Change photo"), "text");
        QPushButton* remove = ui::button(tolv::tr("Remove photo"), "text");
        change->setIcon(ui::icon(QStringLiteral("upload"), 18));
        remove->setIcon(ui::icon(QStringLiteral("delete"), 18));
        connect(change, &QPushButton::clicked, this, &PlanLookSheet::pickPhoto);
        connect(remove, &QPushButton::clicked, this, &PlanLookSheet::removePhoto);
        lay->addWidget(change);
        lay->addWidget(remove);
        lay->addStretch();
        body_->addWidget(row);
    }
    body_->addWidget(heading("Tables"));
    chips(TableMaterial::values(), TableMaterial::Value(st.table),
          [](auto v) { return tolv::tr(TableMaterial(v).englishLabel()); },
          [this](auto v) { setStyle(styled(plan_.style, [&](PlanStyle& s) { s.table = TableMaterial(v); })); },
          [](auto) { return QString(); });
    body_->addWidget(heading("Chairs"));
    chips(ChairStyle::values(), ChairStyle::Value(st.chair), [](auto v) { return tolv::tr(ChairStyle(v).englishLabel()); },
          [this](auto v) { setStyle(styled(plan_.style, [&](PlanStyle& s) { s.chair = ChairStyle(v); })); },
          [](auto) { return QString(); });

    body_->addWidget(heading("On busy tables"));
    const auto toggle = [this](const QString& english, bool on, std::function<PlanStyle(bool)> change,
                               const QString& subtitle = {}) {
        auto* box = new QCheckBox(ui::literal(tolv::tr(english)));
        box->setMinimumHeight(44);
        // Set before the connection is made, or building a ticked box would call setStyle and so
        // rebuild from within rebuild.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this, change](bool v) { setStyle(change(v)); });
        body_->addWidget(box);
        if (!subtitle.isEmpty()) {
            QLabel* l = ui::label(tolv::tr(subtitle));
            l->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
            body_->addWidget(l);
        }
    };
    toggle("Bill total", st.showTotal, [this](bool v) { return styled(plan_.style, [&](PlanStyle& s) { s.showTotal = v; }); });
    toggle("Waiter and minutes", st.showWaiter, [this](bool v) { return styled(plan_.style, [&](PlanStyle& s) { s.showWaiter = v; }); });
    toggle("Time ring (fills over 90 minutes)", st.showTimeRing,
           [this](bool v) { return styled(plan_.style, [&](PlanStyle& s) { s.showTimeRing = v; }); });
    toggle("Evening light", st.night, [this](bool v) { return styled(plan_.style, [&](PlanStyle& s) { s.night = v; }); },
           "Darker room, warm light over the tables");
    QLabel* note = ui::label(
        tolv::tr("Simple 2D is the lightest for old devices. 2.5D draws the room once and only repaints tables when they change."));
    note->setWordWrap(true);
    QFont f = note->font();
    f.setPixelSize(12);
    note->setFont(f);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    body_->addWidget(note);
    body_->addStretch();
}

// plan and zoneName are references, so they are copied into the sheet before the first co_await;
// the coroutine does not use them after it. onChange is called unchecked and must hold a function.
async::Future<void> showPlanLookSheet(ui::OverlayHost* host, const FloorPlan& plan, const QString& zoneName,
                                      std::function<void(const FloorPlan&)> onChange) {
    auto* sheet = new PlanLookSheet(plan, zoneName);
    sheet->followHeightOf(host);
    QObject::connect(sheet, &PlanLookSheet::planChanged, sheet, [onChange](const FloorPlan& p) { onChange(p); });
    ui::SheetOptions options;
    // The same limit as kMaxHeightFraction, which lets the grip use its full range.
    options.maxHeightFraction = 0.95;
    co_await ui::showBottomSheet(host, sheet, options);
}

}  // namespace tolv
