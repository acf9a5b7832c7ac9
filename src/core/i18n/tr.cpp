/*
 * Looks up the Albanian text by its exact English key, then fills the placeholders.
 */
#include "core/i18n/tr.h"

#include "core/i18n/translations.h"

namespace tolv {

QString translate(const QString& english, AppLang lang) {
    if (lang != AppLang::sq) return english;
    const auto& table = albanianTable();
    auto it = table.constFind(english);
    return it == table.cend() ? english : it.value();
}

QString fillPlaceholders(QString text, const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString placeholder = QLatin1Char('{') + QString::number(i) + QLatin1Char('}');
        // Replaces every occurrence, inserted text included: "{0} {1}" with "{1}" and "x" becomes
        // "{1} {1}", then "x x".
        text.replace(placeholder, args.at(i));
    }
    return text;
}

QString tr(const QString& english, const QStringList& args) {
    return fillPlaceholders(translate(english, AppI18n::lang()), args);
}

}  // namespace tolv
