#pragma once
// A document value of the wrong kind. The whole record fails; there is no partial record.
#include <QString>
#include <stdexcept>

namespace tolv {

class RecordFormatError : public std::runtime_error {
public:
    RecordFormatError(const QString& record, const QString& key, const QString& expected)
        : std::runtime_error(QStringLiteral("%1: \"%2\" must be %3").arg(record, key, expected).toStdString()),
          record_(record),
          key_(key) {}

    const QString& record() const { return record_; }
    const QString& key() const { return key_; }

private:
    QString record_;
    QString key_;
};

}  // namespace tolv
