#pragma once
// A floor plan operation refused because the till is not in a state that allows it (no
// pairing, nobody signed in). The message is shown as it is.
#include <QString>
#include <stdexcept>

namespace tolv {

class FloorPlanStateError : public std::runtime_error {
public:
    explicit FloorPlanStateError(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace tolv
