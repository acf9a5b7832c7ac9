#pragma once
// The reason of a return, stored as "reasonCode" of a return and of a fiscal cancellation.
#include <QString>
#include <array>

namespace tolv {

class ReturnReason {
public:
    enum Member { customerRequest, wrongItem, defectiveProduct, priceCorrection, duplicateInvoice, other };

    constexpr ReturnReason(Member m) : m_(m) {}  // NOLINT: members convert implicitly

    static const std::array<ReturnReason, 6>& values();

    Member member() const { return m_; }
    QString code() const;
    QString englishLabel() const;
    QString label() const;  // the English label in the current language

    friend bool operator==(ReturnReason a, ReturnReason b) { return a.m_ == b.m_; }

private:
    Member m_;
};

}  // namespace tolv
