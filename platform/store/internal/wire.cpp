/*
 * Converts values, writes, read versions, queries and documents to JSON and back, keeping no state
 * between calls. Everything rests on the value forms: encodeValue and decodeAt recurse through
 * lists and maps, and the larger forms combine them with field paths and document paths. Encoding
 * takes its input as well formed, while decoding throws at the first wrong shape, so a caller gets
 * a whole result or none. Writes and queries go through the store's own validation as the last
 * step of decoding, once their members are filled in. Names and layouts are written out separately
 * for each direction, so both sides must change together.
 */
#include "platform/store/internal/wire.h"

#include <cmath>
#include <limits>

#include "platform/store/internal/engine_parts.h"

namespace store::detail::wire {
namespace {

// Never returns, so a decoder may end on a call to it without a return value.
[[noreturn]] void malformed(const QString& what) { fail("invalid-argument", QStringLiteral("Malformed message: ") + what); }

// decodeAt calls itself once per nesting level, so this bounds the stack a message can use. The
// outermost value is at depth 0 and depth 64 still passes: 65 lists inside one another decode if
// the innermost is empty, but an element in that one would be at depth 65 and is refused.
constexpr int kMaxDepth = 64;

// JSON has no number for NaN or the infinities, and Qt would write them out as null, so they
// travel as text.
QJsonValue encodeDouble(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return d;
}

// Takes a JSON number with or without a fraction, so {"d": 3} gives the double 3.0. Anything that
// is neither a number nor one of the three names is refused.
double decodeDouble(const QJsonValue& j) {
    if (j.isDouble()) return j.toDouble();
    const QString s = j.toString();
    if (s == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (s == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
    if (s == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
    malformed(QStringLiteral("a double"));
}

// These texts are the ones decodeAt compares with; a new kind needs an entry here and a branch
// there.
const char* sentinelName(SentinelKind k) {
    switch (k) {
    case SentinelKind::ServerTimestamp: return "serverTimestamp";
    case SentinelKind::Delete: return "delete";
    case SentinelKind::Increment: return "increment";
    case SentinelKind::ArrayUnion: return "arrayUnion";
    case SentinelKind::ArrayRemove: return "arrayRemove";
    }
    return "";
}

Value decodeAt(const QJsonValue& j, int depth);

// depth is that of the map itself, and its values are one deeper. The pairs are inserted in the
// order they arrive, which is how the map's order survives the trip.
Map decodeMapAt(const QJsonValue& j, int depth) {
    if (!j.isArray()) malformed(QStringLiteral("a map"));
    Map out;
    for (const QJsonValue& e : j.toArray()) {
        const QJsonArray pair = e.toArray();
        if (pair.size() != 2 || !pair[0].isString()) malformed(QStringLiteral("a map entry"));
        out.insert(pair[0].toString(), decodeAt(pair[1], depth + 1));
    }
    return out;
}

Value decodeAt(const QJsonValue& j, int depth) {
    if (depth > kMaxDepth) malformed(QStringLiteral("values nested too deeply"));
    switch (j.type()) {
    case QJsonValue::Null: return Value();
    case QJsonValue::Bool: return Value(j.toBool());
    case QJsonValue::String: return Value(j.toString());
    case QJsonValue::Double: {
        const double d = j.toDouble();
        // toInteger returns its default when the number is not a whole one that fits 64 bits. The
        // default here is also a legal value, the smallest integer, so the double tells them
        // apart: 1.5 gives the minimum but differs from it and is refused, while a real
        // -9223372036854775808 compares equal and passes.
        const qint64 i = j.toInteger(std::numeric_limits<qint64>::min());
        if (i == std::numeric_limits<qint64>::min() && d != static_cast<double>(i)) malformed(QStringLiteral("an integer"));
        return Value(static_cast<long long>(i));
    }
    case QJsonValue::Array: {
        List out;
        for (const QJsonValue& e : j.toArray()) out.push_back(decodeAt(e, depth + 1));
        return Value(std::move(out));
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        // The one-member forms must have exactly one member: {"d": 1, "x": 2} matches none of them
        // and, having no "s", ends as malformed.
        if (o.size() == 1 && o.contains(QLatin1String("d"))) return Value(decodeDouble(o.value(QLatin1String("d"))));
        if (o.size() == 1 && o.contains(QLatin1String("b"))) {
            // The strict option makes a stray character an error; by default Qt skips what is not
            // base64 and would return different bytes.
            const auto decoded = QByteArray::fromBase64Encoding(o.value(QLatin1String("b")).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) malformed(QStringLiteral("bytes"));
            return Value(*decoded);
        }
        if (o.size() == 1 && o.contains(QLatin1String("t"))) {
            const QJsonArray t = o.value(QLatin1String("t")).toArray();
            // Marks seconds that are absent or not a whole number. Zero or -1 could not serve,
            // since seconds may be negative for times before the epoch. Nanos cannot be negative,
            // so -1 is free to mark them: [5, 1000000000] and [5, -1] are both refused.
            constexpr qint64 kNone = std::numeric_limits<qint64>::min();
            const qint64 s = t.size() == 2 ? t[0].toInteger(kNone) : kNone;
            const qint64 n = t.size() == 2 ? t[1].toInteger(-1) : -1;
            if (s == kNone || n < 0 || n > 999'999'999) malformed(QStringLiteral("a timestamp"));
            return Value(Timestamp{s, static_cast<std::int32_t>(n)});
        }
        // Passes depth unchanged because decodeMapAt adds the one level itself; adding it here too
        // would count each map twice and halve the nesting allowed for maps.
        if (o.size() == 1 && o.contains(QLatin1String("m"))) return Value(decodeMapAt(o.value(QLatin1String("m")), depth));
        // The size is not checked here, since a sentinel has one member or two depending on its
        // kind.
        if (o.contains(QLatin1String("s"))) {
            const QString kind = o.value(QLatin1String("s")).toString();
            const QJsonValue operand = o.value(QLatin1String("v"));
            if (kind == QLatin1String("serverTimestamp")) return Value::serverTimestamp();
            if (kind == QLatin1String("delete")) return Value::deleteField();
            if (kind == QLatin1String("increment")) return Value::increment(decodeAt(operand, depth + 1));
            // The array kinds need a list as operand. With "v" absent the operand is Undefined,
            // which decodeAt refuses. An unknown kind with a list passes this check and falls
            // through to the error below.
            Value items = decodeAt(operand, depth + 1);
            if (!items.isList()) malformed(QStringLiteral("an array sentinel"));
            if (kind == QLatin1String("arrayUnion")) return Value::arrayUnion(items.toList());
            if (kind == QLatin1String("arrayRemove")) return Value::arrayRemove(items.toList());
        }
        malformed(QStringLiteral("a value"));
    }
    // An absent member reads as Undefined, so this is where a missing required value is caught.
    case QJsonValue::Undefined: break;
    }
    malformed(QStringLiteral("a value"));
}

// Segments stay separate instead of being joined with dots, so a field named "a.b" (one segment)
// is not mistaken for b inside a (two). Null stands for the document id, which has no segments to
// list.
QJsonValue encodeFieldPath(const FieldPath& p) {
    if (p.isDocumentId()) return QJsonValue::Null;
    QJsonArray segs;
    for (const auto& s : p.segments()) segs.append(s);
    return segs;
}

// An empty array is refused, as it would name no field; the document id has to come as null.
FieldPath decodeFieldPath(const QJsonValue& j) {
    if (j.isNull()) return FieldPath::documentId();
    if (!j.isArray() || j.toArray().isEmpty()) malformed(QStringLiteral("a field path"));
    std::vector<QString> segs;
    for (const QJsonValue& s : j.toArray()) {
        if (!s.isString()) malformed(QStringLiteral("a field path"));
        segs.push_back(s.toString());
    }
    return FieldPath(std::move(segs));
}

// decodeQuery reads these texts back through parseOp, so the two must agree on each spelling.
const char* opName(Op op) {
    switch (op) {
    case Op::Equal: return "==";
    case Op::NotEqual: return "!=";
    case Op::Less: return "<";
    case Op::LessOrEqual: return "<=";
    case Op::Greater: return ">";
    case Op::GreaterOrEqual: return ">=";
    case Op::In: return "in";
    case Op::NotIn: return "not-in";
    case Op::ArrayContains: return "array-contains";
    case Op::ArrayContainsAny: return "array-contains-any";
    }
    return "==";
}

QJsonValue encodeBound(const std::optional<Bound>& b) {
    if (!b) return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("values"), encodeValue(Value(b->values))},
                       {QStringLiteral("inclusive"), b->inclusive}};
}

// Null and absent both mean no cursor. Any other kind that is not an object reads as an empty one
// and then fails for want of "values". A missing "inclusive" counts as true.
std::optional<Bound> decodeBound(const QJsonValue& j) {
    if (j.isNull() || j.isUndefined()) return std::nullopt;
    const QJsonObject o = j.toObject();
    Value values = decodeValue(o.value(QLatin1String("values")));
    if (!values.isList()) malformed(QStringLiteral("a cursor"));
    return Bound{values.toList(), o.value(QLatin1String("inclusive")).toBool(true)};
}

}  // namespace

QJsonValue encodeValue(const Value& v) {
    switch (v.type()) {
    case Type::Null: return QJsonValue::Null;
    case Type::Bool: return v.toBool();
    case Type::Int: return static_cast<qint64>(v.toInt());
    // The wrapper keeps the kind: as bare JSON numbers the double 3.0 and the integer 3 would look
    // alike, and decodeAt takes a bare number as an integer.
    case Type::Double: return QJsonObject{{QStringLiteral("d"), encodeDouble(v.toDouble())}};
    case Type::String: return v.toString();
    case Type::Bytes: return QJsonObject{{QStringLiteral("b"), QString::fromLatin1(v.toBytes().toBase64())}};
    case Type::Timestamp: {
        const Timestamp t = v.toTimestamp();
        return QJsonObject{{QStringLiteral("t"), QJsonArray{static_cast<qint64>(t.seconds), t.nanos}}};
    }
    case Type::List: {
        QJsonArray out;
        for (const auto& e : v.toList()) out.append(encodeValue(e));
        return out;
    }
    case Type::Map: return QJsonObject{{QStringLiteral("m"), encodeMap(v.toMap())}};
    case Type::Sentinel: {
        QJsonObject o{{QStringLiteral("s"), QString::fromLatin1(sentinelName(v.sentinelKind()))}};
        const SentinelKind k = v.sentinelKind();
        // Only these kinds carry an operand; the other two are complete with their name.
        if (k == SentinelKind::Increment || k == SentinelKind::ArrayUnion || k == SentinelKind::ArrayRemove)
            o.insert(QStringLiteral("v"), encodeValue(v.sentinelOperand()));
        return o;
    }
    }
    return QJsonValue::Null;
}

Value decodeValue(const QJsonValue& j) { return decodeAt(j, 0); }

QJsonArray encodeMap(const Map& m) {
    QJsonArray out;
    // An array of pairs, because QJsonObject sorts its keys and the map's own order would be lost.
    for (const auto& [k, v] : m) out.append(QJsonArray{k, encodeValue(v)});
    return out;
}

Map decodeMap(const QJsonValue& j) { return decodeMapAt(j, 0); }

// The check comes first, so the split below can count on a slash being there. "shops/7/orders/42"
// gives "shops/7/orders" and "42".
std::pair<QString, QString> splitDocumentPath(const QString& path) {
    splitPath(path, true);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(slash), path.mid(slash + 1)};
}

QString requireString(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) malformed(QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)));
    return v.toString();
}

// Accepts zero and up. A fraction such as 2.5 makes toInteger return the default -1, so it fails
// the same test as a negative number.
std::int64_t requireInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    const qint64 i = v.toInteger(-1);
    if (!v.isDouble() || i < 0) malformed(QStringLiteral("\"%1\" must be a count").arg(QLatin1String(key)));
    return i;
}

QJsonObject encodeWrite(const Write& w) {
    // Indexed by the enum's numeric value, so the order must stay that of Write::Kind.
    static const char* const kinds[] = {"set", "merge", "update", "delete"};
    QJsonObject o{{QStringLiteral("kind"), QString::fromLatin1(kinds[static_cast<int>(w.kind)])},
                  {QStringLiteral("path"), w.path()}};
    if (w.kind == Write::Kind::Set || w.kind == Write::Kind::Merge) o.insert(QStringLiteral("data"), encodeMap(w.data));
    if (w.kind == Write::Kind::Update) {
        QJsonArray fields;
        for (const auto& [p, v] : w.fields) fields.append(QJsonArray{encodeFieldPath(p), encodeValue(v)});
        o.insert(QStringLiteral("fields"), fields);
    }
    return o;
}

// A value that is not an object reads as an empty one and fails at "kind".
Write decodeWrite(const QJsonValue& j) {
    const QJsonObject o = j.toObject();
    Write w;
    const QString kind = requireString(o, "kind");
    if (kind == QLatin1String("set"))
        w.kind = Write::Kind::Set;
    else if (kind == QLatin1String("merge"))
        w.kind = Write::Kind::Merge;
    else if (kind == QLatin1String("update"))
        w.kind = Write::Kind::Update;
    else if (kind == QLatin1String("delete"))
        w.kind = Write::Kind::Delete;
    else
        malformed(QStringLiteral("a write's kind"));
    std::tie(w.parent, w.id) = splitDocumentPath(requireString(o, "path"));
    // Absent data is an error for these kinds, since decodeMap refuses anything but an array; a
    // set to an empty map must send [].
    if (w.kind == Write::Kind::Set || w.kind == Write::Kind::Merge) w.data = decodeMap(o.value(QLatin1String("data")));
    if (w.kind == Write::Kind::Update) {
        for (const QJsonValue& f : o.value(QLatin1String("fields")).toArray()) {
            const QJsonArray pair = f.toArray();
            if (pair.size() != 2) malformed(QStringLiteral("an update field"));
            FieldPath p = decodeFieldPath(pair[0]);
            if (p.isDocumentId()) malformed(QStringLiteral("an update field"));
            // Tested in both directions because the order of the fields is the sender's: a then
            // a.b and a.b then a are both refused, as the result would depend on which was applied
            // last.
            for (const auto& [other, _] : w.fields)
                if (other.isPrefixOf(p) || p.isPrefixOf(other)) malformed(QStringLiteral("overlapping update fields"));
            w.fields.emplace_back(std::move(p), decodeValue(pair[1]));
        }
    }
    validateWrite(w);
    return w;
}

QJsonArray encodeWrites(const std::vector<Write>& writes) {
    QJsonArray out;
    for (const auto& w : writes) out.append(encodeWrite(w));
    return out;
}

// One bad write fails the whole list, so a batch is never taken in part.
std::vector<Write> decodeWrites(const QJsonValue& j) {
    if (!j.isArray()) malformed(QStringLiteral("\"writes\" must be a list"));
    std::vector<Write> out;
    for (const QJsonValue& w : j.toArray()) out.push_back(decodeWrite(w));
    return out;
}

QJsonArray encodeReads(const std::vector<ReadVersion>& reads) {
    QJsonArray out;
    for (const auto& r : reads)
        out.append(QJsonObject{{QStringLiteral("path"), r.parent + QLatin1Char('/') + r.id},
                               {QStringLiteral("version"), static_cast<qint64>(r.version)}});
    return out;
}

// Version 0 passes requireInt; only negative or fractional versions are refused.
std::vector<ReadVersion> decodeReads(const QJsonValue& j) {
    if (!j.isArray()) malformed(QStringLiteral("\"reads\" must be a list"));
    std::vector<ReadVersion> out;
    for (const QJsonValue& r : j.toArray()) {
        const QJsonObject o = r.toObject();
        ReadVersion rv;
        std::tie(rv.parent, rv.id) = splitDocumentPath(requireString(o, "path"));
        rv.version = requireInt(o, "version");
        out.push_back(std::move(rv));
    }
    return out;
}

QJsonObject encodeQuery(const QueryShape& q) {
    QJsonArray filters, orders;
    for (const auto& f : q.filters)
        filters.append(QJsonArray{encodeFieldPath(f.field), QString::fromLatin1(opName(f.op)), encodeValue(f.value)});
    // Only the orderings the query was given are sent, not any that its shape may imply.
    for (const auto& o : q.explicitOrder) orders.append(QJsonArray{encodeFieldPath(o.field), o.descending});
    QJsonObject out{{QStringLiteral("collection"), q.collection},
                    {QStringLiteral("filters"), filters},
                    {QStringLiteral("orderBy"), orders},
                    {QStringLiteral("start"), encodeBound(q.start)},
                    {QStringLiteral("end"), encodeBound(q.end)},
                    {QStringLiteral("limitToLast"), q.limitToLast}};
    if (q.limit) out.insert(QStringLiteral("limit"), static_cast<qint64>(*q.limit));
    return out;
}

QueryShape decodeQuery(const QJsonValue& j) {
    const QJsonObject o = j.toObject();
    QueryShape q;
    q.collection = requireString(o, "collection");
    splitPath(q.collection, false);
    // An absent "filters" or "orderBy" reads as an empty array, so a query may leave either out.
    for (const QJsonValue& f : o.value(QLatin1String("filters")).toArray()) {
        const QJsonArray a = f.toArray();
        if (a.size() != 3 || !a[1].isString()) malformed(QStringLiteral("a filter"));
        q.addFilter(Filter{decodeFieldPath(a[0]), parseOp(a[1].toString()), decodeValue(a[2])});
    }
    for (const QJsonValue& f : o.value(QLatin1String("orderBy")).toArray()) {
        const QJsonArray a = f.toArray();
        if (a.size() != 2 || !a[1].isBool()) malformed(QStringLiteral("an order"));
        q.addOrder(OrderBy{decodeFieldPath(a[0]), a[1].toBool()});
    }
    q.start = decodeBound(o.value(QLatin1String("start")));
    q.end = decodeBound(o.value(QLatin1String("end")));
    // limitToLast is read only along with a limit, as it merely says which end the limit counts
    // from. encodeQuery sends it in either case, and without a limit it is ignored here.
    if (o.contains(QLatin1String("limit"))) {
        const std::int64_t n = requireInt(o, "limit");
        if (n <= 0) malformed(QStringLiteral("a limit"));
        q.limit = n;
        q.limitToLast = o.value(QLatin1String("limitToLast")).toBool();
    }
    // Has to come last: it judges the filters, orderings, cursors and limit together.
    q.validateForRun();
    return q;
}

// A null data pointer is sent as null, meaning no such document, which differs from [] for a
// document with no fields.
QJsonObject encodeDocument(const QString& parent, const QString& id, std::int64_t version, const Map* data) {
    return QJsonObject{{QStringLiteral("path"), parent + QLatin1Char('/') + id},
                       {QStringLiteral("version"), static_cast<qint64>(version)},
                       {QStringLiteral("data"), data ? QJsonValue(encodeMap(*data)) : QJsonValue(QJsonValue::Null)}};
}

WireDocument decodeDocument(const QJsonValue& j) {
    const QJsonObject o = j.toObject();
    WireDocument d;
    std::tie(d.parent, d.id) = splitDocumentPath(requireString(o, "path"));
    d.version = requireInt(o, "version");
    const QJsonValue data = o.value(QLatin1String("data"));
    // Only an explicit null means that the document does not exist. A message without "data" reads
    // as Undefined, goes to decodeMap and is refused.
    if (!data.isNull()) d.data = decodeMap(data);
    return d;
}

}  // namespace store::detail::wire
