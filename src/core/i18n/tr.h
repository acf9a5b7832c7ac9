#pragma once
// tolv::tr: the text to show for an English text in the current language.
//
//   label->setText(tolv::tr("Cancel"));
//   bar.show(tolv::tr("Could not connect: {0}", e));          // e: any argument kind below
//   tolv::tr("{0} of {1}", page, pages);
//
// Always write it qualified, tolv::tr, also inside namespace tolv: in any QObject subclass
// an unqualified tr(...) finds QObject::tr first, which compiles and silently shows English.
// A test scans src/ for unqualified calls.
//
// The Albanian text is used when the current language is sq and the table has the exact
// English text; otherwise the English text stays. Then "{0}", "{1}", ... are replaced in
// order by the arguments' text forms, each step working on the result of the one before.
// A placeholder without an argument stays visible; an argument without a placeholder is
// ignored.
#include <QByteArray>
#include <QChar>
#include <QLatin1String>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/i18n/app_lang.h"

namespace tolv {

// The table text for english in lang, or english itself when the table lacks it.
QString translate(const QString& english, AppLang lang);
// Replaces "{i}" by args[i] for i = 0, 1, ... in that order.
QString fillPlaceholders(QString text, const QStringList& args);

namespace i18n_detail {

template <class T>
concept HasToString = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};

// The ordinary text form of an argument: texts as they are, numbers unformatted (shortest
// form that reads back the same value), values with a toString() through it, other
// exceptions by what().
template <class T>
QString toText(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, QString>)
        return v;
    else if constexpr (std::is_same_v<D, QStringView> || std::is_same_v<D, QLatin1String>)
        return QString(v);
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return QString::fromUtf8(v);
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    else if constexpr (std::is_same_v<D, QByteArray>)
        return QString::fromUtf8(v);
    else if constexpr (std::is_same_v<D, QChar>)
        return QString(v);
    else if constexpr (std::is_same_v<D, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<D, char>)
        return QString(QChar::fromLatin1(v));
    else if constexpr (std::is_integral_v<D>)
        return QString::number(v);
    else if constexpr (std::is_floating_point_v<D>)
        return QString::number(double(v), 'g', QLocale::FloatingPointShortest);
    else if constexpr (std::is_same_v<D, QVariant>)
        return v.toString();
    else if constexpr (HasToString<D>)
        return QString(v.toString());
    else if constexpr (std::is_base_of_v<std::exception, D>)
        return QString::fromUtf8(v.what());
    else
        static_assert(sizeof(D) == 0, "tolv::tr: no text form for this argument type");
}

// String literals arrive as arrays.
template <std::size_t N>
QString toText(const char (&v)[N]) {
    return QString::fromUtf8(v);
}

}  // namespace i18n_detail

// The current language's text for english, with args filled in.
QString tr(const QString& english, const QStringList& args);

template <class... Args>
QString tr(const QString& english, const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        return translate(english, AppI18n::lang());
    else
        return tr(english, QStringList{i18n_detail::toText(args)...});
}

}  // namespace tolv
