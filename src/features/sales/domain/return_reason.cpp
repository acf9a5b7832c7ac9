/*
 * Maps each return reason to its stored code and its label through one table, indexed by the enum
 * value. The translated label is looked up from the English one on each call.
 */
#include "features/sales/domain/return_reason.h"

#include "core/i18n/tr.h"

namespace tolv {

namespace {

struct Entry {
    const char* code;
    const char* label;
};

// Rows must stay in the order of the Member enum: wrongItem has value 1 and so reads the second
// row.
constexpr Entry kEntries[] = {
    {"customer_request", "Customer request"},
    {"wrong_item", "Wrong item / order error"},
    {"defective_product", "Defective / spoiled product"},
    {"price_correction", "Price or discount correction"},
    {"duplicate_invoice", "Duplicate invoice"},
    {"other", "Other"},
};

}  // namespace

const std::array<ReturnReason, 6>& ReturnReason::values() {
    static const std::array<ReturnReason, 6> all{customerRequest, wrongItem, defectiveProduct,
                                                 priceCorrection, duplicateInvoice, other};
    return all;
}

QString ReturnReason::code() const { return QString::fromLatin1(kEntries[m_].code); }

QString ReturnReason::englishLabel() const { return QString::fromLatin1(kEntries[m_].label); }

QString ReturnReason::label() const { return tolv::tr(englishLabel()); }

}  // namespace tolv
