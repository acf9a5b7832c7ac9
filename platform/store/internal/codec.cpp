/*
 * Writes a document's map as bytes and reads it back. Encoding walks the tree recursively and
 * appends a tag byte before each value, with counts and lengths as variable-length integers.
 * Decoding mirrors this through a Reader, a cursor that moves forward over the caller's bytes and
 * throws on the first thing that does not fit. Writer and Reader must change together, as nothing
 * in the bytes but the leading format byte describes the layout. Short texts are shared through
 * small per-thread pools while decoding.
 */
#include "platform/store/internal/codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/store/store_exception.h"

namespace store::detail {

namespace {

constexpr char kFormat = 1;

// These numbers are part of the stored bytes: renumbering one would make existing documents decode
// wrongly.
enum Tag : unsigned char {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInt = 3,
    kDouble = 4,
    kString = 5,
    kBytes = 6,
    kTimestamp = 7,
    kList = 8,
    kMap = 9,
};

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02. Ten
// bytes are enough for 64 bits.
void putVarint(QByteArray& out, std::uint64_t v) {
    char buf[10];
    int n = 0;
    while (v >= 0x80) {
        buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out.append(buf, n);
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. A plain cast of -1 would take ten bytes.
std::uint64_t zigzag(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

void putText(QByteArray& out, const QString& s) {
    // Most keys and values are short ASCII: skip the converter for those.
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i)
        if (p[i].unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        // The prefix counts bytes, not characters; for ASCII the two are equal, so n serves
        // directly.
        putVarint(out, static_cast<std::uint64_t>(n));
        const qsizetype at = out.size();
        out.resize(at + n);
        char* dst = out.data() + at;
        for (qsizetype i = 0; i < n; ++i) dst[i] = static_cast<char>(p[i].unicode());
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    putVarint(out, static_cast<std::uint64_t>(utf8.size()));
    out.append(utf8);
}

void putValue(QByteArray& out, const Value& v);

void putMap(QByteArray& out, const Map& m) {
    putVarint(out, static_cast<std::uint64_t>(m.size()));
    // Keys carry no tag, since a key is always text; only the value after it does.
    for (const auto& [key, value] : m) {
        putText(out, key);
        putValue(out, value);
    }
}

void putValue(QByteArray& out, const Value& v) {
    switch (v.type()) {
    case Type::Null: out.append(static_cast<char>(kNull)); break;
    case Type::Bool: out.append(static_cast<char>(v.toBool() ? kTrue : kFalse)); break;
    case Type::Int:
        out.append(static_cast<char>(kInt));
        putVarint(out, zigzag(v.toInt()));
        break;
    case Type::Double: {
        out.append(static_cast<char>(kDouble));
        const double d = v.toDouble();
        char buf[8];
        // The eight bytes are copied as they lie in memory, so the bit pattern survives exactly,
        // in the machine's own byte order.
        std::memcpy(buf, &d, 8);
        out.append(buf, 8);
        break;
    }
    case Type::String:
        out.append(static_cast<char>(kString));
        putText(out, v.toString());
        break;
    case Type::Bytes: {
        out.append(static_cast<char>(kBytes));
        const QByteArray b = v.toBytes();
        putVarint(out, static_cast<std::uint64_t>(b.size()));
        out.append(b);
        break;
    }
    case Type::Timestamp: {
        out.append(static_cast<char>(kTimestamp));
        const Timestamp t = v.toTimestamp();
        putVarint(out, zigzag(t.seconds));
        putVarint(out, static_cast<std::uint64_t>(t.nanos));
        break;
    }
    case Type::List: {
        out.append(static_cast<char>(kList));
        const List& l = v.toList();
        putVarint(out, l.size());
        for (const auto& e : l) putValue(out, e);
        break;
    }
    case Type::Map:
        out.append(static_cast<char>(kMap));
        putMap(out, v.toMap());
        break;
    case Type::Sentinel:
        throw StoreException(QStringLiteral("invalid-argument"), QStringLiteral("A write sentinel cannot be stored"));
    }
}

// Does not own the bytes: they must outlive the Reader. Values it returns hold their own copies.
class Reader {
public:
    Reader(const char* p, qsizetype n) : p_(p), end_(p + n) {}

    bool atEnd() const { return p_ == end_; }

    unsigned char byte() {
        need(1);
        return static_cast<unsigned char>(*p_++);
    }

    std::uint64_t varint() {
        std::uint64_t v = 0;
        // Ten rounds at most, shifts 0 to 63; a tenth byte that still announces another is damage.
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        corrupt();
    }

    qsizetype length() {
        const std::uint64_t n = varint();
        // Compared while unsigned and before the cast, so a huge damaged length cannot turn into a
        // negative one.
        if (n > static_cast<std::uint64_t>(end_ - p_)) corrupt();
        return static_cast<qsizetype>(n);
    }

    // A map key, or a short text value: the documents of one collection repeat the same
    // few keys and many of the same codes, so a text seen before is shared instead of
    // allocated again.
    QString key() { return pooled(keyPool(), kPooledKeyLength); }
    QString shortText() { return pooled(valuePool(), kPooledValueLength); }

    Value value(int depth) {
        // Fields of the document itself are at depth 0 and each list or map adds one. The limit
        // keeps a damaged body from recursing until the stack runs out.
        if (depth > 100) corrupt();
        switch (byte()) {
        case kNull: return Value();
        case kFalse: return Value(false);
        case kTrue: return Value(true);
        case kInt: return Value(static_cast<long long>(unzigzag(varint())));
        case kDouble: {
            need(8);
            double d;
            std::memcpy(&d, p_, 8);
            p_ += 8;
            return Value(d);
        }
        case kString: return Value(shortText());
        case kBytes: {
            const qsizetype n = length();
            QByteArray b(p_, n);
            p_ += n;
            return Value(b);
        }
        case kTimestamp: {
            Timestamp t;
            t.seconds = unzigzag(varint());
            const std::uint64_t nanos = varint();
            if (nanos > 999'999'999) corrupt();
            t.nanos = static_cast<std::int32_t>(nanos);
            return Value(t);
        }
        case kList: {
            const std::uint64_t n = varint();
            if (n > static_cast<std::uint64_t>(end_ - p_)) corrupt();  // each item takes a byte at least
            List l;
            l.reserve(n);
            for (std::uint64_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
            return Value(std::move(l));
        }
        case kMap: return Value(map(depth + 1));
        default: corrupt();
        }
    }

    Map map(int depth) {
        const std::uint64_t n = varint();
        if (n > static_cast<std::uint64_t>(end_ - p_)) corrupt();  // each entry takes a byte at least
        Map m;
        m.reserve(static_cast<int>(std::min<std::uint64_t>(n, kReservedEntries)));  // a damaged count reserves little
        for (std::uint64_t i = 0; i < n; ++i) {
            // Read in a statement of its own: as two arguments of insert, key and value could be
            // read in either order.
            QString k = key();
            m.insert(k, value(depth));
        }
        return m;
    }

private:
    static constexpr std::uint64_t kReservedEntries = 256;
    static constexpr qsizetype kPooledKeyLength = 64;
    static constexpr qsizetype kPooledValueLength = 16;
    static constexpr std::size_t kPoolSlots = 256;
    using Pool = std::array<QString, kPoolSlots>;

    QString pooled(Pool& pool, qsizetype longest) {
        const qsizetype n = length();
        const char* s = p_;
        p_ += n;
        // Text outside ASCII bypasses the pool, whose comparison takes one byte for one character.
        if (!isAscii(s, n)) return QString::fromUtf8(s, n);
        // Empty text must leave here, because poolSlot reads the first and last character.
        if (n == 0 || n > longest) return QString::fromLatin1(s, n);
        QString& slot = pool[poolSlot(s, n)];
        // The hash only picks the slot, so the text itself is compared. A different text takes the
        // slot over; strings handed out earlier keep their content, as QString copies are detached
        // on change.
        if (slot.size() != n || !sameLatin1(slot, s, n)) slot = QString::fromLatin1(s, n);
        return slot;
    }

    static bool isAscii(const char* s, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i)
            if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
        return true;
    }
    static bool sameLatin1(const QString& a, const char* s, qsizetype n) {
        const QChar* p = a.constData();
        for (qsizetype i = 0; i < n; ++i)
            if (p[i].unicode() != static_cast<unsigned char>(s[i])) return false;
        return true;
    }
    // From the length and three characters: cheap, and the keys of one kind of document
    // rarely agree in all four.
    static std::size_t poolSlot(const char* s, qsizetype n) {
        const auto c = [s](qsizetype i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
        const std::uint32_t h = (static_cast<std::uint32_t>(n) * 31u + c(0)) * 31u * 31u + c(n / 2) * 31u + c(n - 1);
        // For "id", h is (2 * 31 + 105) * 961 + 100 * 31 + 100 = 163687, which lands in slot 24.
        return (h ^ (h >> 8)) % kPoolSlots;
    }
    // One per thread, so decoding needs no lock; a slot holds the last key of its hash.
    static Pool& keyPool() {
        thread_local Pool pool;
        return pool;
    }
    static Pool& valuePool() {
        thread_local Pool pool;
        return pool;
    }

    void need(qsizetype n) {
        if (end_ - p_ < n) corrupt();
    }
    [[noreturn]] static void corrupt() {
        throw StoreException(QStringLiteral("internal"), QStringLiteral("A stored document is damaged"));
    }

    const char* p_;
    const char* end_;
};

}  // namespace

// A map holding only "a" = true becomes 01 01 01 61 02: format, entry count, key length, the
// letter, the tag for true. A sentinel anywhere in the tree throws, and no partial result is
// returned.
QByteArray encodeDocument(const Map& data) {
    QByteArray out;
    out.reserve(256);
    out.append(kFormat);
    putMap(out, data);
    return out;
}

Map decodeDocument(const char* data, qsizetype size) {
    Reader r(data, size);
    // Empty input already fails inside byte(), as a damaged document.
    if (r.byte() != static_cast<unsigned char>(kFormat))
        throw StoreException(QStringLiteral("internal"), QStringLiteral("Unknown document format"));
    Map m = r.map(0);
    // Bytes left over mean that some count or length was wrong, even though every read fitted.
    if (!r.atEnd()) throw StoreException(QStringLiteral("internal"), QStringLiteral("A stored document is damaged"));
    return m;
}

}  // namespace store::detail
