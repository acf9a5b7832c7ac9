#pragma once
// The application's two looks. The code is what the preferences store keeps.
#include <QString>
#include <array>
#include <optional>

namespace tolv {

class AppThemeId {
public:
    enum Value : int { classic = 0, smart = 1 };

    constexpr AppThemeId(Value v = classic) : value_(v) {}
    constexpr operator Value() const { return value_; }

    constexpr int index() const { return int(value_); }
    // "classic" / "smart".
    QString code() const;
    // The label in the current language ("Default" / "Smart" in English).
    QString label() const;
    // The English label, before translation.
    QString englishLabel() const;
    // The English description; the theme picker shows it through tolv::tr.
    QString description() const;
    // "AppThemeId.smart", for diagnostics.
    QString toString() const;

    // The member with exactly that code; any other code, or none, gives classic.
    static AppThemeId fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 2> values() { return {classic, smart}; }

private:
    Value value_;
};

}  // namespace tolv
