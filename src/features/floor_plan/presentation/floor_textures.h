#pragma once
// Procedural floors: planks, parquet, six tile floors, concrete, sand, grass, carpet or
// the venue's photo. Pattern features have fixed sizes in the caller's units and are
// anchored at the rectangle's top-left corner, so a larger rectangle shows more of the
// pattern. The scatter comes from fixed seeds: the same rectangle paints the same
// picture every time.
#include <QImage>
#include <QPainter>
#include <QRectF>

#include "features/floor_plan/domain/plan_enums.h"

namespace tolv {

// Paints kind into rect, clipped to it, leaving the painter as it was. photo is used by
// the photo kind only (drawn to cover rect); without one that kind is a plain fill.
void paintFloorKind(QPainter& p, const QRectF& rect, PlanFloorKind kind, const QImage* photo = nullptr);

}  // namespace tolv
