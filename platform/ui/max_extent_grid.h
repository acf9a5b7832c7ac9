#pragma once
// A grid whose tiles are at most maxExtent wide: as many columns as fit, tiles
// stretched to share the width evenly, each tile as tall as its width divided by the
// aspect ratio, or a fixed tile height.
#include <QLayout>
#include <QList>
#include <QWidget>

namespace ui {

struct GridGeometry {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    int rows = 0;
    double height = 0;  // of the whole grid
};

struct GridOptions {
    double maxExtent = 200;
    double spacing = 8;      // between columns
    double runSpacing = -1;  // between rows; negative: same as spacing
    double aspectRatio = 1;  // tile width / height
    double tileHeight = 0;   // fixed height when above 0 (the ratio is then unused)
};

// Pure: the grid for width and count tiles.
GridGeometry gridGeometry(double width, int count, const GridOptions& options);

class MaxExtentGridLayout : public QLayout {
public:
    explicit MaxExtentGridLayout(const GridOptions& options, QWidget* parent = nullptr);
    ~MaxExtentGridLayout() override;

    void setOptions(const GridOptions& options);
    const GridOptions& options() const { return options_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    GridOptions options_;
    QList<QLayoutItem*> items_;
};

class MaxExtentGrid : public QWidget {
    Q_OBJECT
public:
    explicit MaxExtentGrid(const GridOptions& options = {}, QWidget* parent = nullptr);
    void addTile(QWidget* w);
    void clear();  // deletes the tiles
    MaxExtentGridLayout* gridLayout() const { return layout_; }

private:
    MaxExtentGridLayout* layout_;
};

}  // namespace ui
