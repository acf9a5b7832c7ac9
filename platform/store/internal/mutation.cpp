/*
 * Checks a write and then computes the document it leaves, without any storage access: the result
 * is returned as a new map and the stored one is only read. validateWrite comes first, because
 * applyWrite does no placement checks of its own and relies on sentinels being only where resolve
 * and mergeInto look for them. Sentinels are resolved by walking the new value and the stored one
 * side by side, so that each sees the old value at its own place. Update data with dotted keys
 * goes through parseUpdateFields to become the field paths that setAt and removeAt follow.
 */
#include "platform/store/internal/mutation.h"

#include <limits>

#include "platform/store/internal/query_shape.h"
#include "platform/store/store_exception.h"

namespace store::detail {

namespace {

[[noreturn]] void invalid(const QString& message) {
    throw StoreException(QStringLiteral("invalid-argument"), message);
}

bool isDelete(const Value& v) { return v.isSentinel() && v.sentinelKind() == SentinelKind::Delete; }

// Lists may hold no sentinel at any depth.
void checkPlain(const Value& v, const QString& where) {
    if (v.isSentinel()) invalid(QStringLiteral("A write sentinel cannot be used inside a list (%1)").arg(where));
    if (v.isList())
        for (const auto& e : v.toList()) checkPlain(e, where);
    if (v.isMap())
        for (const auto& [k, e] : v.toMap()) checkPlain(e, where);
}

// Union and remove items are copied or compared as they are and never resolved, so a sentinel
// nested in one would end up in the document.
void checkSentinelOperand(const Value& v, const QString& field) {
    switch (v.sentinelKind()) {
    case SentinelKind::Increment:
        if (!v.sentinelOperand().isNumber()) invalid(QStringLiteral("increment needs a number (%1)").arg(field));
        break;
    case SentinelKind::ArrayUnion:
    case SentinelKind::ArrayRemove:
        for (const auto& e : v.sentinelOperand().toList()) checkPlain(e, field);
        break;
    default: break;
    }
}

// Checks a value written as a whole (set, update): sentinels allowed in maps, delete
// only where allowDelete says.
void checkValue(const Value& v, const QString& field, bool allowDelete) {
    if (v.isSentinel()) {
        if (isDelete(v) && !allowDelete)
            invalid(QStringLiteral("deleteField can only be used with update or a merging set (%1)").arg(field));
        checkSentinelOperand(v, field);
        return;
    }
    if (v.isList()) {
        for (const auto& e : v.toList()) checkPlain(e, field);
        return;
    }
    // Delete is refused below the top of a written value even in an update: {a: {b: delete}}
    // replaces all of a, so there is nothing to delete from; the path a.b does that.
    if (v.isMap())
        for (const auto& [k, e] : v.toMap()) checkValue(e, field + QLatin1Char('.') + k, false);
}

// Follows the same split as mergeInto: a non-empty map is descended into, so delete is allowed at
// any depth of it, while an empty map counts as a leaf and replaces the field.
void checkMergeValue(const Value& v, const QString& field) {
    if (v.isMap() && !v.toMap().isEmpty()) {
        for (const auto& [k, e] : v.toMap()) checkMergeValue(e, field + QLatin1Char('.') + k);
        return;
    }
    checkValue(v, field, true);
}

// Lists are not searched, since validation has already refused sentinels inside them.
bool containsSentinel(const Value& v) {
    if (v.isSentinel()) return true;
    if (v.isMap())
        for (const auto& [k, e] : v.toMap())
            if (containsSentinel(e)) return true;
    return false;
}

// An overflow needs two operands of the same sign, so the sign of b alone tells which limit to
// stop at: max + 1 stays max, min + -1 stays min.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

Value transform(const Value& sentinel, const Value* previous, Timestamp now) {
    const Value& operand = sentinel.sentinelOperand();
    switch (sentinel.sentinelKind()) {
    case SentinelKind::ServerTimestamp: return Value(now);
    case SentinelKind::Increment:
        // A missing or non-numeric field counts as zero: increment(2) on "x" stores 2.
        if (!previous || !previous->isNumber()) return operand;
        if (previous->isInt() && operand.isInt())
            return Value(static_cast<long long>(saturatingAdd(previous->toInt(), operand.toInt())));
        // One double is enough to make the result a double: 1 incremented by 0.5 gives 1.5.
        return Value(previous->toDouble() + operand.toDouble());
    case SentinelKind::ArrayUnion: {
        List out = previous && previous->isList() ? previous->toList() : List{};
        for (const auto& item : operand.toList()) {
            bool present = false;
            // Searching out rather than the previous list also drops repeats within the operand,
            // while repeats already stored stay: [1, 1] united with [2, 2] gives [1, 1, 2].
            for (const auto& e : out)
                if (e == item) {
                    present = true;
                    break;
                }
            if (!present) out.push_back(item);
        }
        return Value(std::move(out));
    }
    case SentinelKind::ArrayRemove: {
        // Every occurrence of an item goes, and a field that is missing or no list becomes an
        // empty list.
        List out;
        if (previous && previous->isList())
            for (const auto& e : previous->toList()) {
                bool drop = false;
                for (const auto& item : operand.toList())
                    if (e == item) {
                        drop = true;
                        break;
                    }
                if (!drop) out.push_back(e);
            }
        return Value(std::move(out));
    }
    // Callers handle a permitted delete themselves by removing the field, before any value is
    // resolved.
    case SentinelKind::Delete: break;
    }
    return Value();
}

// A value with its sentinels resolved; previous is the stored value at the same place.
Value resolve(const Value& v, const Value* previous, Timestamp now) {
    if (v.isSentinel()) return transform(v, previous, now);
    if (!v.isMap() || !containsSentinel(v)) return v;
    // Where the stored value is no map, the nested sentinels see no previous value. With {a: {n:
    // 5}} stored, setting {a: {n: increment(2)}} gives n = 7; with {a: 5} stored it gives 2.
    const Map* prevMap = previous && previous->isMap() ? &previous->toMap() : nullptr;
    Map out;
    for (const auto& [k, e] : v.toMap()) out.insert(k, resolve(e, prevMap ? prevMap->find(k) : nullptr, now));
    return Value(std::move(out));
}

// Merges src into target leaf by leaf; returns whether anything was set (not deleted).
bool mergeInto(Map& target, const Map& src, const Map* previous, Timestamp now) {
    bool setSomething = false;
    for (const auto& [k, v] : src) {
        const Value* prev = previous ? previous->find(k) : nullptr;
        if (isDelete(v)) {
            target.remove(k);
        } else if (v.isMap() && !v.toMap().isEmpty()) {
            Value* slot = target.find(k);
            if (slot && slot->isMap()) {
                mergeInto(slot->mutableMap(), v.toMap(), prev && prev->isMap() ? &prev->toMap() : nullptr, now);
                setSomething = true;
            } else {
                Map child;
                // A child holding only deletes must not create a field: merging {a: {b: delete}}
                // into {} leaves {}. If a exists but is no map, it is still replaced: {a: 5}
                // becomes {a: {}}.
                if (mergeInto(child, v.toMap(), nullptr, now) || slot) {
                    target.insert(k, Value(std::move(child)));
                    setSomething = true;
                }
            }
        } else {
            target.insert(k, resolve(v, prev, now));
            setSomething = true;
        }
    }
    return setSomething;
}

// Missing parents are created and parents that are no maps are replaced: setting a.b to 1 on {a:
// 5} gives {a: {b: 1}}. segs must not be empty, or the end test never matches.
void setAt(Map& target, const std::vector<QString>& segs, size_t i, Value v) {
    if (i + 1 == segs.size()) {
        target.insert(segs[i], std::move(v));
        return;
    }
    Value& slot = target[segs[i]];
    if (!slot.isMap()) slot = Value(Map{});
    setAt(slot.mutableMap(), segs, i + 1, std::move(v));
}

// Unlike setAt, stops at a missing or non-map parent, so a delete never creates or replaces
// anything on its way. A parent emptied by it stays as an empty map.
void removeAt(Map& target, const std::vector<QString>& segs, size_t i) {
    if (i + 1 == segs.size()) {
        target.remove(segs[i]);
        return;
    }
    Value* slot = target.find(segs[i]);
    if (!slot || !slot->isMap()) return;
    removeAt(slot->mutableMap(), segs, i + 1);
}

}  // namespace

std::vector<std::pair<FieldPath, Value>> parseUpdateFields(const Map& data) {
    std::vector<std::pair<FieldPath, Value>> out;
    out.reserve(static_cast<size_t>(data.size()));
    for (const auto& [key, value] : data) {
        FieldPath p(key);
        if (p.isDocumentId()) invalid(QStringLiteral("The document id is not a field"));
        // Tested both ways, as either path may come first. With both a and a.b present, the result
        // would depend on the order in which they are applied.
        for (const auto& [other, _] : out)
            if (other.isPrefixOf(p) || p.isPrefixOf(other))
                invalid(QStringLiteral("Field paths \"%1\" and \"%2\" overlap").arg(other.toString(), p.toString()));
        out.emplace_back(std::move(p), value);
    }
    return out;
}

void validateWrite(const Write& w) {
    switch (w.kind) {
    case Write::Kind::Set:
        for (const auto& [k, v] : w.data) checkValue(v, k, false);
        break;
    case Write::Kind::Merge:
        for (const auto& [k, v] : w.data) checkMergeValue(v, k);
        break;
    case Write::Kind::Update:
        for (const auto& [p, v] : w.fields) checkValue(v, p.toString(), true);
        break;
    case Write::Kind::Delete: break;
    }
    for (const auto& [k, v] : w.data)
        if (k.isEmpty()) invalid(QStringLiteral("A field name cannot be empty"));
}

std::optional<Map> applyWrite(const Write& w, const Map* before, Timestamp now) {
    switch (w.kind) {
    case Write::Kind::Delete: return std::nullopt;
    case Write::Kind::Set: {
        Map out;
        // A set drops the fields it does not name, yet its sentinels still read the old document,
        // so an increment continues from the stored number.
        for (const auto& [k, v] : w.data) out.insert(k, resolve(v, before ? before->find(k) : nullptr, now));
        return out;
    }
    case Write::Kind::Merge: {
        Map out = before ? *before : Map{};
        mergeInto(out, w.data, before, now);
        return out;
    }
    case Write::Kind::Update: {
        if (!before)
            throw StoreException(QStringLiteral("not-found"),
                                 QStringLiteral("No document to update: %1").arg(w.path()));
        Map out = *before;
        for (const auto& [path, v] : w.fields) {
            if (isDelete(v))
                removeAt(out, path.segments(), 0);
            else
                setAt(out, path.segments(), 0, resolve(v, lookupField(*before, path), now));
        }
        return out;
    }
    }
    return std::nullopt;
}

}  // namespace store::detail
