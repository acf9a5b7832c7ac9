#pragma once
// The lower layer of the 2.5D room: the floor slab with its material and the decor lying
// on it, the walls with windows and a chalk board (a hedge outdoors), and at night the
// evening light with wall lamps. It changes only with the projection, the look, the
// plan's items or the photo, so the view keeps it as a cached image.
#include <QImage>
#include <QPainter>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/presentation/iso_projection.h"

namespace tolv {

class IsoRoomPainter {
public:
    IsoRoomPainter(Iso iso, const FloorPlan& plan, const QImage* photo) : iso_(iso), plan_(plan), photo_(photo) {}

    void paint(QPainter& p, QSizeF size) const;
    // The wall lamps' screen points of an indoor plan at night (empty otherwise).
    std::vector<QPointF> sconces() const;

private:
    void walls(QPainter& p) const;
    void hedge(QPainter& p) const;

    Iso iso_;
    const FloorPlan& plan_;
    const QImage* photo_;
};

}  // namespace tolv
