#pragma once
// Painting helpers the screens share: gradients from colour stops, blurred box
// shadows (Qt has none for painted shapes) and opacity layers.
#include <QBrush>
#include <QColor>
#include <QGradient>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

namespace ui {

struct ColourStop {
    double at;  // 0..1
    QColor colour;
};
using ColourStops = std::vector<ColourStop>;

// A linear gradient across rect between two alignment points, as the toolkit names
// them: Qt::AlignTop | Qt::AlignLeft to Qt::AlignBottom | Qt::AlignRight is a diagonal.
QLinearGradient linearGradient(const QRectF& rect, Qt::Alignment begin, Qt::Alignment end, const ColourStops& stops);
QLinearGradient linearGradient(QPointF start, QPointF end, const ColourStops& stops);
// A radial gradient centred at an alignment point of rect, radius as a fraction of the
// shorter side (0.5 reaches the edges from the centre).
QRadialGradient radialGradient(const QRectF& rect, Qt::Alignment centre, double radiusFraction, const ColourStops& stops);
QRadialGradient radialGradient(QPointF centre, double radius, const ColourStops& stops);

// The contrast ratio of two opaque colours (1 to 21) by their relative luminance, as the
// accessibility guidelines define it; 3 is the least for shapes a person must see.
double contrastRatio(const QColor& a, const QColor& b);

// The point of rect that an alignment names (centre when a direction is not given).
QPointF alignedPoint(const QRectF& rect, Qt::Alignment a);

struct BoxShadow {
    QColor colour;
    QPointF offset;
    double blur = 0;    // blur radius as the toolkit gives it
    double spread = 0;
};

// Paints the shadow of a rounded box (radius of its corners) before the box itself is
// painted. The blurred corner is computed once per radius, blur, colour and device
// pixel ratio and then stretched as a nine-patch, so a shadow costs a few image blits.
void drawBoxShadow(QPainter& painter, const QRectF& box, double radius, double blur, const QColor& colour,
                   QPointF offset = {}, double spread = 0);
void drawBoxShadow(QPainter& painter, const QRectF& box, double radius, const BoxShadow& shadow);

// How far a shadow reaches beyond its box on each side.
QMarginsF shadowExtent(const BoxShadow& shadow);

// Pure: blurs the alpha channel of a premultiplied ARGB image in place with three
// box-blur passes per axis (close to a Gaussian of that sigma).
void blurAlpha(QImage& image, double sigma);
// The toolkit's blur radius to sigma.
double blurSigma(double blurRadius);

// Paints with extra opacity for the painter's lifetime.
class OpacityScope {
public:
    OpacityScope(QPainter& p, double opacity) : p_(p) {
        p_.save();
        p_.setOpacity(p_.opacity() * opacity);
    }
    ~OpacityScope() { p_.restore(); }
    OpacityScope(const OpacityScope&) = delete;
    OpacityScope& operator=(const OpacityScope&) = delete;

private:
    QPainter& p_;
};

// Draws a widget and everything inside it at that opacity (1 removes the layer).
void setWidgetOpacity(QWidget* widget, double opacity);
double widgetOpacity(const QWidget* widget);

// What a DecoratedBox paints behind its children.
struct BoxDecoration {
    QColor fill;                      // used when there is no gradient
    std::optional<ColourStops> gradient;
    Qt::Alignment gradientBegin = Qt::AlignTop | Qt::AlignLeft;
    Qt::Alignment gradientEnd = Qt::AlignBottom | Qt::AlignRight;
    double radius = 0;
    QColor borderColour;              // invalid: no border
    double borderWidth = 1;
    std::optional<BoxShadow> shadow;
};

// A container that paints a decoration (fill or gradient, rounded corners, border,
// blurred shadow) behind its layout. The shadow is drawn inside the widget's own
// rect, which is inset by shadowExtent() so that the box keeps its size.
class DecoratedBox : public QWidget {
    Q_OBJECT
public:
    explicit DecoratedBox(const BoxDecoration& decoration = {}, QWidget* parent = nullptr);
    void setDecoration(const BoxDecoration& decoration);
    const BoxDecoration& decoration() const { return decoration_; }
    // The rect of the box itself, inside the room kept for the shadow.
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BoxDecoration decoration_;
};

}  // namespace ui
