/*
 * Lays out, paints and hit-tests the item tiles by arithmetic on one grid geometry. setTiles
 * stores the borrowed items with their price and tap functions, resets the scroll range and asks
 * for a repaint. Painting, tileRect and tileAt each work the geometry out afresh from the viewport
 * width and the tile count, so what is drawn and what a tap finds agree. The scroll bar's value
 * links content and viewport coordinates: tileRect subtracts it, tileAt adds it back.
 */
#include "features/sales_screens/presentation/item_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include "core/theme/app_colors.h"

namespace tolv {

namespace {

constexpr int kPadding = 12;
const ui::GridOptions kGrid{160, 10, 10, 1.1, 0};

// Up to three lines of text, the last cut with an ellipsis.
void drawWrapped(QPainter& p, const QRectF& r, const QString& text, const QFont& font) {
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = r.top();
    int lines = 0;
    while (lines < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how many characters the line takes, so it is set before textLength()
        // is read.
        line.setLineWidth(r.width());
        const int start = line.textStart();
        QString part = text.mid(start, line.textLength());
        // On the third line, if text is left over, the whole remainder is handed to elidedText,
        // which cuts it to the width with an ellipsis.
        const bool last = lines == 2 && start + line.textLength() < text.size();
        if (last) part = fm.elidedText(text.mid(start), Qt::ElideRight, r.width());
        // drawText takes the baseline, hence the ascent; trimming drops the space a line break
        // leaves behind.
        p.drawText(QPointF(r.left(), y + fm.ascent()), part.trimmed());
        y += fm.lineSpacing();
        ++lines;
    }
    layout.endLayout();
}

}  // namespace

ItemGrid::ItemGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("itemGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
}

void ItemGrid::setTiles(std::vector<const PosItem*> items, TilePrice price,
                        std::function<void(const PosItem&)> onTap) {
    tiles_ = std::move(items);
    price_ = std::move(price);
    onTap_ = std::move(onTap);
    // The scroll range depends on the number of tiles, so this comes after tiles_ is replaced.
    relayout();
    viewport()->update();
}

ui::GridGeometry ItemGrid::geometry() const {
    return ui::gridGeometry(std::max(0, viewport()->width() - 2 * kPadding), int(tiles_.size()), kGrid);
}

void ItemGrid::relayout() {
    const ui::GridGeometry g = geometry();
    // Content of 1000 px in a 600 px viewport scrolls up to 1000 + 24 - 600 = 424; content that
    // fits gives 0, never a negative range.
    verticalScrollBar()->setRange(0, std::max(0, int(g.height) + 2 * kPadding - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
}

void ItemGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

QRect ItemGrid::tileRect(int index) const {
    const ui::GridGeometry g = geometry();
    // An index outside the list or a grid without columns gives an empty rectangle.
    if (index < 0 || index >= int(tiles_.size()) || g.columns < 1) return {};
    // Index 7 in 3 columns is row 2, column 1.
    const int row = index / g.columns;
    const int col = index % g.columns;
    const double x = kPadding + col * (g.tileWidth + kGrid.spacing);
    const double y = kPadding + row * (g.tileHeight + kGrid.runSpacing) - verticalScrollBar()->value();
    return QRectF(x, y, g.tileWidth, g.tileHeight).toAlignedRect();
}

// The inverse of tileRect: returns the index of the tile under a viewport point, or -1 for the
// padding, a gap between tiles or an unfilled place in the last row.
int ItemGrid::tileAt(const QPoint& pos) const {
    const ui::GridGeometry g = geometry();
    if (g.columns < 1 || g.tileWidth <= 0 || g.tileHeight <= 0) return -1;
    const double x = pos.x() - kPadding;
    const double y = pos.y() + verticalScrollBar()->value() - kPadding;
    if (x < 0 || y < 0) return -1;
    const int col = int(x / (g.tileWidth + kGrid.spacing));
    const int row = int(y / (g.tileHeight + kGrid.runSpacing));
    // What is left after whole steps is the offset within the step; beyond the tile's width it
    // lies in the gap.
    if (col >= g.columns || x - col * (g.tileWidth + kGrid.spacing) > g.tileWidth) return -1;
    if (y - row * (g.tileHeight + kGrid.runSpacing) > g.tileHeight) return -1;
    const int index = row * g.columns + col;
    return index < int(tiles_.size()) ? index : -1;
}

void ItemGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !onTap_) return;
    const int i = tileAt(e->position().toPoint());
    if (i >= 0) onTap_(*tiles_[size_t(i)]);
}

void ItemGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const ui::GridGeometry g = geometry();
    if (g.columns < 1 || tiles_.empty()) return;
    const double rowStep = g.tileHeight + kGrid.runSpacing;
    const int scroll = verticalScrollBar()->value();
    // With a row step of 150, a scroll of 400 and a viewport of 600, this gives rows 2 to 7; row 7
    // starts just below the view, a spare row that costs little.
    const int firstRow = std::max(0, int((scroll - kPadding) / rowStep));
    const int lastRow = int((scroll + viewport()->height()) / rowStep) + 1;
    const bool smart = AppColors::isSmart();
    QFont name = font();
    name.setPixelSize(13);
    name.setWeight(smart ? QFont::Bold : QFont::DemiBold);
    QFont price = font();
    price.setPixelSize(smart ? 17 : 14);
    price.setWeight(smart ? QFont::ExtraBold : QFont::Bold);
    const QColor surface = AppColors::surface();
    const QColor border = AppColors::cardBorder();
    const QColor textColour = AppColors::textPrimary();
    const QColor priceColour = smart ? AppColors::textPrimary() : AppColors::accent();
    const auto gradient = AppColors::cardGradient();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < g.columns; ++col) {
            const int i = row * g.columns + col;
            // Indexes only grow from here on, so the first one past the end finishes the whole
            // paint, not just this row.
            if (i >= int(tiles_.size())) return;
            // The half-pixel inset keeps the 1 px border inside the tile's rectangle.
            const QRectF r = QRectF(tileRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(r, 12, 12);
            if (gradient) {
                // A copy per tile, stretched over this tile's own height, so that each tile shows
                // the full run of colours.
                QLinearGradient grad = *gradient;
                grad.setStart(r.topLeft());
                grad.setFinalStop(r.bottomLeft());
                p.fillPath(path, grad);
            } else {
                p.fillPath(path, surface);
            }
            p.setPen(QPen(border, 1));
            p.drawPath(path);
            const QRectF inner = r.adjusted(10, 10, -10, -10);
            p.setPen(textColour);
            p.setFont(name);
            drawWrapped(p, inner, tiles_[size_t(i)]->description, name);
            p.setFont(price);
            p.setPen(priceColour);
            // Without a price function the tile shows 0.00.
            p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, QString::number(price_ ? price_(*tiles_[size_t(i)]) : 0.0, 'f', 2));
        }
    }
}

}  // namespace tolv
