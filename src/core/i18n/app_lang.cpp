/*
 * Maps the two screen languages to their codes and names and holds the current one, which is en
 * until setLang runs.
 */
#include "core/i18n/app_lang.h"

namespace tolv {

namespace {
AppLang gCurrent = AppLang::en;
}  // namespace

QString AppLang::code() const { return value_ == sq ? QStringLiteral("sq") : QStringLiteral("en"); }

QString AppLang::label() const { return value_ == sq ? QStringLiteral("Shqip") : QStringLiteral("English"); }

QString AppLang::toString() const { return QStringLiteral("AppLang.") + code(); }

// Matches exactly, case included: "sq" is found, "SQ" gives none, which fromCode turns into en.
std::optional<AppLang> AppLang::tryFromCode(const QString& code) {
    for (Value v : values())
        if (AppLang(v).code() == code) return AppLang(v);
    return std::nullopt;
}

AppLang AppLang::fromCode(const std::optional<QString>& code) {
    if (!code) return en;
    return tryFromCode(*code).value_or(en);
}

AppLang AppI18n::lang() { return gCurrent; }

void AppI18n::setLang(AppLang lang) { gCurrent = lang; }

}  // namespace tolv
