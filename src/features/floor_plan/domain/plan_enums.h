#pragma once
// The enumerations of a floor plan. Each member has the code a plan document stores and,
// except TableShape, an English label that screens pass through tolv::tr. fromCode gives
// the member with exactly that code, else the enumeration's fallback.
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace tolv {

class PlanViewKind {
public:
    enum Value : int { simple, hd, iso };
    constexpr PlanViewKind(Value v = hd) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;
    QString englishLabel() const;  // screens show it through tolv::tr
    // "perspective", an older code, also reads as iso.
    static PlanViewKind fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 3> values() { return {simple, hd, iso}; }

private:
    Value value_;
};

class PlanFloorKind {
public:
    enum Value : int {
        woodLight, woodDark, herringbone, marble, checker, terracotta, concrete,
        stone, poolDeck, lounge, sand, grass, carpet, photo
    };
    constexpr PlanFloorKind(Value v = woodLight) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;  // woodLight is stored as "wood"
    QString englishLabel() const;
    // Outdoor floors get a green frame with a hedge.
    bool outdoor() const { return value_ == sand || value_ == grass || value_ == stone || value_ == poolDeck; }
    static PlanFloorKind fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 14> values() {
        return {woodLight, woodDark, herringbone, marble, checker, terracotta, concrete,
                stone, poolDeck, lounge, sand, grass, carpet, photo};
    }

private:
    Value value_;
};

class TableMaterial {
public:
    enum Value : int { wood, cloth, marble, teak };
    constexpr TableMaterial(Value v = wood) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;
    QString englishLabel() const;
    static TableMaterial fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 4> values() { return {wood, cloth, marble, teak}; }

private:
    Value value_;
};

class ChairStyle {
public:
    enum Value : int { modern, rattan, velvet, wood, none };
    constexpr ChairStyle(Value v = modern) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;
    QString englishLabel() const;
    static ChairStyle fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 5> values() { return {modern, rattan, velvet, wood, none}; }

private:
    Value value_;
};

class TableShape {
public:
    enum Value : int { square, round, rect, sunbed };
    constexpr TableShape(Value v = square) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;
    static TableShape fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 4> values() { return {square, round, rect, sunbed}; }

private:
    Value value_;
};

class DecorKind {
public:
    enum Value : int { bar, wall, door, window, plant, label, pool, sunbed, umbrella, palm, sand, grass, rug };
    constexpr DecorKind(Value v = label) : value_(v) {}
    constexpr operator Value() const { return value_; }
    QString code() const;
    QString englishLabel() const;
    // The size a new item of this kind gets, and the one a read falls back to.
    std::pair<double, double> defaultSize() const;
    // The smallest width and height a read accepts.
    double minSide() const;
    static DecorKind fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 13> values() {
        return {bar, wall, door, window, plant, label, pool, sunbed, umbrella, palm, sand, grass, rug};
    }

private:
    Value value_;
};

// Which of the flat plan's three drawing groups a decor kind belongs to: lying on the
// floor, standing between the floor and the tables, or the canopy above the tables.
enum class DecorLayer { flat, solid, canopy };
DecorLayer decorLayer(DecorKind kind);

}  // namespace tolv
