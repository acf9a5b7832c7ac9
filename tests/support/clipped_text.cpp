#include "tests/support/clipped_text.h"

#include <QAbstractButton>
#include <algorithm>
#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <cmath>

namespace testsupport {

namespace {

bool holdsMnemonic(const QString& text) { return QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&')); }

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& fg, const QColor& bg) {
    const double a = fg.alphaF();
    return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)), float(fg.greenF() * a + bg.greenF() * (1 - a)),
                            float(fg.blueF() * a + bg.blueF() * (1 - a)));
}

// The colour most of the area is painted in: what the text stands on.
QColor dominant(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) best = it.key(), most = it.value();
    return QColor::fromRgb(best);
}

// The pixel that differs most from bg: for text, close to the colour it is drawn in.
QColor farthest(const QImage& image, const QRect& area, const QColor& bg) {
    QColor best = bg;
    double most = 1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double k = contrast(c, bg);
            if (k > most) best = c, most = k;
        }
    return best;
}

bool shownIn(const QWidget* w, const QWidget* root) {
    if (!w->isVisibleTo(root)) return false;
    for (const QWidget* c = w; c && c != root; c = c->parentWidget())
        if (c->isWindow()) return false;
    return true;
}

double floorFor(const QFont& font) { return QFontInfo(font).pixelSize() >= 14 ? 3.0 : 4.5; }

// While a sheet or dialog is open only its own texts are read: the rest lies under a scrim.
QWidget* readableScope(QWidget* root) {
    QWidget* top = root;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->inherits("ui::ModalLayer") && shownIn(w, root)) top = w;
    return top;
}

// The part of w that shows on screen, in root's coordinates.
QRect shownArea(const QWidget* w, const QWidget* root) {
    const QRect r = w->visibleRegion().boundingRect();
    return r.isEmpty() ? QRect() : r.translated(w->mapTo(root, QPoint(0, 0)));
}

}  // namespace

QStringList clippedLabels(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        // A label cut on purpose keeps its whole text at hand.
        if (l->toolTip() == l->text()) continue;
        if (l->sizeHint().width() > l->width() + 1) out << l->text();
    }
    return out;
}

QStringList clippedButtons(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(root) || b->text().isEmpty()) continue;
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        int widest = 0;  // a button's text may take more than one line
        for (const QString& line : b->text().split(QLatin1Char('\n')))
            widest = std::max(widest, b->fontMetrics().horizontalAdvance(line));
        if (widest + icon > b->width()) out << b->text();
    }
    return out;
}

bool cutByAncestor(const QWidget* w, const QWidget* root) {
    QRect r = w->rect();
    for (const QWidget* c = w; c != root && c->parentWidget(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        if (qobject_cast<const QAbstractScrollArea*>(p->parentWidget())) return false;
        r.translate(c->pos());
        if (!p->rect().adjusted(-1, -1, 1, 1).contains(r)) return true;
    }
    return false;
}

QStringList mnemonicTexts(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && holdsMnemonic(b->text())) out << b->text();
    for (QTabBar* bar : root->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isVisibleTo(root) && holdsMnemonic(bar->tabText(i))) out << bar->tabText(i);
    return out;
}

QStringList smallTapTargets(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        // An input's own icons are part of the field, which is the target.
        if (w->inherits("QLineEditIconButton")) continue;
        // Custom controls that take a tap show the pointing hand.
        const bool tappable = b || (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
        if (!tappable || !shownIn(w, root) || !w->isEnabled()) continue;
        const QVariant fixed = w->property("tapMinimum");
        const int high = fixed.isValid() ? fixed.toInt() : 44;
        const int wide = fixed.isValid() ? fixed.toInt() : 40;
        if (w->height() < high || w->width() < wide) {
            QString name = b && !b->text().isEmpty() ? b->text() : w->toolTip();
            if (name.isEmpty()) name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            out << QStringLiteral("%1 (%2×%3)").arg(name).arg(w->width()).arg(w->height());
        }
    }
    return out;
}

QStringList faintTexts(QWidget* root) {
    QStringList out;
    const QImage image = root->grab().toImage();
    QWidget* scope = readableScope(root);
    const auto report = [&out](const QString& text, double ratio, double floor) {
        if (ratio + 0.05 < floor) out << QStringLiteral("%1 (%2:1)").arg(text).arg(ratio, 0, 'f', 2);
    };
    for (QLabel* l : scope->findChildren<QLabel*>()) {
        if (!shownIn(l, root) || !l->isEnabled() || l->text().isEmpty() || !l->pixmap().isNull() ||
            l->text().contains(QLatin1Char('<')))
            continue;
        const QRect r = shownArea(l, root).intersected(image.rect());
        if (r.width() < 4 || r.height() < 4) continue;
        const QColor fg = l->palette().color(l->foregroundRole());
        QColor bg = dominant(image, r);
        // On a gradient no shade is common and the text's own colour comes out on top:
        // read the background from the label's top and bottom rows instead.
        if (contrast(over(fg, bg), bg) < 1.2)
            for (const int y : {r.bottom(), r.top()}) {
                const QColor edge = dominant(image, QRect(r.left(), y, r.width(), 1));
                if (contrast(over(fg, edge), edge) >= 1.2) {
                    bg = edge;
                    break;
                }
            }
        report(l->text(), contrast(over(fg, bg), bg), floorFor(l->font()));
    }
    // A checked button's colour is that of its state: read it from the picture, along
    // the middle of the button where its text runs.
    for (QAbstractButton* b : scope->findChildren<QAbstractButton*>()) {
        if (!shownIn(b, root) || !b->isEnabled() || b->text().isEmpty()) continue;
        const QRect r = shownArea(b, root);
        if (r.height() < b->height()) continue;  // partly scrolled away
        const int h = b->fontMetrics().ascent();
        const QRect band = QRect(r.left() + 4, r.center().y() - h / 2, r.width() - 8, h).intersected(image.rect());
        if (band.width() < 4 || band.height() < 4) continue;
        // What the text stands on, from just above and below it (a gradient has no one colour).
        QColor bg = dominant(image, QRect(band.left(), std::max(r.top() + 1, band.top() - 5), band.width(), 1));
        if (b->isChecked() || !b->palette().color(b->foregroundRole()).alpha())
            bg = dominant(image, band.adjusted(0, -3, 0, 3));
        const QColor fg = b->isChecked() ? farthest(image, band, bg) : over(b->palette().color(b->foregroundRole()), bg);
        report(b->text(), contrast(fg, bg), floorFor(b->font()));
    }
    return out;
}

QStringList layoutFaults(QWidget* root) {
    QStringList out;
    for (const QString& t : clippedLabels(root)) out << QStringLiteral("clipped: ") + t;
    for (const QString& t : clippedButtons(root)) out << QStringLiteral("clipped: ") + t;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (shownIn(w, root) && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && cutByAncestor(w, root)) {
            const auto* l = qobject_cast<QLabel*>(w);
            const auto* b = qobject_cast<QAbstractButton*>(w);
            const QString text = l ? l->text() : b->text();
            if (!text.isEmpty() && w->toolTip() != text) out << QStringLiteral("cut off: ") + text;
        }
    for (const QString& t : mnemonicTexts(root)) out << QStringLiteral("mnemonic: ") + t;
    for (const QString& t : smallTapTargets(root)) out << QStringLiteral("small target: ") + t;
    for (const QString& t : faintTexts(root)) out << QStringLiteral("faint: ") + t;
    return out;
}

}  // namespace testsupport
