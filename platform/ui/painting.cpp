/*
 * Draws soft box shadows, builds gradients, measures contrast, sets widget opacity and paints
 * decorated boxes. A shadow is rendered once as a small blurred rounded square, kept in a cache,
 * and then drawn at any box size by stretching its middle strips. The blur replaces a Gaussian
 * with three box blurs on the alpha channel alone, as a shadow has a single colour. DecoratedBox
 * reserves contents margins for its shadow and paints shadow, fill and border in that order.
 */
#include "platform/ui/painting.h"

#include <QCache>
#include <QGraphicsOpacityEffect>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

void addStops(QGradient& g, const ColourStops& stops) {
    // setColorAt() rejects positions outside 0 to 1, so a stop at 1.2 is moved to 1 instead of
    // being lost.
    for (const auto& s : stops) g.setColorAt(std::clamp(s.at, 0.0, 1.0), s.colour);
}

// One pass of a running-sum box blur of width 2r+1 along rows (or columns) of the alpha
// channel; src and dst hold one byte per pixel.
void boxPass(const std::vector<int>& src, std::vector<int>& dst, int w, int h, int r, bool horizontal) {
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int stride = horizontal ? 1 : w;
    const int lineStep = horizontal ? w : 1;
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStep;
        int sum = 0;
        for (int i = -r; i <= r; ++i) {
            const int k = std::clamp(i, 0, len - 1);
            // Positions beyond the line count as transparent, so the blur fades out at the image
            // border; the clamp merely keeps the index valid.
            sum += (i >= 0 && i < len) ? src[base + k * stride] : 0;
        }
        for (int i = 0; i < len; ++i) {
            // Adding half the window rounds to nearest; plain integer division would darken or
            // lighten the result a little with each pass.
            dst[base + i * stride] = (sum + window / 2) / window;
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0) sum -= src[base + out * stride];
            if (in < len) sum += src[base + in * stride];
        }
    }
}

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxRadii(double sigma) {
    // Picks two neighbouring odd widths and uses the smaller for the first m passes. For sigma 5
    // the ideal width is about 10.05, so the widths are 9 and 11, m is round(1.5) = 2, and the
    // radii are 4, 4 and 5. Odd widths keep each box centred on its pixel.
    const int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

// Lengths are stored as whole quarter units so that they compare and hash exactly; radius 12 is
// stored as 48.
struct ShadowKey {
    int radius, blur, dpr;  // in 1/4 px units
    QRgb colour;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.radius, k.blur, k.dpr, k.colour);
}

struct NinePatch {
    QImage image;
    double corner;  // logical size of each corner slice (margin plus radius)
    double margin;  // how far the blur reaches outside the box
};

// A blurred rounded square just big enough to hold four blurred corners and a
// one-pixel middle; the middle rows and columns stretch to any box.
const NinePatch& shadowPatch(double radius, double blur, const QColor& colour, double dpr) {
    // Holds up to 64 patches and owns them. The returned reference lasts only until a later
    // insertion evicts its patch, so use it before asking for another. No lock guards the cache.
    static QCache<ShadowKey, NinePatch> cache(64);
    const ShadowKey key{int(std::lround(radius * 4)), int(std::lround(blur * 4)), int(std::lround(dpr * 4)),
                        colour.rgba()};
    if (NinePatch* hit = cache.object(key)) return *hit;

    const double sigma = blurSigma(blur);
    const double margin = std::ceil(sigma * 3.0);
    // The shape's middle pixel lies a full blur reach inside its edges, so it stays
    // solid and can be stretched; each corner slice spans the blur on both sides.
    const double corner = 2 * margin + radius;
    // Radius 12 and blur 8 give sigma 5.12, margin 16 and corner 44, so the image is 89 pixels
    // wide at ratio 1. The square drawn in it has side 57 and leaves 16 pixels free all round for
    // the blur.
    const int size = int(std::ceil((2 * corner + 1) * dpr));
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const double side = 2 * (radius + margin) + 1;
        p.drawRoundedRect(QRectF(margin, margin, side, side), radius, radius);
    }
    // The image is in device pixels, so sigma is scaled by the same ratio as the drawing.
    if (sigma > 0) blurAlpha(img, sigma * dpr);
    img.setDevicePixelRatio(dpr);
    auto* patch = new NinePatch{img, corner, margin};
    cache.insert(key, patch, 1);
    return *cache.object(key);
}

// Undoes the sRGB transfer curve for each channel before weighting them; alpha is not taken into
// account.
double relativeLuminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
// give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An axis without an edge flag stays at the centre: AlignTop in a 100 by 40 rectangle at the
// origin gives (50, 0). If opposite flags are both set, right and bottom win.
QPointF alignedPoint(const QRectF& r, Qt::Alignment a) {
    double x = r.center().x(), y = r.center().y();
    if (a & Qt::AlignLeft) x = r.left();
    if (a & Qt::AlignRight) x = r.right();
    if (a & Qt::AlignTop) y = r.top();
    if (a & Qt::AlignBottom) y = r.bottom();
    return {x, y};
}

QLinearGradient linearGradient(QPointF start, QPointF end, const ColourStops& stops) {
    QLinearGradient g(start, end);
    addStops(g, stops);
    return g;
}

QLinearGradient linearGradient(const QRectF& rect, Qt::Alignment begin, Qt::Alignment end, const ColourStops& stops) {
    return linearGradient(alignedPoint(rect, begin), alignedPoint(rect, end), stops);
}

QRadialGradient radialGradient(QPointF centre, double radius, const ColourStops& stops) {
    QRadialGradient g(centre, radius);
    addStops(g, stops);
    return g;
}

QRadialGradient radialGradient(const QRectF& rect, Qt::Alignment centre, double radiusFraction, const ColourStops& stops) {
    // The fraction is of the shorter side: 0.5 in a 200 by 100 rectangle gives a radius of 50.
    return radialGradient(alignedPoint(rect, centre), std::min(rect.width(), rect.height()) * radiusFraction, stops);
}

// A radius of zero or less gives exactly 0 rather than the added 0.5, which makes shadowPatch()
// skip the blur and keep a hard edge.
double blurSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

// Works in place for images of a single colour, since every pixel is rewritten with the colour of
// the most opaque one; several colours would be lost. An image of another format is converted
// first and stays converted.
void blurAlpha(QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    // Shadows are one colour: blur the alpha and scale that colour by it.
    QRgb colour = 0;
    int maxAlpha = 0;
    std::vector<int> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = qAlpha(line[x]);
            a[size_t(y) * w + x] = alpha;
            // Premultiplied channels lose precision as alpha falls, so the colour is taken from
            // the pixel with the highest alpha.
            if (alpha > maxAlpha) {
                maxAlpha = alpha;
                colour = line[x];
            }
        }
    }
    if (maxAlpha == 0) return;
    const QColor unpremultiplied = QColor::fromRgba(qUnpremultiply(colour));
    for (int r : boxRadii(sigma)) {
        // A small sigma yields radius 0, for which a pass would change nothing. Each round goes
        // from a to b and back, so the result is in a however many rounds are skipped.
        if (r <= 0) continue;
        boxPass(a, b, w, h, r, true);
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = std::clamp(a[size_t(y) * w + x], 0, 255);
            line[x] = qPremultiply(qRgba(unpremultiplied.red(), unpremultiplied.green(), unpremultiplied.blue(), alpha));
        }
    }
}

// Room needed on each side of the box, never negative. Blur 8 with offset (0, 4) and no spread
// reaches 16, which gives 16 left and right, 12 above and 20 below.
QMarginsF shadowExtent(const BoxShadow& s) {
    const double reach = std::ceil(blurSigma(s.blur) * 3.0) + s.spread;
    return {std::max(0.0, reach - s.offset.x()), std::max(0.0, reach - s.offset.y()),
            std::max(0.0, reach + s.offset.x()), std::max(0.0, reach + s.offset.y())};
}

void drawBoxShadow(QPainter& painter, const QRectF& box, double radius, double blur, const QColor& colour,
                   QPointF offset, double spread) {
    if (colour.alpha() == 0) return;
    QRectF shape = box.translated(offset).adjusted(-spread, -spread, spread, spread);
    // A negative spread can shrink the shape to nothing. Leaving here also keeps the upper bound
    // of the clamp below above zero.
    if (shape.width() <= 0 || shape.height() <= 0) return;
    // Spread changes the radius of rounded corners only; square corners stay square.
    radius = std::clamp(radius + (radius > 0 ? spread : 0), 0.0, std::min(shape.width(), shape.height()) / 2);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded to the same quarter units as the cache key, so equal keys ask for the same radius
    // and blur.
    const NinePatch& patch = shadowPatch(std::round(radius * 4) / 4, std::round(blur * 4) / 4, colour, dpr);
    const QRectF outer = shape.adjusted(-patch.margin, -patch.margin, patch.margin, patch.margin);
    const double c = patch.corner;
    const double srcSide = 2 * c + 1;
    const double s = patch.image.width() / srcSide;  // image pixels per logical pixel
    // Source columns/rows: [0, c), [c, c+1), [c+1, 2c+1); target: corners fixed, middle stretched.
    const double cw = std::min(c, outer.width() / 2), ch = std::min(c, outer.height() / 2);
    const double xs[4] = {outer.left(), outer.left() + cw, outer.right() - cw, outer.right()};
    const double ys[4] = {outer.top(), outer.top() + ch, outer.bottom() - ch, outer.bottom()};
    const double sxs[4] = {0, cw, c + 1 + (c - cw), srcSide};
    const double sys[4] = {0, ch, c + 1 + (c - ch), srcSide};
    for (int yi = 0; yi < 3; ++yi) {
        for (int xi = 0; xi < 3; ++xi) {
            QRectF target(QPointF(xs[xi], ys[yi]), QPointF(xs[xi + 1], ys[yi + 1]));
            if (target.width() <= 0 || target.height() <= 0) continue;
            if (xi == 1 && yi == 1) {  // the middle is solid: a fill, not a stretched image
                painter.fillRect(target, colour);
                continue;
            }
            double sx0 = sxs[xi], sx1 = sxs[xi + 1], sy0 = sys[yi], sy1 = sys[yi + 1];
            // The edge strips are stretched from the single column or row between the corners.
            if (xi == 1) { sx0 = c; sx1 = c + 1; }
            if (yi == 1) { sy0 = c; sy1 = c + 1; }
            const QRectF source(sx0 * s, sy0 * s, (sx1 - sx0) * s, (sy1 - sy0) * s);
            painter.drawImage(target, patch.image, source);
        }
    }
}

void drawBoxShadow(QPainter& painter, const QRectF& box, double radius, const BoxShadow& shadow) {
    drawBoxShadow(painter, box, radius, shadow.blur, shadow.colour, shadow.offset, shadow.spread);
}

void setWidgetOpacity(QWidget* widget, double opacity) {
    if (opacity >= 1.0) {
        // Full opacity needs no effect, so the offscreen rendering it costs is dropped; an effect
        // of another kind is left in place.
        if (qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        // The widget owns the effect and holds just one, so Qt deletes whatever other effect was
        // set before.
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, opacity));
}

double widgetOpacity(const QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

DecoratedBox::DecoratedBox(const BoxDecoration& decoration, QWidget* parent) : QWidget(parent) {
    setDecoration(decoration);
}

// The shadow's reach becomes the contents margins, so the shadow fits inside the widget and child
// layouts stay within the box. Margins set from outside are overwritten here, and they would also
// move the box, as boxRect() is the contents rectangle.
void DecoratedBox::setDecoration(const BoxDecoration& decoration) {
    decoration_ = decoration;
    const QMarginsF room = decoration_.shadow ? shadowExtent(*decoration_.shadow) : QMarginsF();
    setContentsMargins(room.toMargins());
    update();
}

QRectF DecoratedBox::boxRect() const { return QRectF(contentsRect()); }

void DecoratedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const auto& d = decoration_;
    if (d.shadow) drawBoxShadow(p, box, d.radius, *d.shadow);
    QPainterPath path;
    path.addRoundedRect(box, d.radius, d.radius);
    if (d.gradient)
        p.fillPath(path, QBrush(linearGradient(box, d.gradientBegin, d.gradientEnd, *d.gradient)));
    else if (d.fill.isValid())
        p.fillPath(path, d.fill);
    if (d.borderColour.isValid() && d.borderWidth > 0) {
        p.setPen(QPen(d.borderColour, d.borderWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the width to keep the border
        // inside the box: width 2 and radius 12 give an inset of 1 and a radius of 11.
        const double h = d.borderWidth / 2;
        p.drawRoundedRect(box.adjusted(h, h, -h, -h), std::max(0.0, d.radius - h), std::max(0.0, d.radius - h));
    }
}

}  // namespace ui
