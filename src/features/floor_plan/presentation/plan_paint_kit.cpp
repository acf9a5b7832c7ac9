#include "features/floor_plan/presentation/plan_paint_kit.h"

#include <QImage>
#include <QPainterPathStroker>
#include <QPaintDevice>
#include <cmath>

#include "platform/ui/painting.h"

namespace tolv::plan_paint {

QColor mix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

QColor shade(const QColor& c, double t) {
    return t >= 0 ? mix(c, QColor(255, 255, 255), t) : mix(c, QColor(0, 0, 0), -t);
}

std::uint64_t PlanRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double PlanRandom::u() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

int PlanRandom::pick(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }

void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& colour, double sigma) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform toDevice = p.combinedTransform() * QTransform::fromScale(dpr, dpr);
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
        box &= clip.adjusted(-margin, -margin, margin, margin);
    }
    if (box.isEmpty()) return;
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.translate(-box.topLeft());
        ip.fillPath(devicePath, colour);
    }
    ui::blurAlpha(image, s);
    image.setDevicePixelRatio(dpr);
    p.save();
    p.setTransform(QTransform());
    p.drawImage(QPointF(box.topLeft()) / dpr, image);
    p.restore();
}

void strokeBlurred(QPainter& p, const QPainterPath& path, double width, const QColor& colour, double sigma) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    fillBlurred(p, stroker.createStroke(path), colour, sigma);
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
