#pragma once
// The upper layer of the 2.5D room: decor solids, tables with chairs and place settings,
// the evening lamps and a status badge over each table, drawn back to front; and which
// table lies under a screen point. Everything but the badges' minutes is worked out once,
// when the painter is built.
#include <QDateTime>
#include <QPainter>
#include <functional>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/presentation/flat_plan_renderer.h"
#include "features/floor_plan/presentation/iso_primitives.h"

namespace tolv {

// A table as the 2.5D room shows it: the same eight facts as the flat plan's.
using IsoTableInfo = PlanTableView;

class IsoObjectsPainter {
public:
    enum Layer { scene = 0, lamps = 1, badges = 2 };
    struct Item {
        double depth = 0;
        int layer = scene;
        std::function<void(QPainter&, const QDateTime&)> draw;
        QString tag;  // what the item draws, for probes: "table:T1", "chair:T1", "decor:d1", ...
    };

    IsoObjectsPainter(Iso iso, FloorPlan plan, std::vector<IsoTableInfo> tables);

    void paint(QPainter& p, QSizeF size, const QDateTime& now) const;
    std::optional<QString> hitTable(QPointF screen) const;
    // Whether a painter built from these inputs would draw a different picture.
    bool differsFrom(const IsoObjectsPainter& previous) const;

    // The sorted draw list.
    const std::vector<Item>& items() const { return items_; }
    // Chair places of a table in the order they are drawn, for probes.
    static std::vector<QPointF> chairPositions(const TablePlacement& t, ChairStyle style);

private:
    struct Hit {
        QString id;
        QPointF anchor;
        double radius = 0;
        QPolygonF top;
        double depth = 0;
    };
    void add(double depth, int layer, QString tag, std::function<void(QPainter&, const QDateTime&)> draw);
    void addDecor(const FloorDecor& d);
    void addBar(const FloorDecor& d);
    void addTable(const IsoTableInfo& info);

    Iso iso_;
    FloorPlan plan_;
    std::vector<IsoTableInfo> tables_;
    IsoKit kit_;
    std::vector<Item> items_;
    std::vector<Hit> hits_;
    std::vector<NightLight> lights_;
};

}  // namespace tolv
