/*
 * Turns stored maps into floor plans and back, and fits a plan to the tables of its zone. A read
 * starts in FloorPlan::fromMap(), which hands each part to its own reader; the table and decor
 * readers pass their rectangles through normalised(), and decor ids are repaired once the whole
 * list is known. Fitting happens in resolvedFor(), which keeps the known placements and puts the
 * remaining tables on slots from planGridSlot(); autoArranged() reuses it on a copy without
 * placements. No method changes the record it is called on.
 */
#include "features/floor_plan/domain/floor_plan.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/records/record_format_error.h"

namespace tolv {
namespace {

const QString kRecord = QStringLiteral("FloorPlan");

double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// A number counts only when it is one and finite; anything else gives the fallback.
double tolerantNumber(const store::Map& m, const QString& key, double fallback) {
    const store::Value* v = m.find(key);
    if (!v || !v->isNumber()) return fallback;
    const double d = v->toDouble();
    return std::isfinite(d) ? d : fallback;
}

// Text, or none when absent or null; any other kind fails the read.
std::optional<QString> optionalText(const store::Map& m, const QString& key) {
    const store::Value* v = m.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (!v->isString()) throw RecordFormatError(kRecord, key, QStringLiteral("text"));
    return v->toString();
}

// Absent and null both give the fallback; a value of another kind fails the read instead of being
// guessed.
bool flag(const store::Map& m, const QString& key, bool fallback) {
    const store::Value* v = m.find(key);
    if (!v || v->isNull()) return fallback;
    if (!v->isBool()) throw RecordFormatError(kRecord, key, QStringLiteral("a truth value"));
    return v->toBool();
}

// Sizes between the smallest side and the canvas, positions inside the canvas. The
// lower bounds never exceed the upper ones: the smallest side is far below the canvas.
PlanRect normalised(PlanRect r, double minSide) {
    // Sizes are settled first because the position bounds depend on them. With x = 980 and w =
    // 110, x becomes 1000 - 110 = 890, so the whole item fits and not just its corner.
    r.w = clampTo(r.w, minSide, kPlanCanvasWidth);
    r.h = clampTo(r.h, minSide, kPlanMaxCanvasHeight);
    r.x = clampTo(r.x, 0, kPlanCanvasWidth - r.w);
    r.y = clampTo(r.y, 0, kPlanMaxCanvasHeight - r.h);
    return r;
}

// The lowest free number wins. The set is finite, so the loop ends; the caller must add the id to
// the set before asking for another.
QString freshDecorId(const QSet<QString>& taken) {
    for (int n = 1;; ++n) {
        const QString id = QStringLiteral("decor-%1").arg(n);
        if (!taken.contains(id)) return id;
    }
}

}  // namespace

TablePlacement TablePlacement::copyWith(const Changes& c) const {
    TablePlacement p = *this;
    if (c.x) p.x = *c.x;
    if (c.y) p.y = *c.y;
    if (c.w) p.w = *c.w;
    if (c.h) p.h = *c.h;
    if (c.shape) p.shape = *c.shape;
    return p;
}

TablePlacement TablePlacement::fromMap(const QString& tableId, const store::Map& m) {
    TablePlacement p;
    p.tableId = tableId;
    // A missing or unusable side reads as 110, while a stored side of 5 is a real number and is
    // raised to 40.
    const PlanRect r = normalised({tolerantNumber(m, "x", 0), tolerantNumber(m, "y", 0),
                                   tolerantNumber(m, "w", kTableDefaultSide), tolerantNumber(m, "h", kTableDefaultSide)},
                                  kTableMinSide);
    p.x = r.x;
    p.y = r.y;
    p.w = r.w;
    p.h = r.h;
    p.shape = TableShape::fromCode(optionalText(m, "shape"));
    return p;
}

store::Map TablePlacement::toMap() const {
    return {{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"shape", shape.code()}};
}

FloorDecor FloorDecor::fromMap(const store::Map& m) {
    FloorDecor d;
    // The kind comes first because both the default size and the smallest side depend on it.
    d.kind = DecorKind::fromCode(optionalText(m, "kind"));
    // A missing id stays empty here; only FloorPlan::fromMap() sees the other items and can choose
    // a free one.
    d.id = optionalText(m, "id").value_or(QString());
    d.text = optionalText(m, "text").value_or(QString());
    const auto [dw, dh] = d.kind.defaultSize();
    const PlanRect r = normalised(
        {tolerantNumber(m, "x", 0), tolerantNumber(m, "y", 0), tolerantNumber(m, "w", dw), tolerantNumber(m, "h", dh)},
        d.kind.minSide());
    d.x = r.x;
    d.y = r.y;
    d.w = r.w;
    d.h = r.h;
    return d;
}

store::Map FloorDecor::toMap() const {
    return {{"id", id}, {"kind", kind.code()}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"text", text}};
}

PlanStyle PlanStyle::copyWith(const Changes& c) const {
    PlanStyle s = *this;
    if (c.view) s.view = *c.view;
    if (c.floor) s.floor = *c.floor;
    if (c.table) s.table = *c.table;
    if (c.chair) s.chair = *c.chair;
    if (c.showTotal) s.showTotal = *c.showTotal;
    if (c.showWaiter) s.showWaiter = *c.showWaiter;
    if (c.showTimeRing) s.showTimeRing = *c.showTimeRing;
    if (c.night) s.night = *c.night;
    return s;
}

PlanStyle PlanStyle::fromMap(const store::Map* m) {
    PlanStyle s;
    if (!m) return s;
    s.view = PlanViewKind::fromCode(optionalText(*m, "view"));
    s.floor = PlanFloorKind::fromCode(optionalText(*m, "floor"));
    s.table = TableMaterial::fromCode(optionalText(*m, "table"));
    s.chair = ChairStyle::fromCode(optionalText(*m, "chair"));
    // These fallbacks repeat the member initialisers in the header, which serve when there is no
    // map at all; change both together.
    s.showTotal = flag(*m, "showTotal", true);
    s.showWaiter = flag(*m, "showWaiter", true);
    s.showTimeRing = flag(*m, "showTimeRing", true);
    s.night = flag(*m, "night", false);
    return s;
}

store::Map PlanStyle::toMap() const {
    return {{"view", view.code()},           {"floor", floor.code()},         {"table", table.code()},
            {"chair", chair.code()},         {"showTotal", showTotal},        {"showWaiter", showWaiter},
            {"showTimeRing", showTimeRing},  {"night", night}};
}

FloorPlan FloorPlan::copyWith(const Changes& c) const {
    FloorPlan p = *this;
    if (c.tables) p.tables = *c.tables;
    if (c.decor) p.decor = *c.decor;
    if (c.style) p.style = *c.style;
    // None in backgroundImage means keep, so removing the photo needs its own flag, tested first.
    if (c.clearBackground)
        p.backgroundImage.reset();
    else if (c.backgroundImage)
        p.backgroundImage = c.backgroundImage;
    return p;
}

// The pointer leads into the tables vector and holds only until that vector changes or its plan
// goes away.
const TablePlacement* FloorPlan::placement(const QString& tableId) const {
    for (const auto& t : tables)
        if (t.tableId == tableId) return &t;
    return nullptr;
}

double FloorPlan::canvasHeight() const {
    double height = kPlanMinCanvasHeight;
    // A table at y = 600 with height 110 gives 600 + 110 + 30 = 740; one ending at 595 or higher
    // leaves the minimum of 625.
    for (const auto& t : tables) height = std::max(height, t.y + t.h + 30);
    for (const auto& d : decor) height = std::max(height, d.y + d.h + 30);
    return height;
}

bool FloorPlan::isEmpty() const { return tables.empty() && decor.empty(); }

PlanRect planGridSlot(int j) {
    // 970 / 140 is 6.9, cut to 6 columns. Slot 7 is then column 1 of row 1, at x = 170 and y =
    // 170. Rows have no limit.
    constexpr int kColumns = int((kPlanCanvasWidth - 30) / 140);
    return {30.0 + 140.0 * (j % kColumns), 30.0 + 140.0 * (j / kColumns), kTableDefaultSide, kTableDefaultSide};
}

FloorPlan FloorPlan::resolvedFor(const Zone& zone) const {
    FloorPlan out = *this;
    out.tables.clear();
    QSet<QString> zoneIds;
    for (const auto& t : zone.tables) zoneIds.insert(t.id);
    // Kept placements stay in their stored order and position, even where they overlap each other.
    for (const auto& p : tables)
        if (zoneIds.contains(p.tableId)) out.tables.push_back(p);

    // Collected before anything is added to the plan. The pointers lead into the zone's own list,
    // which stays untouched meanwhile.
    std::vector<const ZoneTable*> unplaced;
    for (const auto& t : zone.tables)
        if (!out.placement(t.id)) unplaced.push_back(&t);
    if (unplaced.empty()) return out;

    std::vector<PlanRect> occupied;
    for (const auto& p : out.tables) occupied.push_back(p.rect());
    // Decor blocks slots too, so a new table does not land on a bar or a wall already drawn there.
    for (const auto& d : decor) occupied.push_back(d.rect());
    // The slot counter runs on across all tables and never returns to a slot it has passed. The
    // search ends because the grid continues downwards without limit and only finitely many
    // rectangles are occupied.
    int slot = 0;
    for (const ZoneTable* t : unplaced) {
        PlanRect r = planGridSlot(slot++);
        while (std::any_of(occupied.begin(), occupied.end(), [&](const PlanRect& o) { return r.overlaps(o); }))
            r = planGridSlot(slot++);
        // Width, height and shape keep their defaults, and the default side matches the slot that
        // was just tested for overlap.
        TablePlacement p;
        p.tableId = t->id;
        p.x = r.x;
        p.y = r.y;
        out.tables.push_back(p);
        occupied.push_back(r);
    }
    return out;
}

FloorPlan FloorPlan::autoArranged(const Zone& zone) const {
    FloorPlan bare = *this;
    // Only placements go. Decor stays and still blocks slots, so the tables may skip some of them.
    bare.tables.clear();
    return bare.resolvedFor(zone);
}

FloorPlan FloorPlan::fromMap(const QString& zoneId, const store::Map& m) {
    FloorPlan plan;
    plan.zoneId = zoneId;
    // A tables field that is not a map reads as no tables, and an entry that is not a map is
    // skipped; neither fails the read, unlike the decor field below.
    if (const store::Value* t = m.find("tables"); t && t->isMap()) {
        for (const auto& [id, entry] : t->toMap()) {
            if (!entry.isMap() || plan.placement(id)) continue;
            plan.tables.push_back(TablePlacement::fromMap(id, entry.toMap()));
        }
    }
    if (const store::Value* d = m.find("decor"); d && !d->isNull()) {
        if (!d->isList()) throw RecordFormatError(kRecord, "decor", QStringLiteral("a list"));
        for (const auto& entry : d->toList())
            if (entry.isMap()) plan.decor.push_back(FloorDecor::fromMap(entry.toMap()));
    }
    // All stored ids are gathered before any is replaced, so a fresh id cannot clash with an item
    // further down the list.
    QSet<QString> taken;
    for (const auto& d : plan.decor)
        if (!d.id.isEmpty()) taken.insert(d.id);
    QSet<QString> seen;
    for (auto& d : plan.decor) {
        // The first holder of an id keeps it. Ids "", "decor-1", "decor-1" become "decor-2",
        // "decor-1", "decor-3".
        if (d.id.isEmpty() || seen.contains(d.id)) {
            d.id = freshDecorId(taken);
            taken.insert(d.id);
        }
        seen.insert(d.id);
    }
    const store::Value* s = m.find("style");
    // A style that is missing or not a map is passed as null and gives the default look.
    plan.style = PlanStyle::fromMap(s && s->isMap() ? &s->toMap() : nullptr);
    plan.backgroundImage = optionalText(m, "backgroundImage");
    return plan;
}

store::Map FloorPlan::toMap() const {
    store::Map tableMap;
    // The table id is the key and is not repeated inside the entry; the zone id is not written
    // either, as fromMap() takes it as an argument.
    for (const auto& t : tables) tableMap.insert(t.tableId, t.toMap());
    store::List decorList;
    for (const auto& d : decor) decorList.push_back(d.toMap());
    // A missing photo is written as an explicit null, which optionalText() reads back as none.
    return {{"tables", tableMap},
            {"decor", decorList},
            {"style", style.toMap()},
            {"backgroundImage", backgroundImage ? store::Value(*backgroundImage) : store::Value()}};
}

}  // namespace tolv
