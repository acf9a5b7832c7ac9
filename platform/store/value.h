#pragma once
// Document values: null, bool, 64-bit integer, double, text, bytes, timestamp, list and
// map (key order kept), plus the write sentinels (server timestamp, delete field,
// increment, array union, array remove) that only appear in writes.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace store {

struct Timestamp {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;  // 0..999'999'999

    static Timestamp fromMillis(std::int64_t ms);
    static Timestamp fromDateTime(const QDateTime& dt);
    std::int64_t toMillis() const;
    QDateTime toDateTime() const;  // local time
    auto operator<=>(const Timestamp&) const = default;
};

class Value;
using List = std::vector<Value>;

// A map that keeps insertion order, as documents do. Lookups are linear: documents
// are small; a hot path that needs more builds its own index.
class Map {
public:
    using Entry = std::pair<QString, Value>;
    Map() = default;
    Map(std::initializer_list<Entry> entries);

    bool contains(const QString& key) const;
    const Value* find(const QString& key) const;
    Value* find(const QString& key);
    // The value at key, or null when absent.
    const Value& value(const QString& key) const;
    // Sets key, keeping its position when present, else appending.
    void insert(const QString& key, Value v);
    bool remove(const QString& key);
    Value& operator[](const QString& key);  // inserts null when absent

    bool isEmpty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }
    void reserve(int n) { entries_.reserve(static_cast<std::size_t>(n)); }
    std::vector<QString> keys() const;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    bool operator==(const Map& o) const;  // same keys and values, order ignored

private:
    std::vector<Entry> entries_;
};

enum class Type { Null, Bool, Int, Double, String, Bytes, Timestamp, List, Map, Sentinel };

enum class SentinelKind { ServerTimestamp, Delete, Increment, ArrayUnion, ArrayRemove };

class Value {
public:
    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(const QByteArray& b) : v_(b) {}
    Value(Timestamp t) : v_(t) {}
    Value(List l) : v_(std::make_shared<List>(std::move(l))) {}
    Value(Map m) : v_(std::make_shared<Map>(std::move(m))) {}

    // Write sentinels.
    static Value serverTimestamp();
    static Value deleteField();
    static Value increment(Value by);
    static Value arrayUnion(List items);
    static Value arrayRemove(List items);

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isTimestamp() const { return type() == Type::Timestamp; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    bool isSentinel() const { return type() == Type::Sentinel; }

    // Accessors return a default for another kind; callers that must reject a wrong
    // kind check type() first.
    bool toBool() const;
    std::int64_t toInt() const;   // a double truncates toward zero
    double toDouble() const;      // an int converts
    QString toString() const;
    QByteArray toBytes() const;
    Timestamp toTimestamp() const;
    const List& toList() const;
    const Map& toMap() const;
    List& mutableList();  // converts this value to a list when it is not one
    Map& mutableMap();    // converts this value to a map when it is not one

    SentinelKind sentinelKind() const;
    const Value& sentinelOperand() const;  // the increment or the array of a sentinel

    // Equality as queries see it: 1 == 1.0, NaN == NaN, maps by keys and values.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    struct Sentinel {
        SentinelKind kind;
        std::shared_ptr<Value> operand;
    };
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, Timestamp,
                 std::shared_ptr<List>, std::shared_ptr<Map>, Sentinel>
        v_;
};

// The database's total order across kinds: null < bool < number < timestamp < string
// < bytes < list < map; numbers compare by value across int and double (NaN first).
int compare(const Value& a, const Value& b);

// Text in code-point order (the order of its UTF-8 bytes), as the database sorts text
// and document ids.
int compareText(const QString& a, const QString& b);

}  // namespace store
