/*
 * Checks that an exemption with any non-blank text gives C whatever the rate, and that otherwise
 * the rate picks the code.
 */
#include <gtest/gtest.h>

#include "features/sales/domain/vat_code.h"

TEST(ResolveVatCode, ExemptionFirstThenTheRate) {
    struct Case {
        QString exemption;
        double percent;
        const char* code;
    };
    // Whitespace alone counts as no exemption; rates such as 18, -1 and 20.0001 all give B.
    const Case cases[] = {
        {"", 20, "B"},      {"", 20.0, "B"}, {"", 10, "D"},         {"", 6, "E"},
        {"", 0, "A"},       {"", 18, "B"},   {"", -1, "B"},         {"", 20.0001, "B"},
        {"   ", 20, "B"},   {"\t ", 0, "A"}, {"Neni 51", 20, "C"},  {" x ", 0, "C"},
        {"TAX_FREE", 6, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exemption.toStdString() + " / " + std::to_string(c.percent));
        EXPECT_EQ(tolv::resolveVatCode(c.exemption, c.percent), c.code);
    }
}
