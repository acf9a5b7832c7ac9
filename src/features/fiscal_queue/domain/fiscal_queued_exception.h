#pragma once
// Raised by a sale operation whose direct fiscal call could not reach the fiscal service
// and was queued on the till instead. The screens show their own message for it.
#include <QString>
#include <stdexcept>

namespace tolv {

class FiscalQueuedException : public std::runtime_error {
public:
    explicit FiscalQueuedException(QString label)
        : std::runtime_error(textFor(label).toStdString()), label_(std::move(label)) {}

    const QString& label() const { return label_; }
    // "Queued (offline): " followed by the label.
    QString text() const { return textFor(label_); }

private:
    static QString textFor(const QString& label) { return QStringLiteral("Queued (offline): ") + label; }
    QString label_;
};

}  // namespace tolv
