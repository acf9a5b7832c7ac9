/*
 * Lays out equal tiles in a grid whose column count follows from the available width.
 * gridGeometry() does all the arithmetic, and the layout calls it both to answer heightForWidth()
 * and to place the items, so the height it asks for matches the rows it fills. MaxExtentGrid is a
 * widget that owns such a layout and passes the height-for-width behaviour on to its parent's
 * layout.
 */
#include "platform/ui/max_extent_grid.h"

#include <cmath>

namespace ui {

// For width 640, 10 tiles, maxExtent 200, spacing 8 and ratio 1: ceil(640 / 208) gives 4 columns,
// (640 - 24) / 4 gives tiles of 154, 10 tiles need 3 rows, and the height is 3 * 154 + 2 * 8 =
// 478. There is at least one column even with no width or no tiles, so callers may divide by
// columns.
GridGeometry gridGeometry(double width, int count, const GridOptions& options) {
    GridGeometry g;
    const double spacing = std::max(0.0, options.spacing);
    const double runSpacing = options.runSpacing < 0 ? spacing : options.runSpacing;
    const double extent = std::max(1.0, options.maxExtent);
    width = std::max(0.0, width);
    g.columns = std::max(1, int(std::ceil(width / (extent + spacing))));
    const double usable = std::max(0.0, width - spacing * (g.columns - 1));
    g.tileWidth = usable / g.columns;
    g.tileHeight = options.tileHeight > 0 ? options.tileHeight : g.tileWidth / std::max(1e-6, options.aspectRatio);
    g.rows = count > 0 ? (count + g.columns - 1) / g.columns : 0;
    g.height = g.rows > 0 ? g.rows * g.tileHeight + (g.rows - 1) * runSpacing : 0;
    return g;
}

MaxExtentGridLayout::MaxExtentGridLayout(const GridOptions& options, QWidget* parent) : QLayout(parent), options_(options) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items, not their widgets, which belong to the parent widget.
MaxExtentGridLayout::~MaxExtentGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void MaxExtentGridLayout::setOptions(const GridOptions& options) {
    options_ = options;
    invalidate();
}

void MaxExtentGridLayout::addItem(QLayoutItem* item) { items_.append(item); }

// The null result past the end is what stops the loops in the destructor and in
// MaxExtentGrid::clear().
QLayoutItem* MaxExtentGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize MaxExtentGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Prefers room for three tiles and the two gaps between them: 616 plus margins with the
    // default options.
    const int w = int(std::ceil(options_.maxExtent * 3 + options_.spacing * 2)) + m.left() + m.right();
    return {w, heightForWidth(w)};
}

// Only the margins are a hard minimum; the tiles shrink with the width, and the height is settled
// by heightForWidth().
QSize MaxExtentGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), 0};
}

int MaxExtentGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const GridGeometry g = gridGeometry(width - m.left() - m.right(), count(), options_);
    return int(std::ceil(g.height)) + m.top() + m.bottom();
}

void MaxExtentGridLayout::setGeometry(const QRect& rect) {
    // Must come first: contentsRect() is worked out from the rectangle stored here.
    QLayout::setGeometry(rect);
    const QRect r = contentsRect();
    const GridGeometry g = gridGeometry(r.width(), count(), options_);
    const double runSpacing = options_.runSpacing < 0 ? options_.spacing : options_.runSpacing;
    for (int i = 0; i < items_.size(); ++i) {
        const int col = i % g.columns, row = i / g.columns;
        // Positions stay fractional until the edges are rounded: three tiles across 100 pixels
        // without spacing get edges 0, 33, 67 and 100, so widths 33, 34 and 33.
        const double x = r.x() + col * (g.tileWidth + options_.spacing);
        const double y = r.y() + row * (g.tileHeight + runSpacing);
        // Round edges, not sizes, so neighbouring tiles never overlap or leave gaps.
        const int x0 = int(std::lround(x)), x1 = int(std::lround(x + g.tileWidth));
        const int y0 = int(std::lround(y)), y1 = int(std::lround(y + g.tileHeight));
        items_[i]->setGeometry(QRect(x0, y0, x1 - x0, y1 - y0));
    }
}

MaxExtentGrid::MaxExtentGrid(const GridOptions& options, QWidget* parent) : QWidget(parent) {
    layout_ = new MaxExtentGridLayout(options, this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for the height that belongs to a width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MaxExtentGrid::addTile(QWidget* w) { layout_->addWidget(w); }

void MaxExtentGrid::clear() {
    // Each item leaves the layout before its widget is deleted, so the layout no longer refers to
    // it when the child goes away.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace ui
