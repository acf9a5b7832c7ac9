#pragma once
// The looks, languages and window sizes a layout test runs in, and a readable name for each.
#include <QApplication>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"

namespace testsupport {

// The look (0 classic, 1 smart), the language (0 English, 1 Albanian) and the window size.
using LayoutCase = std::tuple<int, int, QSize>;

inline auto layoutCases(std::vector<QSize> sizes = {{1280, 720}, {800, 600}, {1920, 1080}}) {
    return ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1), ::testing::ValuesIn(sizes));
}

// "smart_sq_1280x720"
inline std::string layoutCaseName(const ::testing::TestParamInfo<LayoutCase>& info) {
    const QSize size = std::get<2>(info.param);
    return std::string(std::get<0>(info.param) ? "smart" : "classic") + (std::get<1>(info.param) ? "_sq_" : "_en_") +
           std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Puts the case's look and language in effect; returns its tag for messages and
// screenshots ("smart-sq-1280x720").
inline QString applyLayoutCase(const LayoutCase& c) {
    const auto [themeIndex, langIndex, size] = c;
    const tolv::AppThemeId theme = tolv::AppThemeId(tolv::AppThemeId::Value(themeIndex));
    tolv::AppColors::apply(theme);
    tolv::AppTheme::apply(*qApp, theme);
    tolv::AppI18n::setLang(tolv::AppLang(tolv::AppLang::Value(langIndex)));
    return QStringLiteral("%1-%2-%3x%4")
        .arg(themeIndex ? "smart" : "classic", langIndex ? "sq" : "en")
        .arg(size.width())
        .arg(size.height());
}

}  // namespace testsupport
