#include "platform/desktop/title_bar.h"

#include <gtest/gtest.h>

TEST(TitleBar, DarkOnlyWhenTheStoredValueSaysAppsAreNotLight) {
    struct Case {
        std::optional<std::uint32_t> stored;
        std::optional<bool> dark;
    };
    const Case cases[] = {
        {0u, true},
        {1u, false},
        {2u, false},           // any value but 0 is light
        {0xFFFFFFFFu, false},
        {std::nullopt, std::nullopt},  // missing or unreadable: leave the default look
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? int64_t(*c.stored) : -1);
        EXPECT_EQ(desktop::darkTitleBar(c.stored), c.dark);
    }
}
