#pragma once
// The upper layer of the 2.5D room: decor solids, tables with chairs and place settings,
// the evening lamps and a status badge over each table, drawn back to front; and which
// table lies under a screen point. Everything but the badges' minutes is worked out once,
// when the painter is built.
#include <QCache>
#include <QDateTime>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/presentation/flat_plan_renderer.h"
#include "features/floor_plan/presentation/iso_primitives.h"

namespace tolv {

// A table as the 2.5D room shows it: the same eight facts as the flat plan's.
using IsoTableInfo = PlanTableView;

// Small images of drawn items, shared by every item that looks the same (chairs of one
// style turned one way, tables of one size, material and status, badges showing the
// same), so a frame after an orders change mostly copies images. Kept by the view
// across painters.
class IsoSpriteCache {
public:
    struct Sprite {
        QImage image;
        QPointF origin;  // the image's top-left, relative to the item's anchor
    };
    IsoSpriteCache() : sprites_(4000) {}
    Sprite* find(const QString& key) { return sprites_.object(key); }
    Sprite* insert(const QString& key, Sprite s);
    int renders() const { return renders_; }

private:
    QCache<QString, Sprite> sprites_;
    int renders_ = 0;
};

// The evening light as the objects layer keeps it between repaints: the light map over
// the whole layer and the furniture already darkened by it, so a change relights only
// its own area. Kept by the view; empty images are drawn anew.
struct IsoNightLayers {
    QImage light, scene;
};

// A routine shared by every copy of the item holding it, so an item is cheap to copy.
template <typename F>
class SharedRoutine {
public:
    SharedRoutine() = default;
    template <typename L>
        requires std::is_constructible_v<F, L>
    SharedRoutine(L routine) : f_(std::make_shared<const F>(std::move(routine))) {}
    template <typename... A>
    auto operator()(A&&... args) const {
        return (*f_)(std::forward<A>(args)...);
    }

private:
    std::shared_ptr<const F> f_;
};

class IsoObjectsPainter {
public:
    enum Layer { scene = 0, lamps = 1, badges = 2 };
    struct Item {
        double depth = 0;
        int layer = scene;
        SharedRoutine<std::function<void(QPainter&, const QDateTime&)>> draw;
        QString tag;  // what the item draws, for probes: "table:T1", "chair:T1", "decor:d1", ...
        // Items with a look key may be drawn from a cached image: the key names what the
        // picture shows apart from where (the minutes are added when painting), the
        // anchor is the screen point it moves with, bounds its extent around the anchor.
        QString look;
        QPointF anchor;
        SharedRoutine<std::function<QRectF(const QDateTime&)>> bounds;
        bool minutes = false;   // the look depends on the minutes since the order opened
        std::optional<qint64> openedAtMs;  // since the epoch: no time-zone work per frame
        double opacity = 1;
        QRectF extent;  // on the screen, for items without a look key: what they may touch
        int source = -1;  // the index of its table in the infos, -1 for decor
        int order = 0;    // when it was added: the draw order of items of equal depth
    };

    // With a previous painter of the same projection and plan, the items of decor and of
    // tables whose facts did not change are taken over from it instead of built anew.
    IsoObjectsPainter(Iso iso, FloorPlan plan, std::vector<IsoTableInfo> tables,
                      const IsoObjectsPainter* previous = nullptr);

    std::optional<QString> hitTable(QPointF screen) const;

    // What each item shows and where, in list order, for repainting only what changed:
    // items drawn from the cache get their image's screen rectangle, others their extent.
    struct Drawn {
        QString tag, key;
        QRectF rect;
    };
    std::vector<Drawn> prepare(const QDateTime& now, qreal dpr, IsoSpriteCache& cache) const;
    // Redraws the items that touch region (and every item without a rectangle), clipped to
    // it, onto a cleared region. At night the furniture is drawn into night.scene and
    // darkened there by the light map, which is drawn first when night.light is empty; the
    // lamps and badges then go over it unlit.
    void paintRegion(QPainter& p, const QRectF& region, const std::vector<Drawn>& drawn, const QDateTime& now,
                     IsoSpriteCache& cache, IsoNightLayers* night = nullptr) const;
    // Whether a painter built from these inputs would draw a different picture.
    bool differsFrom(const IsoObjectsPainter& previous) const;
    // Same projection, look and plan: only the tables' facts may differ.
    bool sameRoom(const IsoObjectsPainter& other) const {
        return iso_ == other.iso_ && plan_ == other.plan_;
    }

    // The sorted draw list.
    const std::vector<Item>& items() const { return items_; }
    // Chair places of a table in the order they are drawn, for probes.
    static std::vector<QPointF> chairPositions(const TablePlacement& t, ChairStyle style);

private:
    struct Hit {
        int source = -1;
        QString id;
        QPointF anchor;
        double radius = 0;
        QPolygonF top;
        double depth = 0;
    };
    Item& add(double depth, int layer, QString tag, std::function<void(QPainter&, const QDateTime&)> draw);
    // Gives the last added item a look key and a screen extent from its plan footprint.
    void cacheAs(Item& item, const QString& look, QPointF planAnchor, QRectF footprint, double zTop, double pad);
    // Gives the items added since from, drawn without a cached picture, a screen extent
    // that holds everything they draw around footprint.
    void reach(std::size_t from, QRectF footprint);
    // The screen rectangle of a plan footprint raised to zTop, widened by pad, relative to origin.
    QRectF screenBounds(QRectF footprint, double zTop, double pad, QPointF origin = {}) const;
    void drawItem(QPainter& p, const Item& item, const QDateTime& now, IsoSpriteCache* cache,
                  const QString* knownKey = nullptr) const;
    static QString keyOf(const Item& item, qint64 nowMs, qreal dpr);
    const IsoSpriteCache::Sprite* spriteOf(const Item& item, const QString& key, const QDateTime& now, qreal dpr,
                                           IsoSpriteCache& cache) const;
    void addDecor(const FloorDecor& d);
    void addDecorItems(const FloorDecor& d);
    void addBar(const FloorDecor& d);
    void addTable(const IsoTableInfo& info, const TablePlacement& t);
    void addSunbed(const IsoTableInfo& info, const TablePlacement& t);
    // A table with its chairs and, at night, its lamp.
    void addSeatedTable(const IsoTableInfo& info, const TablePlacement& t);
    // The badge over a table and the area a tap opens it in.
    void addTableBadge(const IsoTableInfo& info, const TablePlacement& t);
    // Takes over a table's items (in the order they were added) and its hit region from
    // the previous painter, as the table at index source.
    void takeOver(const Hit* hit, const std::vector<const Item*>& items, int source);

    Iso iso_;
    FloorPlan plan_;
    std::vector<IsoTableInfo> tables_;
    IsoKit kit_;
    std::vector<Item> items_;
    std::vector<Hit> hits_;
    std::vector<NightLight> lights_;
    QString scaleKey_;  // the projection's scale, the end of every look key
};

}  // namespace tolv
