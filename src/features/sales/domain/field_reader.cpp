/*
 * Finds keys in a record's map by a circular linear search and converts the value found to the
 * kind asked for. The typed getters all go through present(), which makes null and pending server
 * timestamps look absent; they then return their fallback or an empty result, or throw through
 * fail() on a wrong kind. The search position is shared by the getters and changes even on a const
 * reader, so one reader must not be used from two threads at once.
 */
#include "features/sales/domain/field_reader.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace tolv {

namespace {

// Keys are short: comparing their characters directly beats the general text compare.
bool sameKey(const QString& a, const QString& b) {
    const qsizetype n = a.size();
    // The equal sizes make the byte count valid for both strings; texts sharing one buffer match
    // without reading it.
    return n == b.size() && (a.constData() == b.constData() ||
                             std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(n) * sizeof(QChar)) == 0);
}

}  // namespace

const store::Value* FieldReader::present(const QString& key) const {
    const store::Value* v = nullptr;
    const auto first = map_.begin();
    const qsizetype n = map_.end() - first;
    for (qsizetype i = 0; i < n; ++i) {
        // With n = 5 and next_ = 3 the slots tried are 3, 4, 0, 1, 2, so keys are found whatever
        // the order of the calls. An empty map skips the loop, so n is never 0 here.
        const qsizetype at = (next_ + i) % n;
        if (sameKey(first[at].first, key)) {
            v = &first[at].second;
            // Moved only on a hit: an absent key costs a full pass but leaves the starting point
            // for the next key.
            next_ = (at + 1) % n;
            break;
        }
    }
    if (!v || v->isNull()) return nullptr;
    if (v->isSentinel() && v->sentinelKind() == store::SentinelKind::ServerTimestamp) return nullptr;
    return v;
}

void FieldReader::fail(const QString& key, const QString& expected) const {
    throw RecordFormatError(record_, key, expected);
}

QString FieldReader::text(const QString& key, const QString& fallback) const {
    const auto t = optionalText(key);
    return t ? *t : fallback;
}

std::optional<QString> FieldReader::optionalText(const QString& key) const {
    const store::Value* v = present(key);
    if (!v) return std::nullopt;
    if (!v->isString()) fail(key, QStringLiteral("a text"));
    return v->toString();
}

QString FieldReader::nonBlankText(const QString& key, const QString& fallback) const {
    const auto t = optionalText(key);
    return t && !t->trimmed().isEmpty() ? *t : fallback;
}

double FieldReader::number(const QString& key, double fallback) const {
    return optionalNumber(key).value_or(fallback);
}

std::optional<double> FieldReader::optionalNumber(const QString& key) const {
    const store::Value* v = present(key);
    if (!v) return std::nullopt;
    if (!v->isNumber()) fail(key, QStringLiteral("a number"));
    // Integers beyond 2^53 may be rounded by this conversion.
    return v->isInt() ? static_cast<double>(v->toInt()) : v->toDouble();
}

int FieldReader::integer(const QString& key, int fallback) const {
    const store::Value* v = present(key);
    if (!v) return fallback;
    if (!v->isNumber()) fail(key, QStringLiteral("a number"));
    return truncateToInt(*v);
}

bool FieldReader::boolean(const QString& key, bool fallback) const {
    const store::Value* v = present(key);
    if (!v) return fallback;
    if (!v->isBool()) fail(key, QStringLiteral("a truth value"));
    return v->toBool();
}

std::optional<QDateTime> FieldReader::dateTime(const QString& key) const {
    const store::Value* v = present(key);
    if (!v) return std::nullopt;
    if (!v->isTimestamp()) fail(key, QStringLiteral("a time stamp"));
    return v->toTimestamp().toDateTime();
}

const store::List* FieldReader::list(const QString& key) const {
    const store::Value* v = present(key);
    if (!v) return nullptr;
    if (!v->isList()) fail(key, QStringLiteral("a list"));
    // Points at the stored list, not a copy, so it must not outlive the map given to the reader.
    return &v->toList();
}

const store::Map* FieldReader::map(const QString& key) const {
    const store::Value* v = present(key);
    if (!v) return nullptr;
    if (!v->isMap()) fail(key, QStringLiteral("a map"));
    return &v->toMap();
}

int truncateToInt(const store::Value& v) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    if (v.isInt()) {
        const std::int64_t i = v.toInt();
        // Clamped before the cast: 3000000000 gives 2147483647.
        return i < lo ? lo : i > hi ? hi : static_cast<int>(i);
    }
    const double d = v.toDouble();
    // NaN would pass both range tests below and reach the cast, which is undefined for it.
    // Infinities give 0 too, not a clamped bound.
    if (!std::isfinite(d)) return 0;
    const double t = std::trunc(d);
    // -2.7 has become -2 by now, and the range test comes first because casting an out-of-range
    // double is undefined.
    return t < lo ? lo : t > hi ? hi : static_cast<int>(t);
}

QString valueTextForm(const store::Value& v) {
    switch (v.type()) {
    case store::Type::Null: return QStringLiteral("null");
    case store::Type::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case store::Type::Int: return QString::number(v.toInt());
    // The fewest digits that read back as the same double, so 10.0 gives "10", the same text as
    // the integer 10.
    case store::Type::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case store::Type::String: return v.toString();
    case store::Type::Timestamp: return v.toTimestamp().toDateTime().toString(Qt::ISODateWithMs);
    default: return QString();
    }
}

}  // namespace tolv
