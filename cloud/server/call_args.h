#pragma once
// The "data" of one call, with the checks every function makes on it. A failed check
// throws CallError INVALID_ARGUMENT naming the argument, before anything is written.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace cloud {

class CallArgs {
public:
    explicit CallArgs(QJsonValue data = {}) : data_(std::move(data)) {}

    const QJsonValue& data() const { return data_; }

    // The arguments as an object; null counts as an empty object (a call without data).
    QJsonObject object() const;
    // A text argument that must be present; empty text is refused unless allowEmpty.
    QString requireString(const QString& key, bool allowEmpty = false) const;

private:
    QJsonValue data_;
};

}  // namespace cloud
