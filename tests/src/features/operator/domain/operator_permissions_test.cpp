/*
 * Fixes the rules by which a user document becomes a set of operator rights. Missing and null
 * fields keep their defaults, while a top-level field of the wrong kind rejects the whole
 * document. The defaults and the value used while nothing is known differ on purpose: the first
 * allows skipping fiscalization and cancelling orders, the second refuses both.
 */
#include "features/operator/domain/operator_permissions.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

using store::List;
using store::Map;
using store::Value;

TEST(OperatorPermissions, NoDocumentGivesTheDefaults) {
    // A null pointer stands for a document that does not exist, which is a normal case and not an
    // error.
    const OperatorPermissions p = OperatorPermissions::fromData(nullptr);
    EXPECT_FALSE(p.canApplyDiscounts);
    EXPECT_FALSE(p.canVoidInvoices);
    EXPECT_TRUE(p.canSkipFiscalization);
    EXPECT_TRUE(p.canCancelOrders);
    EXPECT_TRUE(p.allowedZoneIds.isEmpty());
    EXPECT_EQ(p, OperatorPermissions::defaults());
}

TEST(OperatorPermissions, WhileUnknownRefusesSkippingFiscalizationAndCancelling) {
    const OperatorPermissions& u = OperatorPermissions::whileUnknown();
    EXPECT_FALSE(u.canSkipFiscalization);
    EXPECT_FALSE(u.canCancelOrders);
    EXPECT_FALSE(u.canApplyDiscounts);
    EXPECT_FALSE(u.canVoidInvoices);
}

TEST(OperatorPermissions, ReadsFlagsWithDefaultsForMissingAndNull) {
    // Value() is an explicit null, while canCancelOrders is left out altogether, so both ways of
    // saying nothing are covered.
    const Map data{{"canApplyDiscounts", true},
                   {"canVoidInvoices", Value()},
                   {"canSkipFiscalization", false},
                   {"allowedZoneIds", Value()}};
    const OperatorPermissions p = OperatorPermissions::fromData(&data);
    EXPECT_TRUE(p.canApplyDiscounts);
    EXPECT_FALSE(p.canVoidInvoices) << "null keeps the default";
    EXPECT_FALSE(p.canSkipFiscalization);
    EXPECT_TRUE(p.canCancelOrders) << "missing keeps the default";
    EXPECT_TRUE(p.allowedZoneIds.isEmpty());
}

TEST(OperatorPermissions, ZoneMapKeepsOnlyNonEmptyListsAsTextSets) {
    // Only bu2 survives, with the number 7 turned into text. The empty list of bu1 and the plain
    // string of bu3 are dropped, and a business unit without an entry allows every zone.
    const Map data{{"allowedZoneIds", Map{{"bu1", List{}}, {"bu2", List{Value("z1"), Value(7)}}, {"bu3", "z9"}}}};
    const OperatorPermissions p = OperatorPermissions::fromData(&data);
    ASSERT_EQ(p.allowedZoneIds.size(), 1);
    EXPECT_EQ(p.allowedZoneIds.value("bu2"), (QSet<QString>{"z1", "7"}));
    EXPECT_TRUE(p.allowsZone("bu1", "anything"));
    EXPECT_TRUE(p.allowsZone("bu3", "anything"));
    EXPECT_TRUE(p.allowsZone("bu2", "7"));
    EXPECT_FALSE(p.allowsZone("bu2", "z2"));
}

TEST(OperatorPermissions, AFieldOfTheWrongKindFailsTheWholeRead) {
    // Nothing is converted: the number 1 does not pass for true, and the zones must be a map per
    // business unit, not a bare list.
    const Map cases[] = {
        Map{{"canApplyDiscounts", "yes"}},
        Map{{"canCancelOrders", 1}},
        Map{{"allowedZoneIds", List{Value("z1")}}},
        Map{{"allowedZoneIds", "bu1"}},
    };
    for (const Map& data : cases) EXPECT_THROW(OperatorPermissions::fromData(&data), PermissionsFormatError);
}

}  // namespace
}  // namespace tolv
