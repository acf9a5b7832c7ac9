#pragma once
// The seven payment methods, each with its stored code and English label.
#include <QString>
#include <array>
#include <optional>

namespace tolv {

class PaymentMethod {
public:
    enum Member { cash, card, bankTransfer, cheque, voucher, compensation, other };

    constexpr PaymentMethod(Member m) : m_(m) {}  // NOLINT: members convert implicitly

    // Every member, in order.
    static const std::array<PaymentMethod, 7>& values();
    // The member with exactly that code; none for "" or an unknown code (case-sensitive).
    static std::optional<PaymentMethod> fromCode(const QString& code);

    Member member() const { return m_; }
    QString code() const;
    QString englishLabel() const;
    QString label() const;  // the English label in the current language

    friend bool operator==(PaymentMethod a, PaymentMethod b) { return a.m_ == b.m_; }

private:
    Member m_;
};

}  // namespace tolv
