#pragma once
// What every floor-plan painter shares: fixed ARGB colours and their mixes, a seeded
// pseudo-random generator of our own (the standard distributions differ between
// compilers, and the scatter must be the same picture on every machine and every
// repaint), and blurred fills, which QPainter does not have for arbitrary shapes.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>

namespace tolv::plan_paint {

inline QColor argb(std::uint32_t v) { return QColor::fromRgba(QRgb(v)); }
// The colour with its alpha replaced.
inline QColor withOpacity(QColor c, double a) {
    c.setAlphaF(float(std::max(0.0, std::min(a, 1.0))));
    return c;
}
// Per-channel linear interpolation of alpha, red, green and blue.
QColor mix(const QColor& a, const QColor& b, double t);
// Towards white for t >= 0, towards black for t < 0.
QColor shade(const QColor& c, double t);

// SplitMix64: 64-bit state, integer arithmetic only, so the sequence is the same
// everywhere; doubles are made from the top 53 bits.
class PlanRandom {
public:
    explicit PlanRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double u();  // uniform in [0, 1)
    int pick(int n);  // uniform in [0, n)
    int coin() { return pick(2); }

private:
    std::uint64_t state_;
};

// Fills path with colour blurred by a normal blur of that sigma (in the painter's
// units), honouring the painter's transform and clip.
void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& colour, double sigma);
// The same for the outline of path stroked at that width.
void strokeBlurred(QPainter& p, const QPainterPath& path, double width, const QColor& colour, double sigma);

// The first line of text laid out in that font, wrapped at word boundaries within width;
// a first word wider than the width is cut short with an ellipsis.
QString firstLineWithin(const QFont& font, const QString& text, double width);

// A name fitted to a small box: the largest size from font's down to minPixel at which it
// fits on one line; else two lines (broken between words) at the largest size that fits;
// only a name that fits neither way is cut with an ellipsis, at minPixel.
struct FittedText {
    QFont font;
    QStringList lines;
};
FittedText fitWithin(const QFont& font, const QString& text, const QSizeF& box, double minPixel);

QPainterPath roundedRectPath(const QRectF& r, double radius);
QPainterPath ellipsePath(const QRectF& r);
QPainterPath circlePath(QPointF centre, double radius);

}  // namespace tolv::plan_paint
