#pragma once
// Reads one record's keys with their kinds. An absent key, a null, or a pending server
// timestamp (not yet resolved by the commit) takes the default; any other kind than the
// one asked for throws RecordFormatError naming the record and the key.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/records/record_format_error.h"
#include "platform/store/value.h"

namespace tolv {

class FieldReader {
public:
    FieldReader(const store::Map& map, QString record) : map_(map), record_(std::move(record)) {}

    // The value at key, or nullptr when absent, null or a pending server value.
    const store::Value* present(const QString& key) const;

    QString text(const QString& key, const QString& fallback = {}) const;
    std::optional<QString> optionalText(const QString& key) const;
    double number(const QString& key, double fallback = 0) const;
    // The text at key unless it is blank (then the fallback); a kept text keeps its spaces.
    QString nonBlankText(const QString& key, const QString& fallback) const;
    std::optional<double> optionalNumber(const QString& key) const;
    // A number truncated toward zero; non-finite values read as 0.
    int integer(const QString& key, int fallback = 0) const;
    bool boolean(const QString& key, bool fallback = false) const;
    std::optional<QDateTime> dateTime(const QString& key) const;  // local time
    // nullptr when absent; throws when present and not of that kind.
    const store::List* list(const QString& key) const;
    const store::Map* map(const QString& key) const;

    [[noreturn]] void fail(const QString& key, const QString& expected) const;

    const store::Map& source() const { return map_; }
    const QString& record() const { return record_; }

private:
    const store::Map& map_;
    QString record_;
    // Where the next search starts: just after the last key found. Records are read in
    // about the order their keys are stored in, so most searches take one comparison.
    mutable qsizetype next_ = 0;
};

// Truncates a stored number toward zero, clamped to the int range.
int truncateToInt(const store::Value& v);

// The text form of a list element ("10" for 10, "1.5" for 1.5, "true", "null").
QString valueTextForm(const store::Value& v);

}  // namespace tolv
