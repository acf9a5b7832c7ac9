/*
 * Draws the tables of one zone as cards or as a floor plan, with each table's open order, and
 * opens a table when it is tapped. TablesScreen::rebuild() reads the watched providers, picks the
 * page to show (spinner, message or content) and hands it to setContent(), which swaps it in under
 * the fixed app bar. Zone and filter choices are stored first and take effect in a scheduled
 * rebuild. The plan view and the card grid outlive single rebuilds where they still match, so they
 * have to move into the new content before the old one is dropped. Taps from both views meet in
 * openTable(), which checks them against the orders kept by the last full rebuild.
 */
#include "features/home/presentation/tables_screen.h"

#include <QBoxLayout>
#include <climits>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include "core/errors/failure_text.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/floor_plan/application/floor_plans_provider.h"
#include "features/floor_plan/application/tables_view_mode_provider.h"
#include "features/floor_plan/presentation/floor_plan_editor_screen.h"
#include "features/floor_plan/presentation/floor_plan_view.h"
#include "features/navigation/application/page_navigation.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/operator/application/operator_providers.h"
#include "features/operator/presentation/unpair_device_action.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/max_extent_grid.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// Rounds to the nearest whole number and adds no grouping or currency sign: 1249.6 gives "1250".
QString wholeAmount(double v) { return QString::number(v, 'f', 0); }

constexpr int kSpacing = 6;  // between a card's glyphs and texts

// The extra css is appended after the colour and background, so a caller can override either of
// them.
QLabel* label(const QString& text, const QColor& colour, const QString& css = {}) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(colour)) + css);
    return l;
}

// The page around the spinner keeps it centred when the body stretches the page to its full size.
QWidget* spinner() {
    auto* page = new QWidget;
    auto* s = new ui::CircularProgress;
    s->setColour(AppColors::accent());
    (new QVBoxLayout(page))->addWidget(s, 0, Qt::AlignCenter);
    page->setObjectName(QStringLiteral("tablesLoading"));
    return page;
}

// The radius of 22 is half the minimum height of 44, which gives the chip fully round ends; change
// the two together.
QPushButton* filterChip(const QString& text, const QString& glyph, const QColor& glyphColour, bool chosen) {
    auto* chip = new QPushButton(ui::literal(text));
    chip->setObjectName(QStringLiteral("tableFilter"));
    chip->setMinimumHeight(44);
    chip->setIcon(ui::icon(glyph, 16, glyphColour));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3;"
                       " padding: 0px 14px; font-weight: 600; border-radius: 22px; }")
            .arg(AppColors::css(chosen ? AppColors::accentSoft() : AppColors::surface()),
                 AppColors::css(chosen ? AppColors::accent() : AppColors::border()),
                 AppColors::css(chosen ? AppColors::accentText() : AppColors::textPrimary())));
    return chip;
}

}  // namespace

// ---- card

TableCard::TableCard(ZoneTable table, const Ticket* order, bool pending, QWidget* parent)
    : QWidget(parent), table_(std::move(table)) {
    setObjectName(QStringLiteral("tableCard"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click does not focus the card, so the thicker focus border drawn in
    // paintEvent() appears for keyboard users and not after a tap.
    setFocusPolicy(Qt::TabFocus);
    setState(order, pending);
}

// Takes over what the card shows and returns whether that changed. The order is only read during
// the call and not kept, so the pointer need not outlive it; null means the table is free.
bool TableCard::setState(const Ticket* order, bool pending) {
    // What the card shows of its order: nothing else makes it paint again.
    const QString key = order ? QStringLiteral("%1|%2|%3").arg(order->operatorName, wholeAmount(order->total())).arg(pending)
                              : QStringLiteral("-|%1").arg(pending);
    // The amount enters the key already rounded, so a total going from 12.1 to 12.4 leaves the key
    // at 12 and costs no repaint, while 12.4 to 12.6 changes it to 13.
    if (key == stateKey_) return false;
    stateKey_ = key;
    occupied_ = order != nullptr;
    pending_ = pending;
    waiter_.clear();
    amount_.clear();
    free_.clear();
    if (order) {
        // The "?" keeps waiter_ non-empty for every occupied table. statusText() tells occupied
        // from free by that, so without the fallback an order with no operator name would read as
        // a free table.
        waiter_ = order->operatorName.isEmpty() ? QStringLiteral("?") : order->operatorName;
        amount_ = wholeAmount(order->total());
    } else {
        free_ = tolv::tr("Free");
    }
    // The pending glyph is a child widget and not painted, which lets it carry a tooltip. It
    // exists only while the table is pending, and this pair of branches creates or deletes it only
    // when that flips.
    if (pending_ && !pendingIcon_) {
        auto* sync = new ui::Icon(QStringLiteral("cloud_sync"), 20, AppColors::isSmart() ? AppColors::success() : AppColors::error(), this);
        sync->setObjectName(QStringLiteral("tablePending"));
        sync->setToolTip(tolv::tr("Pending fiscalization — will finish once back online"));
        pendingIcon_ = sync;
        placePending();
        // Qt shows existing children together with their parent, but a child added to a card
        // already on screen stays hidden until it is shown explicitly.
        if (isVisible()) sync->show();
    } else if (!pending_ && pendingIcon_) {
        delete pendingIcon_;
        pendingIcon_ = nullptr;
    }
    update();
    return true;
}

// Gives "Anna · 125" for an occupied table and the free text otherwise. paintEvent() measures this
// same string to decide between one and two status lines.
QString TableCard::statusText() const { return waiter_.isEmpty() ? free_ : waiter_ + QStringLiteral(" · ") + amount_; }

// ---- card texts: each shows whole where the card has room for it

namespace {

// Also the size at which the search in nameFont() stops, so it has to stay at or below the full
// sizes of 30 and 20 set there.
constexpr int kNameMinPx = 14;  // a long table name shrinks down to this, then gives way

QFont statusFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

// The area for texts and glyphs. The bottom inset is one pixel larger than the top one, as the
// card's outline ends 3 pixels above the widget's edge but starts 1 pixel below the top.
QRect TableCard::innerRect() const { return rect().adjusted(14, 12, -14, -13); }

// Returns the largest font found that fits the table's name into room, down to kNameMinPx. INT_MAX
// asks for the full size without measuring; a room of zero or less also gives the full size, as
// there is nothing to fit into.
QFont TableCard::nameFont(int room) const {
    const bool smart = AppColors::isSmart();
    QFont f = font();
    f.setPixelSize(smart ? 30 : 20);
    f.setWeight(smart ? QFont::ExtraBold : QFont::Bold);
    if (room == INT_MAX) return f;
    const int wide = QFontMetrics(f).horizontalAdvance(table_.name);
    if (wide <= room || room <= 0) return f;
    // Sizes do not scale the width exactly: step down until the name fits.
    for (int px = std::max(kNameMinPx, f.pixelSize() * room / wide);; --px) {
        // The start is a proportional guess: at 30 px a name 200 wide with a room of 100 begins at
        // 15 and then drops to 14 if it is still too wide. A guess below the minimum is raised to
        // it, so px always reaches kNameMinPx and the loop ends, even when the name still does not
        // fit.
        f.setPixelSize(px);
        if (px == kNameMinPx || QFontMetrics(f).horizontalAdvance(table_.name) <= room) return f;
    }
}

// Has to agree with nameRect in paintEvent(), which works out the same width from its edges. A
// card 215 wide in the non-smart look has an inner width of 187, which leaves 187 - 26 - 6 = 155
// for the name, or 129 with the pending glyph.
int TableCard::nameRoom() const {
    const QRect inner = innerRect();
    const int glyphSize = AppColors::isSmart() ? 22 : 26;
    return std::max(0, inner.width() - glyphSize - kSpacing - (pending_ ? 20 + kSpacing : 0));
}

// The texts that the latest paintEvent() had to shorten, in full; the list is cleared at the start
// of each paint, so it tells nothing new about a state or size not painted yet.
QStringList TableCard::cutTexts() const { return cut_; }

void TableCard::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The pending glyph is positioned by hand and not by a layout, so it has to follow the right
    // edge on every resize.
    placePending();
}

void TableCard::placePending() {
    // Insets of 14 and 12 match innerRect(), and the 20 px size matches what nameRoom() and
    // paintEvent() reserve for the glyph.
    if (pendingIcon_) pendingIcon_->setGeometry(width() - 14 - 20, 12, 20, 20);
}

void TableCard::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The position check therefore lets the user cancel a tap by sliding off the card.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped(table_.id);
}

void TableCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit tapped(table_.id);
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that a parent can act on
    // them.
    QWidget::keyPressEvent(e);
}

// Paints from the bottom layer up: shadow, filled outline, header, then status. Pending wins over
// occupied wherever the two call for different colours, except for the fill of the non-smart look,
// which depends on occupancy alone.
void TableCard::paintEvent(QPaintEvent*) {
    cut_.clear();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool smart = AppColors::isSmart();
    QColor fill, border;
    double width = 1;
    double radius = 12;
    if (smart) {
        radius = 16;
        width = 1.2;
        fill = pending_ ? QColor(0xFFEFFAF1) : occupied_ ? AppColors::accentSoft() : AppColors::surface();
        border = pending_ ? QColor(0xFFBFE6C8) : occupied_ ? AppColors::cardBorder() : AppColors::border();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        // The shadow reaches the widget's bottom edge while the card drawn over it stops 3 pixels
        // short, so a thin strip of shadow stays visible below the card.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, 0), radius, radius);
    } else {
        fill = AppColors::surface();
        if (occupied_) {
            QColor tint = AppColors::accent();
            tint.setAlphaF(0.12);
            fill = tint;
        }
        border = pending_ ? AppColors::error() : occupied_ ? AppColors::accent() : AppColors::border();
        width = pending_ ? 1.5 : 1;
    }
    p.setBrush(fill);
    // Focus overrides both the colour and the width of the state's border, so the focused card
    // stands out in any state.
    p.setPen(QPen(hasFocus() ? AppColors::accent() : border, hasFocus() ? 2 : width));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), radius, radius);

    // The header: the table's glyph and name, the pending glyph (a child) at the right.
    const QRect inner = innerRect();
    const QColor accent = smart ? (pending_ ? AppColors::success() : occupied_ ? AppColors::accent() : AppColors::textPrimary())
                                : AppColors::accent();
    const int glyphSize = smart ? 22 : 26;
    // The header keeps the height of the full-size name; a long name shrinks within it.
    const QFont nameFont = this->nameFont(nameRoom());
    const QFontMetrics nameMetrics(nameFont);
    // Measured with the unshrunk font, so glyph and status keep their places on cards with short
    // and long names alike.
    const int headerHeight = std::max(glyphSize, QFontMetrics(this->nameFont(INT_MAX)).height());
    const QString glyph = smart || !occupied_ ? QStringLiteral("table_restaurant") : QStringLiteral("groups");
    ui::paintGlyph(p, QRectF(inner.left(), inner.top() + (headerHeight - glyphSize) / 2, glyphSize, glyphSize), glyph,
                   glyphSize, smart || occupied_ ? accent : AppColors::textMuted());
    const int nameLeft = inner.left() + glyphSize + kSpacing;
    // QRect::right() is left + width - 1, hence the + 1 to get the true edge; inner.bottom() is
    // treated the same way below.
    const int nameRight = inner.right() + 1 - (pending_ ? 20 + kSpacing : 0);
    const QRect nameRect(nameLeft, inner.top(), std::max(0, nameRight - nameLeft), headerHeight);
    p.setFont(nameFont);
    p.setPen(AppColors::textPrimary());
    const bool nameFits = nameMetrics.horizontalAdvance(table_.name) <= nameRect.width();
    // Reached only when the name is too wide even at the minimum size, since nameFont() has
    // already shrunk it as far as it may.
    if (!nameFits) cut_ << table_.name;
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               nameFits ? table_.name : nameMetrics.elidedText(table_.name, Qt::ElideRight, nameRect.width()));

    // The status at the bottom: the waiter and the amount on one line, or the waiter's name
    // on a line of its own above the amount when both do not fit.
    const QFont status = statusFont(font());
    const QFontMetrics fm(status);
    p.setFont(status);
    // Returns the text unchanged if it fits and elided otherwise, and records the full text in
    // cut_ for cutTexts().
    const auto whole = [this, &fm](const QString& text, int room) {
        if (fm.horizontalAdvance(text) <= room) return text;
        cut_ << text;
        return fm.elidedText(text, Qt::ElideRight, room);
    };
    if (occupied_) {
        // Text takes the deeper shades of the status colours, which stay legible on the tints.
        p.setPen(smart ? (pending_ ? AppColors::successText() : AppColors::accentText()) : AppColors::accent());
        const QRect line(inner.left(), inner.bottom() + 1 - fm.height(), inner.width(), fm.height());
        const QString oneLine = statusText();
        if (fm.horizontalAdvance(oneLine) <= inner.width()) {
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, oneLine);
        } else {
            // The amount keeps the bottom line and the waiter goes one line height above it, so
            // amounts stay at the same height on cards with one and with two status lines.
            p.drawText(line.translated(0, -fm.height()), Qt::AlignLeft | Qt::AlignVCenter, whole(waiter_, inner.width()));
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, amount_);
        }
    } else if (smart) {
        const QString text = QStringLiteral("● ") + free_;
        // The 28 is 14 pixels of padding on each side: a text 60 wide gets a pill of 88. On a
        // narrow card the pill is capped at the inner width, and the text is then elided to what
        // the padding leaves.
        const int w = std::min(inner.width(), fm.horizontalAdvance(text) + 28);
        const QRectF pill(inner.left() + (inner.width() - w) / 2.0, inner.bottom() + 1 - fm.height() - 4, w, fm.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFEAF7EE));
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(AppColors::successText());
        p.drawText(pill, Qt::AlignCenter, whole(text, w - 28));
    } else {
        p.setPen(AppColors::textMuted());
        const QRect line(inner.left(), inner.bottom() + 1 - fm.height(), inner.width(), fm.height());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, whole(free_, inner.width()));
    }
}

// ---- screen

TablesScreen::TablesScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("tablesScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // page_ holds the bar and the body and is built once. Rebuilds replace only the widget inside
    // body_, so the bar with its buttons stays in place.
    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new ui::AppBar(QStringLiteral("TOLV Operations"), page_);
    bar_->addAction(new FiscalQueueBadge);
    bar_->addAction(new OperatorMenuButton);
    auto* signOut = new ui::IconButton(QStringLiteral("logout"), tolv::tr("Sign out"));
    signOut->setObjectName(QStringLiteral("tablesSignOut"));
    connect(signOut, &QAbstractButton::clicked, this, [this] { read(operatorRepositoryProvider)->signOut().ignore(); });
    signOut_ = signOut;
    bar_->addAction(signOut);
    bar_->addAction(new UnpairDeviceAction);
    column->addWidget(bar_);
    auto* bodyBox = new QWidget(page_);
    body_ = new QVBoxLayout(bodyBox);
    body_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyBox, 1);
    shell_ = new SmartNavShell({QStringLiteral("Tables"), QStringLiteral("table_restaurant"), true, nullptr}, page_);
    outer->addWidget(shell_);
}

// Searches the shown content only, so the list is empty while a spinner, a message or the floor
// plan is displayed.
QList<TableCard*> TablesScreen::cards() const { return content_ ? content_->findChildren<TableCard*>() : QList<TableCard*>{}; }

void TablesScreen::selectZone(const QString& zoneId) {
    // The id is not checked here: rebuild() falls back to the first visible zone if it matches
    // none.
    selectedZone_ = zoneId;
    scheduleRebuild();
}

void TablesScreen::setFilter(TableFilter f) {
    filter_ = f;
    scheduleRebuild();
}

// Makes w the body's only content and takes ownership of it. A plan view or card grid to be kept
// must already sit inside w, because whatever is still under the old content is deleted with it.
void TablesScreen::setContent(QWidget* w) {
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        // Deletion is deferred because a swap can be set off by a widget inside the old content,
        // whose signal handler must be able to return first.
        content_->deleteLater();
    }
    content_ = w;
    body_->addWidget(w);
    w->show();
}

// Builds a centred text page. With withRetry the button is left unconnected: the caller finds it
// by the name "tablesRetry" and connects it to the provider that failed, so a rename here has to
// reach those lookups.
QWidget* TablesScreen::message(const QString& text, bool withRetry) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tablesMessage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* l = label(text, AppColors::textSecondary());
    l->setObjectName(QStringLiteral("tablesMessageText"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
    if (withRetry) {
        auto* retry = ui::button(tolv::tr("Retry"), QStringLiteral("filled"));
        retry->setObjectName(QStringLiteral("tablesRetry"));
        retry->setFixedWidth(200);
        column->addSpacing(16);
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

void TablesScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    // The rail comes and goes with the window's size; the bar's sign-out makes up for it.
    if (signOut_) signOut_->setVisible(!SmartNavShell::visible(this));
}

// The provider's value has two levels: null until it has loaded, and then an optional that is
// empty when no one is signed in. Both cases give nullopt.
std::optional<QString> TablesScreen::signedInUid() {
    const auto& user = read(authStateChangesProvider);
    if (user.value() && *user.value()) return (*user.value())->uid;
    return std::nullopt;
}

// Gives the plan only while it belongs to what this screen shows. isVisibleTo(this) holds even
// when the screen itself is hidden, for example behind another page.
FloorPlanView* TablesScreen::planView() const { return plan_ && plan_->isVisibleTo(this) ? plan_.data() : nullptr; }

FloorPlanView* TablesScreen::planFor(const QString& zoneId) {
    // Another zone starts afresh; the same zone keeps its view when the content is rebuilt.
    if (plan_ && planZone_ != zoneId) {
        plan_->hide();
        plan_->deleteLater();
    }
    if (!plan_ || planZone_ != zoneId) {
        plan_ = new FloorPlanView;
        plan_->setObjectName(QStringLiteral("tablesPlan"));
        planZone_ = zoneId;
        // Connected once, on creation. A reused view keeps this connection; connecting again on
        // each rebuild would open the table several times for one tap.
        connect(plan_, &FloorPlanView::tableTapped, this, [this](const ZoneTable& t) { openTable(t.id); });
    }
    return plan_;
}

// The single way in for taps from cards and from the plan. It judges by orders_ as of the last
// full rebuild; a refusal is shown as a passing bar and the screen stays, otherwise the table's
// route is pushed.
void TablesScreen::openTable(const QString& tableId) {
    const auto it = orders_.constFind(tableId);
    if (const auto refusal = occupiedRefusal(it == orders_.constEnd() ? nullptr : &it.value(), signedInUid())) {
        ui::BarOptions bar;
        bar.text = *refusal;
        ui::showTransientBar(ui::OverlayHost::of(this), bar);
        return;
    }
    read(pushRouteProvider)(QStringLiteral("/home/table/") + tableId);
}

void TablesScreen::rebuild() {
    // All providers are watched before the first early return, so a change in any of them brings a
    // rebuild whichever page is shown at the moment.
    const auto& pairing = watch(pairedDeviceProvider);
    const auto& catalog = watch(salesCatalogProvider);
    const auto& orders = watch(openOrdersProvider);
    watch(authStateChangesProvider);
    const auto& pendingOps = watch(pendingFiscalOpsProvider);
    const auto& viewMode = watch(tablesViewModeProvider);
    const auto& plans = watch(floorPlansProvider);
    const auto& rights = watch(currentOperatorPermissionsProvider);

    // Two levels again: the outer value is null until loaded, the inner optional is empty when no
    // device is paired. In both cases the title falls back to the fixed text and zones are
    // filtered with an empty business unit id.
    const PairedDevice* device = pairing.value() && *pairing.value() ? &**pairing.value() : nullptr;
    bar_->setTitle(device && !device->businessUnitName.isEmpty() ? device->businessUnitName : QStringLiteral("TOLV Operations"));
    signOut_->setVisible(!SmartNavShell::visible(this));
    // The constructor set this text only once; setting it here renews it in the language in force
    // at each rebuild.
    signOut_->setToolTip(tolv::tr("Sign out"));

    // An error takes precedence over a value from an earlier load. Without an error, an earlier
    // value stays in use during a reload, so the page does not flash back to a spinner.
    if (!catalog.value() || catalog.hasError()) {
        if (catalog.hasError()) {
            auto* m = message(tolv::tr("Failed to load catalog: {0}", failureText(catalog.error())), true);
            connect(m->findChild<QPushButton*>("tablesRetry"), &QPushButton::clicked, this,
                    [this] { requireContainer().invalidate(salesCatalogProvider); });
            setContent(m);
        } else {
            setContent(spinner());
        }
        return;
    }
    // Waits only for the first load. If the permissions fail with no value at hand, the code goes
    // on with the defaults and does not block the screen.
    if (!rights.value() && rights.isLoading()) {
        setContent(spinner());
        return;
    }
    const OperatorPermissions permissions = rights.value() ? *rights.value() : OperatorPermissions::defaults();
    const std::vector<Zone> zones = visibleZones(catalog.value()->zones, permissions, device ? device->businessUnitId : QString());
    // Checks the unfiltered catalog before the visible zones, so that "none configured" and "none
    // assigned to you" get their own messages; in the other order an empty catalog would be
    // reported as a missing assignment.
    if (catalog.value()->zones.empty()) {
        setContent(message(tolv::tr("No zones/tables configured for this business unit yet — add them in Korvan.")));
        return;
    }
    if (zones.empty()) {
        setContent(message(tolv::tr("No zones are assigned to you — ask the manager to set your zones in Korvan.")));
        return;
    }
    const Zone* zone = nullptr;
    for (const Zone& z : zones)
        if (selectedZone_ && z.id == *selectedZone_) zone = &z;
    if (!zone) {
        zone = &zones.front();
        // Storing the fallback makes it the real choice: if zone B disappears and A is picked, the
        // screen stays on A even when B comes back.
        selectedZone_ = zone->id;
    }
    if (!orders.value() || orders.hasError()) {
        if (orders.hasError()) {
            auto* m = message(tolv::tr("Failed to load tables: {0}", failureText(orders.error())), true);
            connect(m->findChild<QPushButton*>("tablesRetry"), &QPushButton::clicked, this,
                    [this] { requireContainer().invalidate(openOrdersProvider); });
            setContent(m);
        } else {
            setContent(spinner());
        }
        return;
    }
    // Kept as a member because openTable() looks orders up here after the rebuild has ended, and
    // planArea() and cardsArea() read it below.
    orders_ = ordersByTable(*orders.value());
    QSet<QString> pending;
    for (const PendingFiscalOp& op : pendingOps)
        if (const auto id = op.entityId()) pending.insert(*id);
    // Plans that have not loaded or failed count as none, so the cards stay usable without them.
    // storedPlan points into this local copy and is valid only until rebuild() returns.
    const FloorPlanMap planMap = plans.value() ? *plans.value() : FloorPlanMap{};
    const auto stored = planMap.find(zone->id);
    // An empty stored plan is treated like a missing one, both for the choice of view and in
    // planArea().
    const FloorPlan* storedPlan = stored != planMap.end() && !stored->second.isEmpty() ? &stored->second : nullptr;
    const std::optional<QString> saved = viewMode.value() ? *viewMode.value() : std::nullopt;
    const bool plan = showsPlan(saved, storedPlan != nullptr);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tablesContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OfflineBanner);
    // Only from plans that loaded: the editor would otherwise start from empty plans.
    column->addWidget(zoneBar(zones, *zone, plan, plan && !plans.hasError()));
    column->addWidget(AppColors::isSmart() ? filterRow() : ui::divider());

    // The grid is dropped when the plan takes over, so going back to cards builds a new one,
    // scrolled to the top.
    if (plan && cardsScroll_) {
        cardsScroll_->deleteLater();
        cardsScroll_ = nullptr;
    }
    if (plan) {
        FloorPlanView* view = planArea(*zone, storedPlan, pending);
        column->addWidget(view, 1);
        // Qt hides a widget when it gets a new parent, so a view kept from the last rebuild has to
        // be shown again; the cards below need the same.
        view->show();
    } else {
        QWidget* cards = cardsArea(*zone, pending);
        column->addWidget(cards, 1);
        cards->show();
    }
    // The filter is not passed on, so the figures stay the same whichever filter chip is chosen.
    column->addWidget(statsBar(tableStats(zones, *orders.value(), pending)));
    setContent(content);
}

QWidget* TablesScreen::zoneBar(const std::vector<Zone>& zones, const Zone& zone, bool plan, bool offerEditor) {
    // Zone chips, then the view toggle.
    auto* zoneBar = new QWidget;
    zoneBar->setFixedHeight(52);
    auto* zoneRow = new QHBoxLayout(zoneBar);
    zoneRow->setContentsMargins(12, 4, 12, 4);
    for (const Zone& z : zones) {
        auto* chip = ui::chip(z.name, z.id == zone.id);
        chip->setObjectName(QStringLiteral("zoneChip"));
        connect(chip, &QPushButton::clicked, this, [this, id = z.id] { selectZone(id); });
        zoneRow->addWidget(chip);
    }
    zoneRow->addStretch(1);
    // False stands for cards and true for the plan, so value == plan marks the button of the view
    // now shown.
    for (bool value : {false, true}) {
        auto* b = new ui::IconButton(value ? QStringLiteral("map") : QStringLiteral("grid_view"),
                                     value ? tolv::tr("Floor plan") : tolv::tr("Cards"));
        b->setObjectName(value ? QStringLiteral("viewPlan") : QStringLiteral("viewCards"));
        b->setColour(value == plan ? AppColors::accent() : AppColors::textMuted());
        if (value == plan)
            b->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(AppColors::css(AppColors::accentSoft())));
        connect(b, &QAbstractButton::clicked, this, [this, value] {
            // Only saves the choice; the switch itself comes from rebuild(), which watches this
            // provider.
            notifier(tablesViewModeProvider).set(value ? QStringLiteral("plan") : QStringLiteral("grid")).ignore();
        });
        zoneRow->addWidget(b);
    }
    if (offerEditor) {
        auto* arrange = new ui::IconButton(QStringLiteral("edit"), tolv::tr("Arrange floor plan"));
        arrange->setObjectName(QStringLiteral("arrangePlan"));
        // Captures the zones by value, as the list is a local of rebuild() and is gone by the time
        // of the click.
        connect(arrange, &QAbstractButton::clicked, this, [this, zones, id = zone.id] {
            auto* editor = new FloorPlanEditorScreen(zones, id);
            // The callback runs the editor's own requestBack() and is tied to the editor's
            // lifetime, because it holds a bare pointer to it.
            pushPage(this, editor, editor->appBar(),
                     async::whileAlive(editor, [editor] { editor->requestBack().ignore(); }))
                .ignore();
        });
        zoneRow->addWidget(arrange);
    }
    return zoneBar;
}

QWidget* TablesScreen::filterRow() {
    auto* filters = new QWidget;
    filters->setFixedHeight(56);
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(12, 6, 12, 6);
    struct F {
        TableFilter f;
        QString text;
        QString glyph;
        QColor colour;
    };
    const F all[] = {{TableFilter::all, tolv::tr("All"), QStringLiteral("grid_view"), AppColors::accent()},
                     {TableFilter::free, tolv::tr("Free"), QStringLiteral("circle"), AppColors::success()},
                     {TableFilter::occupied, tolv::tr("Occupied"), QStringLiteral("groups"), AppColors::accent()},
                     {TableFilter::pending, tolv::tr("Pending fiscal"), QStringLiteral("cloud_sync"), AppColors::error()}};
    for (const F& f : all) {
        auto* chip = filterChip(f.text, f.glyph, f.colour, f.f == filter_);
        connect(chip, &QPushButton::clicked, this, [this, value = f.f] { setFilter(value); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    return filters;
}

// Reuses the zone's plan view and gives it fresh inputs, so a change of orders does not replace
// the view. Without a stored plan it starts from an empty one for this zone, which resolvedFor()
// matches to the zone's tables.
FloorPlanView* TablesScreen::planArea(const Zone& zone, const FloorPlan* stored, const QSet<QString>& pending) {
    const bool smart = AppColors::isSmart();
    const FloorPlan base = stored ? *stored : FloorPlan{zone.id, {}, {}, {}, std::nullopt};
    FloorPlanViewInputs in;
    in.zone = zone;
    in.plan = base.resolvedFor(zone);
    // The plan finds a table's order by its id: give each the table it is listed under.
    for (auto it = orders_.cbegin(); it != orders_.cend(); ++it) {
        Ticket t = it.value();
        t.id = it.key();
        in.orders.push_back(std::move(t));
    }
    in.pendingTableIds = pending;
    // The view keeps this function after planArea() returns, so it owns copies of the orders and
    // pending ids. TableFacts points at those copies and not at the locals or at orders_, which
    // the next rebuild replaces.
    in.passesFilter = [smart, filter = filter_, orders = orders_, pending](const ZoneTable& t) {
        return passesFilter(smart, filter, t.id, TableFacts{&orders, &pending});
    };
    in.operatorUid = signedInUid();
    FloorPlanView* view = planFor(zone.id);
    view->setInputs(std::move(in));
    return view;
}

// Returns the grid of tables that pass the filter, or a plain label if none do. The grid from the
// last rebuild is updated in place when its key still matches.
QWidget* TablesScreen::cardsArea(const Zone& zone, const QSet<QString>& pending) {
    const bool smart = AppColors::isSmart();
    const TableFacts facts{&orders_, &pending};
    std::vector<ZoneTable> shown;
    for (const ZoneTable& t : zone.tables)
        if (passesFilter(smart, filter_, t.id, facts)) shown.push_back(t);
    if (shown.empty()) {
        auto* none = label(tolv::tr("No tables in this zone"), AppColors::textMuted());
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noTables"));
        return none;
    }
    // The same cards in the same order are kept, scrolled where they were: only a card
    // whose table changed builds again.
    QString key = zone.id + QLatin1Char('|') + QString::number(int(filter_)) + QLatin1Char('|') +
                  QString::number(int(AppColors::themeId())) + QLatin1Char('|') + QString::number(int(AppI18n::lang()));
    // The key lists what fixes the set and look of the cards, for example "z1|0|1|0|t1,A1|t2,A2".
    // Orders are left out, so a new order only updates a card, unless the filter adds or drops its
    // table, which changes the list and so the key.
    for (const ZoneTable& t : shown) key += QLatin1Char('|') + t.id + QLatin1Char(',') + t.name;
    if (!cardsScroll_ || key != cardsKey_) {
        if (cardsScroll_) cardsScroll_->deleteLater();
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("tableCards"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* grid = new QWidget;
        ui::GridOptions o;
        o.maxExtent = smart ? 300 : 215;
        o.spacing = smart ? 14 : 12;
        o.aspectRatio = smart ? 1.6 : 1.15;
        auto* layout = new ui::MaxExtentGridLayout(o, grid);
        layout->setContentsMargins(16, 16, 16, 16);
        for (const ZoneTable& t : shown) {
            const auto o2 = orders_.constFind(t.id);
            auto* card = new TableCard(t, o2 == orders_.constEnd() ? nullptr : &o2.value(), pending.contains(t.id));
            // The card sends its table id, so the connection stays right for as long as the card
            // is kept.
            connect(card, &TableCard::tapped, this, &TablesScreen::openTable);
            layout->addWidget(card);
        }
        scroll->setWidget(grid);
        cardsScroll_ = scroll;
        cardsKey_ = key;
    } else {
        for (TableCard* card : cardsScroll_->findChildren<TableCard*>()) {
            const auto o2 = orders_.constFind(card->table().id);
            // Goes over every card, but setState() returns early on an unchanged key, so only the
            // cards that differ repaint.
            card->setState(o2 == orders_.constEnd() ? nullptr : &o2.value(), pending.contains(card->table().id));
        }
    }
    return cardsScroll_;
}

QWidget* TablesScreen::statsBar(const TableStats& s) {
    // Statistics of every visible zone.
    auto* stats = new QWidget;
    stats->setObjectName(QStringLiteral("tablesStats"));
    stats->setAutoFillBackground(true);
    // The #tablesStats selector limits the background to this panel; without it the icons and
    // labels inside would inherit the rule.
    stats->setStyleSheet(QStringLiteral("#tablesStats { background: %1; border-radius: 12px; }").arg(AppColors::css(AppColors::inverseSurface())));
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(16, 10, 16, 10);
    struct Figure {
        QString glyph, text, value;
        bool orange;
    };
    const Figure figures[] = {
        {QStringLiteral("table_restaurant"), tolv::tr("Tables:"), QString::number(s.tables), false},
        {QStringLiteral("event_seat"), tolv::tr("Free:"), QString::number(s.free), false},
        {QStringLiteral("groups"), tolv::tr("Occupied:"), QString::number(s.occupied), false},
        {QStringLiteral("cloud_sync"), tolv::tr("Pending fiscal:"), QString::number(s.pending), false},
        {QStringLiteral("payments"), tolv::tr("Active value:"), wholeAmount(s.activeValue), true},
    };
    // The bound must match the number of entries in figures; a figure added there is not shown
    // until it is raised.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            auto* sep = new QFrame;
            sep->setFixedWidth(1);
            sep->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.2);"));
            row->addWidget(sep);
        }
        row->addWidget(new ui::Icon(figures[i].glyph, 18, Qt::white));
        // The label shows rich text because of the bold tag, so the translated caption is escaped:
        // an "&" or "<" in it would otherwise be read as markup.
        auto* t = new QLabel(QStringLiteral("%1 <b>%2</b>").arg(figures[i].text.toHtmlEscaped(), figures[i].value));
        t->setObjectName(QStringLiteral("tablesStat"));
        t->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(figures[i].orange ? AppColors::css(AppColors::accent()) : QStringLiteral("white")));
        row->addWidget(t);
        row->addStretch(1);
    }
    // The outer box supplies the gap around the rounded panel; margins on the panel's own layout
    // would fall inside its background.
    auto* statsBox = new QWidget;
    auto* statsOuter = new QVBoxLayout(statsBox);
    statsOuter->setContentsMargins(12, 8, 12, 12);
    statsOuter->addWidget(stats);
    return statsBox;
}

}  // namespace tolv
