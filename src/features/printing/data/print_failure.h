#pragma once
// The kinds of printing failure, each with the standard text the print queue records:
// the message after a prefix naming the kind.
#include <QString>
#include <exception>
#include <stdexcept>

namespace tolv {

class PrintFailure : public std::runtime_error {
public:
    explicit PrintFailure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The printer or the device is not in a state to print ("Bad state: ").
class PrinterStateError : public PrintFailure {
public:
    using PrintFailure::PrintFailure;
};

// The printer's configuration cannot be printed to ("Invalid argument(s): ").
class PrinterArgumentError : public PrintFailure {
public:
    using PrintFailure::PrintFailure;
};

// The connection to a network printer failed ("SocketException: ").
class PrinterSocketError : public PrintFailure {
public:
    using PrintFailure::PrintFailure;
};

// The failure's standard text: the kind's prefix and the message; what() for others.
QString printFailureText(const std::exception_ptr& failure);

}  // namespace tolv
