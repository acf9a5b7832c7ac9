/*
 * Draws a navigation rail at the side of a screen and decides when it is there.
 * SmartNavShell::place() is where resizing, showing, a theme change and a new action list all end
 * up; it creates, replaces or removes the SmartSideNav. The rail's rebuild() empties three lasting
 * layouts and fills them with NavItem widgets, each holding the callback that a click or key press
 * runs. A callback may lead to the removal of the entry or rail it came from, so old widgets are
 * detached at once but deleted later.
 */
#include "features/navigation/presentation/smart_nav.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>

#include "core/config/asset_paths.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/app_lang_controller.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/navigation/domain/navigation_model.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/async/while_alive.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

namespace tolv {
namespace {

const QColor kNavyTop(0xFF1B2A4A);
const QColor kNavyBottom(0xFF0F1A30);

// Empties a layout but keeps the layout itself for the next fill. Spacers and stretches have no
// widget, so for them just the layout item is deleted. It does not descend into nested layouts;
// rebuild() adds none to the three it clears.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detaching at once keeps findChildren(), and so items(), from returning old entries.
            // The deletion waits for the event loop because the widget may be the entry whose tap
            // is still running.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* sectionLabel(bool wide, const QString& title) {
    // The narrow rail has no room for a title, so a thin rule separates the groups and the title
    // is dropped.
    if (!wide) {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.18); margin: 6px 12px;"));
        return line;
    }
    auto* l = new QLabel(title.toUpper());
    l->setObjectName(QStringLiteral("navSection"));
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.5); font-size: 11px; letter-spacing: 1.5px;"
                                    " font-weight: 700; padding: 12px 16px 4px 16px;"));
    return l;
}

}  // namespace

// ---- entry

NavItem::NavItem(bool wide, QString icon, QString label, QString value, bool selected, std::function<void()> onTap,
                 QWidget* iconWidget, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("navItem"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    // Tab focus alone means that a click does not leave the focus outline behind.
    setFocusPolicy(Qt::TabFocus);
    // The label parameter has been moved from, so the constructor body must read label_ instead.
    setToolTip(navItemTooltip(label_, value));
    setToolTipDuration(-1);
    const QColor fg = selected_ ? QColor(Qt::white) : QColor(255, 255, 255, 205);
    // A given iconWidget replaces the named icon, which is then ignored. The layout below makes
    // the glyph a child of this entry.
    QWidget* glyph = iconWidget ? iconWidget : new ui::Icon(icon, wide ? 22 : 24, fg);
    // Glyph, text and pill let the mouse through so that the entry itself receives presses and
    // releases over its whole area.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_ = new QLabel(this);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(wide ? 14 : 11);
    f.setWeight(selected_ ? QFont::ExtraBold : QFont::DemiBold);
    text_->setFont(f);
    text_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(fg)));
    if (wide) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 12, 8);
        row->setSpacing(12);
        // Top alignment keeps the glyph beside the first line when the label wraps.
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        // Long labels wrap to a second line rather than lose their end.
        text_->setText(label_);
        text_->setWordWrap(true);
        texts->addWidget(text_);
        // Just the wide layout has a separate pill for the value; the narrow one hands the value
        // to navItemText() to become part of the text.
        if (!value.isEmpty()) {
            auto* pill = new QLabel(value, this);
            pill->setObjectName(QStringLiteral("valuePill"));
            pill->setAttribute(Qt::WA_TransparentForMouseEvents);
            pill->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,0.14); border-radius: 8px;"
                                               " padding: 1px 8px; font-size: 11px;"));
            texts->addWidget(pill, 0, Qt::AlignLeft);
        }
        row->addLayout(texts, 1);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 8, 4, 8);
        column->setSpacing(4);
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        text_->setText(navItemText(false, label_, value));
        text_->setWordWrap(true);
        text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Three short lines hold the longest labels of either language whole.
        text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * 3 + 2);
        column->addWidget(text_);
    }
}

// On a wide entry this is the label alone, since the value sits in the pill.
QString NavItem::shownText() const { return text_->text(); }

void NavItem::tap() {
    // An entry without a callback ignores the tap.
    if (onTap_) onTap_();
}

void NavItem::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position check lets the user cancel by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void NavItem::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that parent widgets can
    // handle them.
    QWidget::keyPressEvent(e);
}

void NavItem::paintEvent(QPaintEvent*) {
    // An ordinary entry paints nothing, which lets the rail's gradient show through.
    if (!selected_ && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the highlight off the rail's edges: an entry of 84 by 44 gets a rectangle of
    // 72 by 40 starting at (6, 2).
    const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
    if (selected_) {
        if (auto g = AppColors::ctaGradient()) {
            QLinearGradient lg(r.topLeft(), r.bottomRight());
            // A shade deeper than the call to action: the rail's small white label must read.
            QGradientStops stops = g->stops();
            // darker(130) divides the brightness by 1.3, so 208 becomes 160. The stops are a copy,
            // so the shared gradient keeps its colours.
            for (auto& stop : stops) stop.second = stop.second.darker(130);
            lg.setStops(stops);
            p.setBrush(lg);
        } else {
            p.setBrush(AppColors::accent());
        }
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, 12, 12);
    }
    // Drawn after the fill so that the outline is also seen on the selected entry.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
        p.drawRoundedRect(r, 12, 12);
    }
}

// ---- rail

SmartSideNav::SmartSideNav(SmartNavHome home, std::vector<SmartNavAction> actions, bool hideMenu, bool wide,
                           QWidget* parent)
    : state::ConsumerWidget(parent), home_(std::move(home)), actions_(std::move(actions)), hideMenu_(hideMenu), wide_(wide) {
    setObjectName(QStringLiteral("smartSideNav"));
    setFixedWidth(wide ? 216 : 84);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    // brand_, list_ and bottom_ are created once here and refilled by rebuild(). Only list_ lies
    // inside the scroll area, so the brand and "Sign out" stay in view when the entries are too
    // many for the height.
    brand_ = new QVBoxLayout;
    column->addLayout(brand_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, which makes long labels wrap instead of reaching
    // past the edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without transparent backgrounds the scroll area could cover the gradient and waves painted
    // by the rail.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* listBox = new QWidget;
    list_ = new QVBoxLayout(listBox);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    scroll->setWidget(listBox);
    column->addWidget(scroll, 1);
    bottom_ = new QVBoxLayout;
    column->addLayout(bottom_);
}

QList<NavItem*> SmartSideNav::items() const { return findChildren<NavItem*>(); }

// Labels are compared as shown, so the caller passes the translated text. The first match wins
// when two entries share a label, and null means that none matched.
NavItem* SmartSideNav::item(const QString& label) const {
    for (NavItem* i : items())
        if (i->label() == label && i->isVisibleTo(this)) return i;
    return nullptr;
}

void SmartSideNav::rebuild() {
    const AppLang lang = watch(appLangProvider);
    const AppThemeId theme = watch(appThemeProvider);
    const auto& pairing = watch(pairedDeviceProvider);
    // All three parts are emptied before anything is added; otherwise a second run would stack new
    // entries under the old ones.
    clear(brand_);
    clear(list_);
    clear(bottom_);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("navBrandLogo"));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap pix(assetPath(kBrandLogoAsset));
    const int logoWidth = wide_ ? 150 : 60;
    // The square is a bounding box: a 300 by 100 logo becomes 150 by 50 on the wide rail and 60 by
    // 20 on the narrow one. If the image cannot be loaded the label stays empty.
    if (!pix.isNull()) logo->setPixmap(pix.scaled(logoWidth, logoWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    brand_->addWidget(logo);
    if (wide_) {
        auto* pos = new QLabel(QStringLiteral("POS"));
        pos->setAlignment(Qt::AlignCenter);
        pos->setStyleSheet(QStringLiteral("color: white; font-weight: 800; letter-spacing: 3px;"));
        brand_->addWidget(pos);
        // The first test covers a pairing with no value yet, the second a loaded value that holds
        // no device. Either gives an empty name and no line for it.
        const QString unit = pairing.value() && *pairing.value() ? (*pairing.value())->businessUnitName : QString();
        if (!unit.isEmpty()) {
            auto* name = new QLabel;
            name->setObjectName(QStringLiteral("navBrandUnit"));
            name->setAlignment(Qt::AlignCenter);
            name->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); font-size: 12px;"));
            // The name is cut to 190 px to fit the 216 px rail; the tooltip keeps it whole.
            name->setText(name->fontMetrics().elidedText(unit, Qt::ElideRight, 190));
            name->setToolTip(unit);
            brand_->addWidget(name);
        }
    }
    brand_->addSpacing(12);

    // railRows() settles the order and the sections. The meaning of row.index depends on the kind:
    // a position in actions_ for a bill action, in operatorMenuEntries() for an operator action.
    for (const RailRow& row : railRows(static_cast<int>(actions_.size()), hideMenu_)) {
        switch (row.kind) {
        case RailRow::Kind::home:
            list_->addWidget(new NavItem(wide_, home_.icon, tolv::tr(home_.label), {}, true, home_.onTap));
            break;
        case RailRow::Kind::section:
            list_->addWidget(sectionLabel(wide_, tolv::tr(row.title)));
            break;
        case RailRow::Kind::billAction: {
            const SmartNavAction& a = actions_[row.index];
            list_->addWidget(new NavItem(wide_, a.icon, a.label, {}, false, a.onTap));
            break;
        }
        case RailRow::Kind::operatorAction: {
            const OperatorMenuEntry& e = operatorMenuEntries()[row.index];
            // Stays empty for actions other than language and theme, and an empty value produces
            // no pill.
            QString value;
            if (e.action == OperatorMenuAction::language) value = lang.label();
            if (e.action == OperatorMenuAction::theme) value = theme.label();
            QWidget* glyph = nullptr;
            // An entry with no icon name gets the drawn receipt instead.
            if (QLatin1String(e.glyph).isEmpty()) glyph = new ReceiptGlyph(wide_ ? 20 : 22, Qt::white);
            list_->addWidget(new NavItem(wide_, QString::fromLatin1(e.glyph), tolv::tr(QString::fromUtf8(e.railText)), value,
                                         false,
                                         async::whileAlive(this, [this, action = e.action] {
                                             // The action is captured by value, while the
                                             // container is looked up at the time of the tap.
                                             // Nothing here waits for the action to finish.
                                             OperatorMenuButton::run(this, requireContainer(), action).ignore();
                                         }),
                                         glyph));
            break;
        }
        }
    }
    list_->addStretch(1);
    // Hiding the menu also leaves out "Sign out"; bottom_ was cleared above and stays empty.
    if (hideMenu_) return;
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.18); margin: 0 12px;"));
    bottom_->addWidget(line);
    bottom_->addWidget(new NavItem(wide_, QStringLiteral("power_settings_new"), tolv::tr("Sign out"), {}, false, async::whileAlive(this, [this] {
        requireContainer().read(operatorRepositoryProvider)->signOut().ignore();
    })));
}

void SmartSideNav::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, kNavyTop);
    bg.setColorAt(1, kNavyBottom);
    p.fillRect(rect(), bg);
    // Three translucent waves behind the bottom of the rail; decoration only.
    const double w = width();
    const double top = height() - 150.0;
    const QColor colours[3] = {QColor(66, 133, 244, 40), QColor(255, 138, 61, 46), QColor(66, 133, 244, 30)};
    for (int i = 0; i < 3; ++i) {
        QPainterPath path;
        // The waves start 110, 82 and 54 px above the bottom edge, so on a rail 800 px high at
        // 690, 718 and 746. Each is closed along the bottom, and their translucent fills blend
        // where they overlap.
        const double base = top + 40 + i * 28;
        path.moveTo(0, base);
        path.cubicTo(w * 0.3, base - 30 + i * 6, w * 0.6, base + 26 - i * 8, w, base - 10);
        path.lineTo(w, height());
        path.lineTo(0, height());
        path.closeSubpath();
        p.fillPath(path, colours[i]);
    }
}

// ---- shell

SmartNavShell::SmartNavShell(SmartNavHome home, QWidget* child, std::shared_ptr<SmartNavActions> actions, bool hideMenu,
                             QWidget* parent)
    : QWidget(parent), home_(std::move(home)), child_(child), actions_(std::move(actions)), hideMenu_(hideMenu) {
    setObjectName(QStringLiteral("smartNavShell"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    // The stretch gives the screen all the width that the rail does not take.
    row_->addWidget(child_, 1);
    if (actions_) connect(actions_.get(), &SmartNavActions::changed, this, [this] {
        // The rail holds a copy of the actions made when it was built. An impossible width defeats
        // the early return in place(), which would otherwise keep the old rail because its width
        // has not changed.
        railWidth_ = -1;
        place();
    });
    // A screen built once (the tables overview) outlives a change of theme from the menu:
    // the rail comes and goes with it, or the smart theme would leave no way to sign out.
    connect(ui::ThemeNotifier::instance(), &ui::ThemeNotifier::changed, this, [this] {
        // A hidden shell can wait, since showEvent() calls place() as well.
        if (isVisible()) place();
    });
}

bool SmartNavShell::visible(const QWidget* w) {
    // A null widget counts as not visible. The window's size decides, not the widget's own, so
    // adding the rail does not affect the answer.
    const QWidget* window = w ? w->window() : nullptr;
    return window && smartNavVisible(AppColors::isSmart(), window->size());
}

void SmartNavShell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void SmartNavShell::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    place();
}

void SmartNavShell::place() {
    const bool show = visible(this);
    const int width = show ? smartNavWidth(window()->width()) : 0;
    // Resize events come in quick succession, so the rail is kept while its width and presence
    // still fit. The second test matters when the widths agree but the rail's presence does not.
    if (width == railWidth_ && (rail_ != nullptr) == show) return;
    railWidth_ = width;
    if (rail_) {
        rail_->hide();
        rail_->setParent(nullptr);
        // This can run inside a tap on the rail, such as a theme change from its menu, so the old
        // rail must outlive the current call.
        rail_->deleteLater();
        rail_ = nullptr;
    }
    if (!show) return;
    // A shell without an action list ignores hideMenu_ and shows the menu, and with it "Sign out".
    rail_ = new SmartSideNav(home_, actions_ ? actions_->value() : std::vector<SmartNavAction>{},
                             actions_ ? hideMenu_ : false, smartNavWide(window()->width()), this);
    row_->insertWidget(0, rail_);
    // A widget added to a parent that is already on screen starts hidden.
    rail_->show();
}

}  // namespace tolv
