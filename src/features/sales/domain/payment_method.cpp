/*
 * Gives payment methods their codes and labels from one table indexed by the enum value, and finds
 * a method by comparing codes in turn.
 */
#include "features/sales/domain/payment_method.h"

#include "core/i18n/tr.h"

namespace tolv {

namespace {

struct Entry {
    const char* code;
    const char* label;
};

// Rows must keep the order of PaymentMethod::Member: bankTransfer is 2 and reads row 2,
// "bank_transfer". A changed code would no longer match values stored under the old one.
constexpr Entry kEntries[] = {
    {"cash", "Cash"},
    {"card", "Card"},
    {"bank_transfer", "Bank Transfer"},
    {"cheque", "Cheque"},
    {"voucher", "Voucher"},
    {"compensation", "Compensation"},
    {"other", "Other"},
};

}  // namespace

const std::array<PaymentMethod, 7>& PaymentMethod::values() {
    static const std::array<PaymentMethod, 7> all{cash, card, bankTransfer, cheque, voucher, compensation, other};
    return all;
}

std::optional<PaymentMethod> PaymentMethod::fromCode(const QString& code) {
    for (PaymentMethod m : values())
        if (m.code() == code) return m;
    return std::nullopt;
}

QString PaymentMethod::code() const { return QString::fromLatin1(kEntries[m_].code); }

QString PaymentMethod::englishLabel() const { return QString::fromLatin1(kEntries[m_].label); }

QString PaymentMethod::label() const { return tolv::tr(englishLabel()); }

}  // namespace tolv
