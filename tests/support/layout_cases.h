#pragma once
// The looks, languages and window sizes a layout test runs in, and a readable name for each.
#include <QSize>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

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

}  // namespace testsupport
