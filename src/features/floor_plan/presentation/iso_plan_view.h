#pragma once
// The live 2.5D picture of one zone: the room (a cached image, redrawn only when the
// look, the plan's items, the photo or the size change) under the furniture and badges
// (redrawn when the tables' facts change, only where they changed). A tap on a table
// emits its id; nothing moves here. The room can be zoomed (1 to 3) and dragged about
// when zoomed in; with fill set it is laid out twice as wide as the widget and can be
// dragged sideways and zoomed from 0.5 to 3, opening on its middle.
#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/floor_plan/presentation/iso_objects_painter.h"
#include "features/floor_plan/presentation/plan_zoom.h"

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
    // Pan and zoom.
    QPointF panOffset() const { return pan_.offset(); }
    double zoom() const { return pan_.zoom(); }
    const PlanZoom& panZoom() const { return pan_; }
    void panBy(QPointF delta);
    void zoomAt(QPointF widgetPoint, double factor);

    // How often the room was drawn and how often the objects changed, for tests of what
    // a change repaints.
    int roomRenders() const { return roomRenders_; }
    int objectRenders() const { return objectRenders_; }
    const IsoSpriteCache& sprites() const { return sprites_; }
    // Builds the layers for the current size now, as a paint would.
    void renderLayers();
    // The widget area the last renderLayers changed (empty when it changed nothing).
    QRect lastChange() const;
    // Brings the layers up to date and repaints only the area that changed.
    void refresh();
    // The picture, as a paint event draws it, with the widget's top-left at the origin:
    // whole, or only the pixels of area.
    void paintContent(QPainter& p);
    void paintContent(QPainter& p, const QRect& area);

signals:
    void tableTapped(const QString& tableId);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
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
    IsoNightLayers night_;
    QRectF changed_;  // content area the last render changed
    QString roomKey_;
    bool objectsDirty_ = true;
    int roomRenders_ = 0, objectRenders_ = 0;

    PlanZoom pan_;
    bool centred_ = false;
};

}  // namespace tolv
