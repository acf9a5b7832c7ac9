#pragma once
// The live 2.5D picture of one zone: the room (a cached image, redrawn only when the
// look, the plan's items, the photo or the size change) under the furniture and badges
// (redrawn when the tables' facts change). A tap on a table emits its id; nothing moves
// here. With fill set the room is laid out twice as wide as the widget and can be
// dragged sideways and zoomed (0.5 to 3), opening on its middle.
#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/floor_plan/presentation/iso_objects_painter.h"

namespace tolv {

class IsoPlanView : public QWidget {
    Q_OBJECT
public:
    explicit IsoPlanView(QWidget* parent = nullptr);

    void setPlan(const FloorPlan& plan);
    void setTables(std::vector<IsoTableInfo> tables);
    void setFill(bool fill);
    void setClock(std::function<QDateTime()> now);

    // The content box the room is laid out in, and where a widget point lands in it.
    QSizeF contentSize() const;
    QPointF toContent(QPointF widgetPoint) const;
    // The table under a widget point, if any.
    std::optional<QString> tableAt(QPointF widgetPoint) const;
    // Pan and zoom of the fill mode (identity otherwise).
    QPointF panOffset() const { return offset_; }
    double zoom() const { return zoom_; }
    void panBy(QPointF delta);
    void zoomAt(QPointF widgetPoint, double factor);

    // How often the room was drawn and how often the objects changed, for tests of what
    // a change repaints.
    int roomRenders() const { return roomRenders_; }
    int objectRenders() const { return objectRenders_; }
    const IsoSpriteCache& sprites() const { return sprites_; }
    // Builds the layers for the current size now, as a paint would.
    void renderLayers();
    // The whole picture, as a paint event draws it, with the widget's top-left at the origin.
    void paintContent(QPainter& p);

signals:
    void tableTapped(const QString& tableId);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool panning() const;
    void clampPan();
    void relayout();

    FloorPlan plan_;
    int planRevision_ = 0;
    std::vector<IsoTableInfo> tables_;
    bool fill_ = false;
    std::function<QDateTime()> now_;
    std::shared_ptr<const QImage> photo_;
    QString photoText_;

    Iso iso_;
    std::unique_ptr<IsoObjectsPainter> objects_;
    IsoSpriteCache sprites_;
    std::vector<IsoObjectsPainter::Drawn> drawn_;  // what the objects image shows
    bool objects_same_ = false;
    qint64 drawnMinute_ = 0;
    QImage room_, objectsImage_;
    QString roomKey_;
    bool objectsDirty_ = true;
    int roomRenders_ = 0, objectRenders_ = 0;

    QPointF offset_;
    double zoom_ = 1;
    bool centred_ = false;
    std::optional<QPointF> press_, last_;
    bool dragged_ = false;
};

}  // namespace tolv
