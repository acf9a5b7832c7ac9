#pragma once
// The screen languages and the process-wide current one.
#include <QString>
#include <array>
#include <optional>

namespace tolv {

class AppLang {
public:
    enum Value : int { en = 0, sq = 1 };

    constexpr AppLang(Value v = en) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "en" / "sq": the stored form.
    QString code() const;
    // The language's own name ("English", "Shqip"), never translated.
    QString label() const;
    // "AppLang.en", for diagnostics.
    QString toString() const;

    // The member with that code, none for any other text.
    static std::optional<AppLang> tryFromCode(const QString& code);
    // The member with that code; an unknown code or none gives en.
    static AppLang fromCode(const std::optional<QString>& code);
    static constexpr std::array<Value, 2> values() { return {en, sq}; }

private:
    Value value_;
};

// The current screen language, read by tolv::tr at every call. Set by start-up and by
// the language controller only; screens read it while they build.
class AppI18n {
public:
    static AppLang lang();
    static void setLang(AppLang lang);
};

}  // namespace tolv
