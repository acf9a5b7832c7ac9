/*
 * Pins the stored codes, English labels and order of the payment methods and return reasons, and
 * checks that labels switch with the application language. The codes are compared literally, so
 * changing one here means that values stored under the old code no longer match.
 */
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "features/sales/domain/payment_method.h"
#include "features/sales/domain/return_reason.h"

using tolv::PaymentMethod;
using tolv::ReturnReason;

TEST(PaymentMethod, MembersCarryTheirStoredCodesAndLabelsInOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"cash", "Cash"},       {"card", "Card"},       {"bank_transfer", "Bank Transfer"},
        {"cheque", "Cheque"},   {"voucher", "Voucher"}, {"compensation", "Compensation"},
        {"other", "Other"},
    };
    // Comparing the counts first makes a new member fail until it gets a row, and keeps the
    // indexing below in range.
    ASSERT_EQ(PaymentMethod::values().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const PaymentMethod m = PaymentMethod::values()[i];
        EXPECT_EQ(m.code(), expected[i].first);
        EXPECT_EQ(m.englishLabel(), expected[i].second);
        // fromCode returns an optional; an unknown code gives an empty one, which compares unequal
        // to any member.
        EXPECT_EQ(PaymentMethod::fromCode(m.code()), m);
    }
    EXPECT_EQ(PaymentMethod::values()[2], PaymentMethod::bankTransfer);
}

TEST(PaymentMethod, FromCodeIsExact) {
    // Neither case nor spaces are adjusted, and the spelling of the enumerator, bankTransfer, is
    // not accepted in place of the stored bank_transfer.
    for (const char* code : {"", "CASH", "Cash", " cash", "bank transfer", "bankTransfer"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(PaymentMethod::fromCode(code).has_value());
    }
}

TEST(ReturnReason, MembersCarryTheirStoredCodesAndLabelsInOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"customer_request", "Customer request"},
        {"wrong_item", "Wrong item / order error"},
        {"defective_product", "Defective / spoiled product"},
        {"price_correction", "Price or discount correction"},
        {"duplicate_invoice", "Duplicate invoice"},
        {"other", "Other"},
    };
    ASSERT_EQ(ReturnReason::values().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ReturnReason::values()[i].code(), expected[i].first);
        EXPECT_EQ(ReturnReason::values()[i].englishLabel(), expected[i].second);
    }
}

TEST(SaleEnumerations, LabelsFollowTheCurrentLanguage) {
    // The language is global to the process, so it is restored on leaving the test. The guard has
    // to be created before the first setLang, or it would save the changed language.
    struct LangGuard {
        tolv::AppLang saved = tolv::AppI18n::lang();
        ~LangGuard() { tolv::AppI18n::setLang(saved); }
    } guard;
    tolv::AppI18n::setLang(tolv::AppLang::en);
    EXPECT_EQ(PaymentMethod(PaymentMethod::bankTransfer).label(), "Bank Transfer");
    EXPECT_EQ(ReturnReason(ReturnReason::wrongItem).label(), "Wrong item / order error");
    tolv::AppI18n::setLang(tolv::AppLang::sq);
    EXPECT_EQ(PaymentMethod(PaymentMethod::cash).label(), "Kesh");
    EXPECT_EQ(ReturnReason(ReturnReason::duplicateInvoice).label(), QString::fromUtf8("Faturë e dyfishtë"));
}
