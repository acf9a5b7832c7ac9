#pragma once
// The grid of item tiles: painted, not one widget per tile, so that a catalogue of tens
// of thousands of items filters and scrolls within a frame. Only visible tiles are drawn.
#include <QAbstractScrollArea>
#include <functional>
#include <vector>

#include "features/sales/domain/pos_item.h"
#include "platform/ui/max_extent_grid.h"

namespace tolv {

// The price a tile shows; asked only for the tiles being drawn.
using TilePrice = std::function<double(const PosItem&)>;

class ItemGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ItemGrid(QWidget* parent = nullptr);
    // The items stay valid until the next call; onTap none: the tiles do not react.
    void setTiles(std::vector<const PosItem*> items, TilePrice price, std::function<void(const PosItem&)> onTap);
    const std::vector<const PosItem*>& tiles() const { return tiles_; }
    bool reactsToTaps() const { return bool(onTap_); }
    // The tile's rectangle in viewport coordinates (tests and the benchmark tap it).
    QRect tileRect(int index) const;
    int tileAt(const QPoint& viewportPos) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void relayout();
    ui::GridGeometry geometry() const;

    std::vector<const PosItem*> tiles_;
    TilePrice price_;
    std::function<void(const PosItem&)> onTap_;
};

}  // namespace tolv
