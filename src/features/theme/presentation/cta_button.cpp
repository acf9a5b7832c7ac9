/*
 * Builds a push button inside a decorated box and dresses both for the current look. restyle() is
 * the single place where appearance and enabled state are set: the constructor, setOnPressed() and
 * the theme notifier all end there. It derives everything afresh from AppColors and from whether
 * an action is held, so it can run any number of times and in either direction between looks.
 */
#include "features/theme/presentation/cta_button.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "platform/ui/icons.h"
#include "platform/ui/painting.h"
#include "platform/ui/theme.h"

namespace tolv {

namespace {

constexpr double kDisabledOpacity = 0.45;
constexpr double kShadowBlur = 10;
const QString kWalletGlyph = QStringLiteral("account_balance_wallet");

ui::ColourStops stopsOf(const QLinearGradient& g) {
    ui::ColourStops stops;
    for (const auto& [at, colour] : g.stops()) stops.push_back({at, colour});
    return stops;
}

// White in every state: the disabled look comes from the whole button's opacity.
QIcon whiteIcon(const QString& glyph, int size) {
    const QPixmap pm = ui::icon(glyph, size, Qt::white).pixmap(size, size, QIcon::Normal);
    QIcon icon;
    icon.addPixmap(pm, QIcon::Normal);
    // Without a pixmap for Disabled, QIcon would derive a greyed one from the Normal pixmap.
    icon.addPixmap(pm, QIcon::Disabled);
    return icon;
}

}  // namespace

CtaButton::CtaButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), label_(label), onPressed_(std::move(onPressed)) {
    setObjectName(QStringLiteral("ctaButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new ui::DecoratedBox({}, this);
    box_->setObjectName(QStringLiteral("ctaButtonBox"));
    auto* inner = new QVBoxLayout(box_);
    inner->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(label_, box_);
    button_->setObjectName(QStringLiteral("ctaButtonButton"));
    button_->setProperty("variant", QStringLiteral("filled"));
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inner->addWidget(button_);
    layout->addWidget(box_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // Copied: the action may replace itself.
        if (auto action = onPressed_) action();
    });
    connect(ui::ThemeNotifier::instance(), &ui::ThemeNotifier::changed, this, &CtaButton::restyle);
    // Comes last because restyle() uses both box_ and button_.
    restyle();
}

void CtaButton::setLabel(const QString& label) {
    label_ = label;
    button_->setText(label_);
}

void CtaButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    // Whether the button is enabled follows from onPressed_, so the new action must be in place
    // before this call.
    restyle();
}

void CtaButton::restyle() {
    smart_ = AppColors::isSmart();
    const bool enabled = isActive();
    button_->setEnabled(enabled);

    // One effect at a time: the shadow while enabled, the fading while disabled.
    if (qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) setGraphicsEffect(nullptr);
    // Runs before the classic branch returns; otherwise a button disabled in smart would stay at
    // 0.45 opacity after a switch to classic.
    ui::setWidgetOpacity(this, 1.0);

    // Classic has to undo each property that smart sets, because the same widget may have been
    // smart a moment ago.
    if (!smart_) {
        box_->setDecoration({});
        button_->setIcon(QIcon());
        button_->setMinimumHeight(0);
        button_->setStyleSheet(QString());
        return;
    }

    ui::BoxDecoration deco;
    if (const auto gradient = AppColors::ctaGradient()) deco.gradient = stopsOf(*gradient);
    deco.gradientBegin = Qt::AlignTop | Qt::AlignLeft;
    deco.gradientEnd = Qt::AlignBottom | Qt::AlignRight;
    deco.radius = 12;
    box_->setDecoration(deco);

    button_->setIcon(whiteIcon(kWalletGlyph, 20));
    button_->setIconSize(QSize(20, 20));
    button_->setMinimumHeight(50);
    // The disabled state is listed too, so the text stays white and the fading comes only from the
    // opacity below.
    button_->setStyleSheet(QStringLiteral(
        "QPushButton, QPushButton:disabled, QPushButton:hover, QPushButton:pressed {"
        " background: transparent; color: white; border: none; min-height: 50px;"
        " font-size: 16px; font-weight: 800; }"));
    if (enabled) {
        // An effect, not a painted shadow: it falls outside the button's own rect, so the
        // button keeps the full width like the controls around it.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        QColor colour = QColor::fromRgba(0xFFF26B1D);
        // Replaces the full alpha of the literal above: 0.30 of 255 is about 77, which leaves a
        // faint tint.
        colour.setAlphaF(0.30f);
        shadow->setColor(colour);
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(kShadowBlur);
        setGraphicsEffect(shadow);
    } else {
        ui::setWidgetOpacity(this, kDisabledOpacity);
    }
}

}  // namespace tolv
