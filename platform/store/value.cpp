/*
 * Builds document values, reads them, copies them on write, tests them for equality and puts them
 * in one order across kinds. Scalars lie in the variant itself, while lists, maps and sentinel
 * operands sit behind shared pointers, so copying a value leaves them shared until mutableList or
 * mutableMap detaches one. compare ranks the kinds first and looks at content only when the ranks
 * tie, calling itself for nested lists and maps. operator== turns to compare only for an int
 * against a double.
 */
#include "platform/store/value.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace store {

namespace {

// This and the two helpers below hold objects that live until the program ends, so accessors that
// return a reference have something to refer to when nothing is stored.
const Value& nullValue() {
    static const Value v;
    return v;
}

const List& emptyList() {
    static const List l;
    return l;
}

const Map& emptyMap() {
    static const Map m;
    return m;
}

int compareDoubles(double a, double b) {
    const bool an = std::isnan(a), bn = std::isnan(b);
    // NaN ties with NaN and sorts below every other number. Without this line both tests below
    // would be false for NaN, it would tie with everything, and sorting would lose its consistent
    // order.
    if (an || bn) return an && bn ? 0 : (an ? -1 : 1);
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;  // also -0.0 vs 0.0
}

// Exact comparison of an integer with a double (no rounding of large integers).
int compareIntDouble(std::int64_t a, double b) {
    if (std::isnan(b)) return 1;
    // 2^63 is exactly representable; anything at or beyond is out of int64 range.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (b >= kTwo63) return -1;
    // Both range checks must come before the cast, because converting a double outside the int64
    // range is undefined. -2^63 itself fits, hence the strict comparison here.
    if (b < -kTwo63) return 1;
    const auto t = static_cast<std::int64_t>(b);  // truncates toward zero, in range here
    // Compared as integers: 9007199254740993 against 9007199254740992.0 gives 1, where converting
    // the integer to double would round it into a tie.
    if (a < t) return -1;
    if (a > t) return 1;
    // Reached when the whole parts match, so the fraction decides: 2 against 2.5 leaves 0.5 and
    // gives -1, while -2 against -2.5 leaves -0.5 and gives 1.
    const double frac = b - static_cast<double>(t);
    if (frac > 0) return -1;
    if (frac < 0) return 1;
    return 0;
}

// Rank of each kind in the database's cross-kind order.
int typeRank(Type t) {
    switch (t) {
    case Type::Null: return 0;
    case Type::Bool: return 1;
    case Type::Int:
    // Int and Double share a rank so that compare goes on to their numeric values instead of
    // ordering by kind.
    case Type::Double: return 2;
    case Type::Timestamp: return 3;
    case Type::String: return 4;
    case Type::Bytes: return 5;
    case Type::List: return 6;
    case Type::Map: return 7;
    case Type::Sentinel: return 8;
    }
    return 9;
}

// UTF-16 units re-mapped so that comparing them orders by code point (as UTF-8 bytes
// do): surrogates move above the rest of the basic plane.
inline char16_t codePointOrderUnit(char16_t u) {
    if (u >= 0xD800) {
        // The two shifts swap the blocks without overlap: U+FFFD becomes 0xF7FD and the surrogate
        // 0xD83D becomes 0xF83D, so a character beyond the basic plane sorts after U+FFFD, though
        // its raw unit is smaller.
        if (u >= 0xE000)
            u -= 0x800;
        else
            u += 0x2000;
    }
    return u;
}

}  // namespace

int compareText(const QString& a, const QString& b) {
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) {
            // The mapping is one-to-one, so equal units need no mapping and only the first
            // difference pays for it.
            const char16_t ua = codePointOrderUnit(pa[i]), ub = codePointOrderUnit(pb[i]);
            return ua < ub ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

namespace {

int compareStrings(const QString& a, const QString& b) { return compareText(a, b); }

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        // memcmp compares unsigned bytes, so 0x80 sorts above 0x7F whatever the sign of char.
        const int c = std::memcmp(a.constData(), b.constData(), static_cast<size_t>(n));
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The result points into m, which must outlive it and stay unchanged meanwhile.
std::vector<const Map::Entry*> sortedEntries(const Map& m) {
    std::vector<const Map::Entry*> out;
    out.reserve(static_cast<size_t>(m.size()));
    for (const auto& e : m) out.push_back(&e);
    std::sort(out.begin(), out.end(),
              [](const Map::Entry* x, const Map::Entry* y) { return compareStrings(x->first, y->first) < 0; });
    return out;
}

}  // namespace

// --- Timestamp

Timestamp Timestamp::fromMillis(std::int64_t ms) {
    std::int64_t s = ms / 1000;
    std::int64_t rem = ms % 1000;
    // Division truncates toward zero, but nanos must not be negative: -1 ms gives s 0 and rem -1,
    // turned into second -1 with 999'000'000 nanos.
    if (rem < 0) {
        rem += 1000;
        --s;
    }
    return Timestamp{s, static_cast<std::int32_t>(rem * 1'000'000)};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dt) { return fromMillis(dt.toMSecsSinceEpoch()); }

// Drops anything finer than a millisecond. As nanos counts forward from seconds, this rounds to
// the earlier millisecond, before 1970 as well.
std::int64_t Timestamp::toMillis() const { return seconds * 1000 + nanos / 1'000'000; }

QDateTime Timestamp::toDateTime() const { return QDateTime::fromMSecsSinceEpoch(toMillis()); }

// --- Map

Map::Map(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Going through insert means a repeated key keeps its first position and takes its last value.
    for (const auto& e : entries) insert(e.first, e.second);
}

bool Map::contains(const QString& key) const { return find(key) != nullptr; }

const Value* Map::find(const QString& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

Value* Map::find(const QString& key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Value& Map::value(const QString& key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

// The lookup before appending keeps keys unique. operator== depends on that: with equal sizes,
// finding each key of one side in the other is enough.
void Map::insert(const QString& key, Value v) {
    if (Value* existing = find(key)) {
        *existing = std::move(v);
        return;
    }
    entries_.emplace_back(key, std::move(v));
}

bool Map::remove(const QString& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Erasing shifts the later entries down and keeps their order; it also invalidates the
            // iterator, so the loop must end here.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

Value& Map::operator[](const QString& key) {
    if (Value* existing = find(key)) return *existing;
    // Appending can reallocate the entries, so a reference or pointer from an earlier find or []
    // may dangle afterwards.
    entries_.emplace_back(key, Value());
    return entries_.back().second;
}

std::vector<QString> Map::keys() const {
    std::vector<QString> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

bool Map::operator==(const Map& o) const {
    if (entries_.size() != o.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Same order is the common case; fall back to lookup otherwise.
        const Value* other = o.entries_[i].first == entries_[i].first ? &o.entries_[i].second
                                                                        : o.find(entries_[i].first);
        if (!other || !(*other == entries_[i].second)) return false;
    }
    return true;
}

// --- Value

Value Value::serverTimestamp() {
    Value v;
    v.v_ = Sentinel{SentinelKind::ServerTimestamp, nullptr};
    return v;
}

Value Value::deleteField() {
    Value v;
    v.v_ = Sentinel{SentinelKind::Delete, nullptr};
    return v;
}

Value Value::increment(Value by) {
    Value v;
    // The operand is held by pointer because a Value cannot contain another Value directly.
    v.v_ = Sentinel{SentinelKind::Increment, std::make_shared<Value>(std::move(by))};
    return v;
}

Value Value::arrayUnion(List items) {
    Value v;
    // The items are wrapped as a list value, so the same operand field serves increments and
    // arrays.
    v.v_ = Sentinel{SentinelKind::ArrayUnion, std::make_shared<Value>(Value(std::move(items)))};
    return v;
}

Value Value::arrayRemove(List items) {
    Value v;
    v.v_ = Sentinel{SentinelKind::ArrayRemove, std::make_shared<Value>(Value(std::move(items)))};
    return v;
}

Type Value::type() const {
    // These numbers are positions in the variant declared in value.h, so the two must change
    // together; a new alternative placed before Sentinel would shift them.
    switch (v_.index()) {
    case 0: return Type::Null;
    case 1: return Type::Bool;
    case 2: return Type::Int;
    case 3: return Type::Double;
    case 4: return Type::String;
    case 5: return Type::Bytes;
    case 6: return Type::Timestamp;
    case 7: return Type::List;
    case 8: return Type::Map;
    default: return Type::Sentinel;
    }
}

bool Value::toBool() const {
    const bool* b = std::get_if<bool>(&v_);
    return b && *b;
}

std::int64_t Value::toInt() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (const auto* d = std::get_if<double>(&v_)) {
        if (std::isnan(*d)) return 0;
        // As a double this literal is 2^63, so the test catches exactly the values too large to
        // cast, infinity included. 2.9 passes both limits and gives 2.
        if (*d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double Value::toDouble() const {
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    return 0.0;
}

QString Value::toString() const {
    const QString* s = std::get_if<QString>(&v_);
    return s ? *s : QString();
}

QByteArray Value::toBytes() const {
    const QByteArray* b = std::get_if<QByteArray>(&v_);
    return b ? *b : QByteArray();
}

Timestamp Value::toTimestamp() const {
    const Timestamp* t = std::get_if<Timestamp>(&v_);
    return t ? *t : Timestamp{};
}

// The reference leads into storage shared with other copies, or to the common empty list. It lasts
// only while some value still holds that list.
const List& Value::toList() const {
    const auto* l = std::get_if<std::shared_ptr<List>>(&v_);
    return l && *l ? **l : emptyList();
}

const Map& Value::toMap() const {
    const auto* m = std::get_if<std::shared_ptr<Map>>(&v_);
    return m && *m ? **m : emptyMap();
}

// Lists and maps are shared between copies of a value; a write first makes this
// value's copy its own.
List& Value::mutableList() {
    // A list held by this value alone is edited in place; a shared one is cloned first, so other
    // copies do not see the change. The clone is shallow: nested lists and maps stay shared until
    // they are themselves changed through a mutable call.
    auto* l = std::get_if<std::shared_ptr<List>>(&v_);
    if (!l || !*l) {
        v_ = std::make_shared<List>();
        l = std::get_if<std::shared_ptr<List>>(&v_);
    } else if (l->use_count() > 1) {
        *l = std::make_shared<List>(**l);
    }
    return **l;
}

Map& Value::mutableMap() {
    auto* m = std::get_if<std::shared_ptr<Map>>(&v_);
    if (!m || !*m) {
        v_ = std::make_shared<Map>();
        m = std::get_if<std::shared_ptr<Map>>(&v_);
    } else if (m->use_count() > 1) {
        *m = std::make_shared<Map>(**m);
    }
    return **m;
}

SentinelKind Value::sentinelKind() const {
    const Sentinel* s = std::get_if<Sentinel>(&v_);
    // A value that is no sentinel also yields ServerTimestamp, so callers need isSentinel() first.
    return s ? s->kind : SentinelKind::ServerTimestamp;
}

const Value& Value::sentinelOperand() const {
    const Sentinel* s = std::get_if<Sentinel>(&v_);
    return s && s->operand ? *s->operand : nullValue();
}

bool Value::operator==(const Value& o) const {
    const Type a = type(), b = o.type();
    if (a != b) {
        // Int and double are the only two kinds that can be equal to each other; true and 1 are
        // not.
        if ((a == Type::Int && b == Type::Double) || (a == Type::Double && b == Type::Int))
            return compare(*this, o) == 0;
        return false;
    }
    switch (a) {
    case Type::Null: return true;
    case Type::Bool: return toBool() == o.toBool();
    case Type::Int: return std::get<std::int64_t>(v_) == std::get<std::int64_t>(o.v_);
    case Type::Double: return compareDoubles(std::get<double>(v_), std::get<double>(o.v_)) == 0;
    case Type::String: return std::get<QString>(v_) == std::get<QString>(o.v_);
    case Type::Bytes: return std::get<QByteArray>(v_) == std::get<QByteArray>(o.v_);
    case Type::Timestamp: return std::get<Timestamp>(v_) == std::get<Timestamp>(o.v_);
    case Type::List: {
        const List& x = toList();
        const List& y = o.toList();
        // Copies that still share storage are equal without a walk. This agrees with the
        // elementwise answer because NaN equals NaN here.
        if (&x == &y) return true;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i])) return false;
        return true;
    }
    case Type::Map: {
        const Map& x = toMap();
        const Map& y = o.toMap();
        return &x == &y || x == y;
    }
    case Type::Sentinel:
        return sentinelKind() == o.sentinelKind() && sentinelOperand() == o.sentinelOperand();
    }
    return false;
}

int compare(const Value& a, const Value& b) {
    const Type ta = a.type(), tb = b.type();
    const int ra = typeRank(ta), rb = typeRank(tb);
    // Past this line the kinds are the same, except that an int may face a double, which is why
    // only those two cases look at tb.
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ta) {
    case Type::Null: return 0;
    case Type::Bool: return static_cast<int>(a.toBool()) - static_cast<int>(b.toBool());
    case Type::Int:
        if (tb == Type::Int) {
            const std::int64_t x = a.toInt(), y = b.toInt();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return compareIntDouble(a.toInt(), b.toDouble());
    case Type::Double:
        // The operands are swapped, so the sign is turned back: 2.5 against 2 asks for 2 against
        // 2.5, gets -1 and returns 1. NaN against an int gives -1, keeping NaN first.
        if (tb == Type::Int) return -compareIntDouble(b.toInt(), a.toDouble());
        return compareDoubles(a.toDouble(), b.toDouble());
    case Type::Timestamp: {
        const Timestamp x = a.toTimestamp(), y = b.toTimestamp();
        if (x.seconds != y.seconds) return x.seconds < y.seconds ? -1 : 1;
        return x.nanos < y.nanos ? -1 : (x.nanos > y.nanos ? 1 : 0);
    }
    case Type::String: return compareStrings(a.toString(), b.toString());
    case Type::Bytes: return compareBytes(a.toBytes(), b.toBytes());
    case Type::List: {
        const List& x = a.toList();
        const List& y = b.toList();
        const size_t n = std::min(x.size(), y.size());
        // The first differing element decides, and length counts only after a common prefix: [2]
        // sorts after [1, 9], but [1] before [1, 9].
        for (size_t i = 0; i < n; ++i)
            if (const int c = compare(x[i], y[i])) return c;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case Type::Map: {
        // Key by key in key order, then by size.
        const auto x = sortedEntries(a.toMap());
        const auto y = sortedEntries(b.toMap());
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            if (const int c = compareStrings(x[i]->first, y[i]->first)) return c;
            if (const int c = compare(x[i]->second, y[i]->second)) return c;
        }
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case Type::Sentinel:
        return static_cast<int>(a.sentinelKind()) - static_cast<int>(b.sentinelKind());
    }
    return 0;
}

}  // namespace store
