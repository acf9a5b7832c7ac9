#pragma once
// A sale operation refused because the sale is not in a state that allows it (a table
// without an order, a ticket already completed). The message is translated where it is
// raised and shown to the operator as it is.
#include <QString>
#include <stdexcept>

namespace tolv {

class SaleStateError : public std::runtime_error {
public:
    explicit SaleStateError(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace tolv
