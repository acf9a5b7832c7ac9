#pragma once
// Puts the flat plan together for one viewport: the floor, the decor, every table tile
// with its badge and chip, and the canopy above them, each from a cache so that a frame
// is mostly image copies. The ground layer (background, floor and the decor lying or
// standing on it) is one image redrawn only when the viewport size, the look, the photo,
// the grid, the background colour or the plan's decor change; tiles are small images
// shared by every table that looks the same and redrawn only when what they show
// changes (status, name, amount, minutes, selection).
#include <QCache>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/domain/plan_table_status.h"

namespace tolv {

// One table as the plan shows it.
struct PlanTableView {
    QString tableId;
    QString name;
    PlanTableStatus status = PlanTableStatus::free;
    std::optional<QString> waiter;
    std::optional<double> total;
    std::optional<QDateTime> openedAt;
    bool mine = false;
    bool dimmed = false;
    bool operator==(const PlanTableView&) const = default;
};

// The height the flat plan is laid out to: the plan's own, with room below the lowest
// tables for their chips (which hang under the tile) and the chips' shadows.
double flatPlanHeight(const FloorPlan& plan);

class FlatPlanRenderer {
public:
    FlatPlanRenderer();

    void setPlan(const FloorPlan& plan);
    // Tables are drawn in this order (the zone's), one drawn later lying above; tables
    // without a view are drawn free under their own id, after them in the plan's order.
    void setTables(std::vector<PlanTableView> tables);
    void setSelectedId(std::optional<QString> id);  // a table or a decor item
    void setShowGrid(bool on);
    void setBackground(const QColor& colour);
    // The free space kept around the plan in the viewport; 12 unless set.
    void setMargin(double margin);
    // The canvas height to fit instead of the plan's own (the editor keeps room below).
    void setCanvasHeight(std::optional<double> height);
    // The painter magnifies by this much (a zoomed canvas): the caches are drawn that
    // much finer so the plan stays sharp. 1 unless set.
    void setRenderScale(double scale);
    // How opaque the canopy (umbrellas, palms) is drawn over the tables.
    void setCanopyOpacity(double opacity);

    const FloorPlan& plan() const { return plan_; }
    PlanViewportFit fit(QSizeF viewport) const;
    // The table whose tile is under a viewport point, if any (topmost first).
    std::optional<QString> tableAt(QSizeF viewport, QPointF at) const;

    // Paints the whole viewport (its top-left at the painter's origin).
    void paint(QPainter& p, QSizeF viewport, const QDateTime& now);

    // How often the ground layer has been drawn: a frame that only changes tiles
    // leaves it alone.
    int groundRenders() const { return groundRenders_; }
    void clearTileCache();

private:
    std::vector<const TablePlacement*> drawOrder() const;
    struct Sprite {
        QImage image;
        QPointF origin;  // canvas units, relative to the item's top-left corner
    };
    const Sprite& sprite(const QString& key, const QRectF& bounds, double scale, double dpr,
                         const std::function<void(QPainter&)>& draw);
    void drawSprite(QPainter& p, const Sprite& s, const PlanViewportFit& fit, QPointF itemOrigin, double opacity);
    QString groundKey(QSize device, double dpr, double height) const;
    void renderGround(QSize device, double dpr, const PlanViewportFit& fit, double height);

    FloorPlan plan_;
    int groundRevision_ = 0;  // bumped when the decor changes
    std::vector<PlanTableView> tables_;
    std::optional<QString> selectedId_;
    bool showGrid_ = false;
    double margin_ = 12;
    std::optional<double> canvasHeight_;
    double canopyOpacity_ = 1.0;
    double renderScale_ = 1.0;
    QColor background_;
    std::shared_ptr<const QImage> photo_;
    QString photoText_;

    QImage ground_;
    QString groundKey_;
    int groundRenders_ = 0;
    QCache<QString, Sprite> sprites_;
};

}  // namespace tolv
