/*
 * Converts plan enumerations to and from the codes a plan document stores, and gives decor kinds
 * their sizes and drawing layer. Writing indexes a constant table with the enum's number, and
 * reading searches the same table and turns the row number back into the enum. Both directions
 * therefore rest on one rule: the rows stand in the order of the enumerators in the header. A row
 * added, removed or moved on one side alone shifts the meaning of stored codes without a compile
 * error.
 */
#include "features/floor_plan/domain/plan_enums.h"

namespace tolv {
namespace {

struct Entry {
    const char* code;
    const char* label;
};

// Returns the member whose number equals the matching row, so "iso", at row 2 of kViews, becomes
// PlanViewKind::iso. N is deduced from the array, which keeps the search within the table when
// rows are added. The comparison is case-sensitive.
template <class E, std::size_t N>
E fromTable(const Entry (&table)[N], const std::optional<QString>& code, E fallback) {
    // An absent code and an unknown one end alike in the fallback, so a caller cannot tell them
    // apart.
    if (!code) return fallback;
    for (std::size_t i = 0; i < N; ++i)
        if (*code == QLatin1String(table[i].code)) return E(typename E::Value(i));
    return fallback;
}

constexpr Entry kViews[] = {{"simple", "Simple 2D"}, {"hd", "2D HD"}, {"iso", "2.5D isometric"}};
// The names differ in the first row only: "wood" is the code of woodLight.
constexpr Entry kFloors[] = {
    {"wood", "Light wood"},     {"woodDark", "Dark wood"}, {"herringbone", "Parquet"},
    {"marble", "Marble"},       {"checker", "Tiles"},      {"terracotta", "Terracotta"},
    {"concrete", "Concrete"},   {"stone", "Terrace stone"}, {"poolDeck", "Pool deck"},
    {"lounge", "Lounge"},       {"sand", "Sand / beach"},  {"grass", "Grass"},
    {"carpet", "Carpet"},       {"photo", "Your photo"},
};
constexpr Entry kMaterials[] = {{"wood", "Wood"}, {"cloth", "Tablecloth"}, {"marble", "Marble"}, {"teak", "Teak"}};
constexpr Entry kChairs[] = {
    {"modern", "Modern"}, {"rattan", "Rattan"}, {"velvet", "Velvet"}, {"wood", "Wooden"}, {"none", "No chairs"}};
// TableShape has no englishLabel, so only the code column is read here.
constexpr Entry kShapes[] = {{"square", ""}, {"round", ""}, {"rect", ""}, {"sunbed", ""}};
// Codes need to be unique only within one table: "sunbed" is also a table shape, and "sand" and
// "grass" are also floors.
constexpr Entry kDecor[] = {
    {"bar", "Bar counter"}, {"wall", "Wall"},       {"door", "Entrance"},    {"window", "Window"},
    {"plant", "Plant"},     {"label", "Label"},     {"pool", "Pool"},        {"sunbed", "Sunbed"},
    {"umbrella", "Umbrella"}, {"palm", "Palm"},     {"sand", "Sand area"},   {"grass", "Grass area"},
    {"rug", "Carpet area"},
};

}  // namespace

QString PlanViewKind::code() const { return QLatin1String(kViews[value_].code); }
QString PlanViewKind::englishLabel() const { return QLatin1String(kViews[value_].label); }
PlanViewKind PlanViewKind::fromCode(const std::optional<QString>& code) {
    // Tested before the search because no row holds this code, which would otherwise read as hd.
    // Writing the value back gives "iso".
    if (code && *code == QLatin1String("perspective")) return iso;
    return fromTable<PlanViewKind>(kViews, code, hd);
}

QString PlanFloorKind::code() const { return QLatin1String(kFloors[value_].code); }
QString PlanFloorKind::englishLabel() const { return QString::fromUtf8(kFloors[value_].label); }
PlanFloorKind PlanFloorKind::fromCode(const std::optional<QString>& code) {
    return fromTable<PlanFloorKind>(kFloors, code, woodLight);
}

QString TableMaterial::code() const { return QLatin1String(kMaterials[value_].code); }
QString TableMaterial::englishLabel() const { return QLatin1String(kMaterials[value_].label); }
TableMaterial TableMaterial::fromCode(const std::optional<QString>& code) {
    return fromTable<TableMaterial>(kMaterials, code, wood);
}

QString ChairStyle::code() const { return QLatin1String(kChairs[value_].code); }
QString ChairStyle::englishLabel() const { return QLatin1String(kChairs[value_].label); }
ChairStyle ChairStyle::fromCode(const std::optional<QString>& code) { return fromTable<ChairStyle>(kChairs, code, modern); }

QString TableShape::code() const { return QLatin1String(kShapes[value_].code); }
TableShape TableShape::fromCode(const std::optional<QString>& code) { return fromTable<TableShape>(kShapes, code, square); }

QString DecorKind::code() const { return QLatin1String(kDecor[value_].code); }
QString DecorKind::englishLabel() const { return QLatin1String(kDecor[value_].label); }
DecorKind DecorKind::fromCode(const std::optional<QString>& code) { return fromTable<DecorKind>(kDecor, code, label); }

// Both sides of each size here are at least minSide() of the same kind, for example 14 against 8
// for a wall and 44 against 40 for a label. Keep that when changing either function.
std::pair<double, double> DecorKind::defaultSize() const {
    switch (value_) {
    case bar: return {320, 110};
    case wall: return {300, 14};
    case door: return {110, 24};
    case window: return {160, 12};
    case plant: return {50, 50};
    case label: return {180, 44};
    case pool: return {300, 200};
    case sunbed: return {50, 110};
    case umbrella: return {100, 100};
    case palm: return {110, 110};
    case sand:
    case grass:
    case rug: return {300, 220};
    }
    // Each enumerator returns above; this line covers a value outside them and repeats the size of
    // label, the default kind. Without a default case, compilers can warn when a new kind lacks a
    // size.
    return {180, 44};
}

// Walls, windows and doors are thin by default (14, 12 and 24), so the general minimum of 40 would
// exclude their own default sizes.
double DecorKind::minSide() const {
    switch (value_) {
    case wall:
    case window: return 8;
    case door: return 16;
    default: return 40;
    }
}

// A kind not named here counts as solid, so a new flat or overhead kind must be added to a case.
DecorLayer decorLayer(DecorKind kind) {
    switch (kind) {
    case DecorKind::pool:
    case DecorKind::sand:
    case DecorKind::grass:
    case DecorKind::rug: return DecorLayer::flat;
    case DecorKind::umbrella:
    case DecorKind::palm: return DecorLayer::canopy;
    default: return DecorLayer::solid;
    }
}

}  // namespace tolv
