/*
 * Supplies colour mixing, a repeatable random sequence, blurred fills and text fitting for the
 * plan painters. The blur maps the path to device pixels, paints it into a temporary image just
 * large enough for what can be seen, blurs that and draws it back with the painter's state
 * restored; a blurred stroke becomes a filled outline and takes the same path. Apart from the
 * state inside PlanRandom, nothing is kept between calls.
 */
#include "features/floor_plan/presentation/plan_paint_kit.h"

#include <QFontInfo>

#include <QFontMetricsF>
#include <QImage>
#include <QPainterPathStroker>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/painting.h"

namespace tolv::plan_paint {

// t is not clamped and belongs in 0 to 1: 0 gives a, 1 gives b, and a channel going from 200 to
// 100 at 0.25 gives 175.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// The white and black are opaque, so alpha moves towards 255 along with the colour: alpha 100 at t
// = 0.5 becomes 178.
QColor shade(const QColor& c, double t) {
    return t >= 0 ? mix(c, QColor(255, 255, 255), t) : mix(c, QColor(0, 0, 0), -t);
}

// Unsigned arithmetic wraps by definition, which the sequence relies on. Changing a constant or a
// shift changes every picture drawn from a given seed.
std::uint64_t PlanRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Dropping 11 bits leaves 53, which a double holds exactly; the factor is 1 / 2^53, so the largest
// result stays just below 1.
double PlanRandom::u() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

// For n of zero or less the answer is 0 and the sequence does not advance.
int PlanRandom::pick(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }

void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& colour, double sigma) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The painter's combined transform already holds the device's pixel ratio.
    const QTransform toDevice = p.combinedTransform();
    // The square root of the area factor is one mean scale for the blur, even when the axes are
    // scaled differently. A sigma of 2 at scale 1.5 becomes 3 device pixels, with a margin of 10.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double s = sigma * scale;
    if (s < 0.35) {
        p.fillPath(path, colour);
        return;
    }
    const QPainterPath devicePath = toDevice.map(path);
    const int margin = int(std::ceil(3 * s)) + 1;
    QRect box = devicePath.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (p.hasClipping()) {
        const QRect clip = toDevice.mapRect(p.clipBoundingRect()).toAlignedRect();
        // The clip is widened by the margin because parts of the shape just outside it still blur
        // into the visible area.
        box &= clip.adjusted(-margin, -margin, margin, margin);
    }
    if (box.isEmpty()) return;
    // A wide soft blur over a large area (a floor's inner shadow) is blurred at a lower
    // resolution and scaled up: the result is as smooth and costs a fraction.
    const int reduce = (qint64(box.width()) * box.height() > 512 * 512) ? std::clamp(int(s / 1.5), 1, 8) : 1;
    // Rounded up so that a partial last block is still covered. A box of 1000 by 600 with s = 6 is
    // reduced by 4 to 250 by 150 and blurred with 1.5.
    const QSize reduced((box.width() + reduce - 1) / reduce, (box.height() + reduce - 1) / reduce);
    QImage image(reduced, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(1.0 / reduce, 1.0 / reduce);
        ip.translate(-box.topLeft());
        ip.fillPath(devicePath, colour);
    }
    ui::blurAlpha(image, s / reduce);
    p.save();
    // The image is already in device pixels, so the painter's own transform must not apply again.
    // The device's pixel ratio still does, hence the divisions by dpr.
    p.setTransform(QTransform());
    if (reduce > 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(box.topLeft()) / dpr, QSizeF(reduced * reduce) / dpr), image);
    } else {
        image.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(box.topLeft()) / dpr, image);
    }
    p.restore();
}

void strokeBlurred(QPainter& p, const QPainterPath& path, double width, const QColor& colour, double sigma) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // The outline is made in the painter's units, so width scales with the transform just as sigma
    // does.
    fillBlurred(p, stroker.createStroke(path), colour, sigma);
}

QString firstLineWithin(const QFont& font, const QString& text, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return {};
    }
    // A negative width is treated as zero.
    line.setLineWidth(std::max(0.0, width));
    layout.endLayout();
    const QString first = text.mid(line.textStart(), line.textLength()).trimmed();
    // Word wrapping never breaks a word: one wider than the line overflows it.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(first) > width ? metrics.elidedText(first, Qt::ElideRight, width) : first;
}

FittedText fitWithin(const QFont& font, const QString& text, const QSizeF& box, double minPixel) {
    const auto sized = [&font](double px) {
        QFont f = font;
        f.setPixelSize(std::max(1, int(std::floor(px))));
        return f;
    };
    // A font set in points reports a pixel size of -1, so its real size is then taken from
    // QFontInfo.
    const double start = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (double px = start; px >= minPixel; px -= 0.5) {
        const QFont f = sized(px);
        const QFontMetricsF fm(f);
        if (fm.horizontalAdvance(text) <= box.width() && fm.height() <= box.height()) return {f, {text}};
    }
    const int space = text.indexOf(QLatin1Char(' '));
    if (space > 0) {
        // Two lines, broken at the space that balances them best.
        for (double px = start; px >= minPixel; px -= 0.5) {
            const QFont f = sized(px);
            const QFontMetricsF fm(f);
            // Both lines must fit the height, so a low box goes on to smaller sizes before any
            // break is tried.
            if (2 * fm.height() > box.height()) continue;
            for (int at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
                const QString a = text.left(at).trimmed(), b = text.mid(at + 1).trimmed();
                if (fm.horizontalAdvance(a) <= box.width() && fm.horizontalAdvance(b) <= box.width()) return {f, {a, b}};
            }
        }
    }
    // The last resort fits the width only; the height of the box is no longer checked.
    const QFont f = sized(minPixel);
    return {f, {QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.width())}};
}

QPainterPath roundedRectPath(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath ellipsePath(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

QPainterPath circlePath(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

}  // namespace tolv::plan_paint
