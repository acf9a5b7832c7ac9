/*
 * Encodes values as byte strings that can be compared byte by byte, as unsigned bytes, in place of
 * comparing the values. A key is a kind tag followed by a payload, and put() calls itself for what
 * lists and maps contain, so each payload must end in a way that keeps a shorter value before its
 * extensions. kindRange() relies on the same tags to enclose the keys of one kind. decodedSize()
 * stands apart from the keys and estimates the memory a map takes.
 */
#include "platform/store/internal/index_key.h"

#include <bit>
#include <cmath>
#include <limits>

namespace store::detail {
namespace {

// Kind tags, in compare()'s rank order; 0x00 ends a list or map, 0x01 starts a map entry.
enum Tag : char {
    kEnd = 0x00,
    kEntry = 0x01,
    kNull = 0x05,
    kBool = 0x10,
    kNumber = 0x20,
    kTimestamp = 0x30,
    kText = 0x40,
    kBytes = 0x50,
    kList = 0x60,
    kMap = 0x70,
};

// Number classes below the number tag, in order.
enum NumberClass : char { kNaN = 0, kMinusInf, kNegative, kZero, kPositive, kPlusInf };

void putBigEndian(QByteArray& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A finite non-zero magnitude as (exponent of its leading bit, bits left-aligned in 64):
// exact for every int64 and every double, so that both kinds share one order.
void putMagnitude(QByteArray& out, int exponent, std::uint64_t mantissa, bool negative) {
    std::uint64_t e = static_cast<std::uint64_t>(exponent + 2000);  // doubles reach -1074
    // Complementing both parts reverses the order, as the larger magnitude must come first among
    // negatives: -1 has 2000, stored as 0xf82f, and -2 has 2001, stored as 0xf82e, which sorts
    // lower.
    if (negative) {
        e = ~e & 0xffff;
        mantissa = ~mantissa;
    }
    putBigEndian(out, e, 2);
    putBigEndian(out, mantissa, 8);
}

void putInt(QByteArray& out, std::int64_t v) {
    // Zero has no leading bit to align: lead would be 64, and shifting by that is undefined.
    if (v == 0) {
        out.append(kZero);
        return;
    }
    const bool negative = v < 0;
    // Negated as unsigned, because the smallest int64 has no positive counterpart; it becomes 2^63
    // here.
    const std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const int lead = std::countl_zero(u);
    out.append(negative ? kNegative : kPositive);
    // For 5 lead is 61, which gives exponent 2 and mantissa 0xa000000000000000. putDouble()
    // reaches the same pair for 5.0 from frac 0.625 and exp 3, so the two keys are equal.
    putMagnitude(out, 63 - lead, u << lead, negative);
}

void putDouble(QByteArray& out, double d) {
    if (std::isnan(d)) {
        // Every NaN gets this one key, whatever its sign or bits, below minus infinity.
        out.append(kNaN);
    } else if (std::isinf(d)) {
        out.append(d < 0 ? kMinusInf : kPlusInf);
    } else if (d == 0) {
        out.append(kZero);  // -0.0 too
    } else {
        int exp = 0;
        const double frac = std::frexp(std::fabs(d), &exp);  // [0.5, 1)
        // A double has at most 53 significant bits, so scaling by 2^53 gives a whole number
        // without rounding, and the shift by 11 brings its leading bit to bit 63.
        const auto bits = static_cast<std::uint64_t>(std::ldexp(frac, 53)) << 11;
        out.append(d < 0 ? kNegative : kPositive);
        putMagnitude(out, exp - 1, bits, d < 0);
    }
}

// Text unit by unit in code-point order (compareText's order), one byte for the first
// 127 units and three above, none of them zero, then the end byte.
void putText(QByteArray& out, const QString& s) {
    for (const QChar c : s) {
        char16_t u = c.unicode();
        // Surrogates stand for code points above 0xffff, so they move up to 0xf800-0xffff and the
        // units from 0xe000 move down to close the gap: 0xff5e becomes 0xf75e, below 0xd83d, which
        // becomes 0xf83d.
        if (u >= 0xD800) u = u >= 0xE000 ? u - 0x800 : u + 0x2000;
        if (u < 0x7f) {
            out.append(static_cast<char>(u + 1));
        } else {
            // The 0x80 puts this form above all one-byte units, and adding 1 to the five-bit
            // groups keeps zero free for the end byte: 0xe9 becomes 0x80 0x08 0x0a.
            out.append(static_cast<char>(0x80 + (u >> 10)));
            out.append(static_cast<char>(0x01 + ((u >> 5) & 0x1f)));
            out.append(static_cast<char>(0x01 + (u & 0x1f)));
        }
    }
    out.append(kEnd);
}

// Bytes with 0x00 escaped as 0x00 0xff, ended by 0x00 0x01: a prefix sorts first.
void putBytes(QByteArray& out, const QByteArray& b) {
    for (const char c : b) {
        out.append(c);
        // The byte 0x61 alone gives 61 00 01, and 61 00 gives 61 00 ff 00 01, so the third byte
        // decides for the shorter one.
        if (c == 0) out.append(static_cast<char>(0xff));
    }
    out.append(kEnd);
    out.append(static_cast<char>(0x01));
}

void put(QByteArray& out, const Value& v) {
    switch (v.type()) {
    case Type::Null: out.append(kNull); return;
    case Type::Bool:
        out.append(kBool);
        out.append(v.toBool() ? '\1' : '\0');
        return;
    case Type::Int:
        out.append(kNumber);
        putInt(out, v.toInt());
        return;
    case Type::Double:
        out.append(kNumber);
        putDouble(out, v.toDouble());
        return;
    case Type::Timestamp: {
        const Timestamp t = v.toTimestamp();
        out.append(kTimestamp);
        // Flipping the sign bit puts times before the epoch first: -1 starts with 0x7f and 0 with
        // 0x80.
        putBigEndian(out, static_cast<std::uint64_t>(t.seconds) ^ (std::uint64_t{1} << 63), 8);
        putBigEndian(out, static_cast<std::uint32_t>(t.nanos), 4);
        return;
    }
    case Type::String:
        out.append(kText);
        putText(out, v.toString());
        return;
    case Type::Bytes:
        out.append(kBytes);
        putBytes(out, v.toBytes());
        return;
    case Type::List:
        out.append(kList);
        for (const auto& e : v.toList()) put(out, e);
        // Lower than any element's tag, so [1] sorts before [1, null].
        out.append(kEnd);
        return;
    case Type::Map: {
        std::vector<const Map::Entry*> entries;
        for (const auto& e : v.toMap()) entries.push_back(&e);
        // Sorted by key, so that maps with the same entries in another order get the same bytes.
        std::sort(entries.begin(), entries.end(),
                  [](const Map::Entry* a, const Map::Entry* b) { return compareText(a->first, b->first) < 0; });
        out.append(kMap);
        for (const auto* e : entries) {
            out.append(kEntry);
            putText(out, e->first);
            put(out, e->second);
        }
        out.append(kEnd);
        return;
    }
    case Type::Sentinel: break;  // never stored
    }
    out.append(static_cast<char>(0x7f));
}

// Must give the same tag as put() for each type, or kindRange() would miss the keys.
char tagOf(Type t) {
    switch (t) {
    case Type::Null: return kNull;
    case Type::Bool: return kBool;
    case Type::Int:
    case Type::Double: return kNumber;
    case Type::Timestamp: return kTimestamp;
    case Type::String: return kText;
    case Type::Bytes: return kBytes;
    case Type::List: return kList;
    case Type::Map: return kMap;
    case Type::Sentinel: break;
    }
    return 0x7f;
}

qsizetype valueSize(const Value& v);

qsizetype mapSize(const Map& m) {
    constexpr qsizetype kEntryBytes = sizeof(Map::Entry);
    qsizetype n = 32 + m.size() * kEntryBytes;
    // The entry's size already includes its Value, and valueSize() counts that again, hence the
    // subtraction. A single entry "ab" holding an int comes to 60 bytes plus sizeof(Map::Entry).
    for (const auto& [key, value] : m) n += 24 + key.size() * 2 + valueSize(value) - qsizetype(sizeof(Value));
    return n;
}

qsizetype valueSize(const Value& v) {
    constexpr qsizetype kInline = sizeof(Value);
    constexpr qsizetype kHeap = 32;  // allocation header and the shared pointer's block
    switch (v.type()) {
    case Type::String: return kInline + kHeap + v.toString().size() * 2;
    case Type::Bytes: return kInline + kHeap + v.toBytes().size();
    case Type::List: {
        qsizetype n = kInline + 2 * kHeap;
        for (const auto& e : v.toList()) n += valueSize(e);
        return n;
    }
    case Type::Map: return kInline + 2 * kHeap + mapSize(v.toMap());
    default: return kInline;
    }
}

}  // namespace

QByteArray indexKey(const Value& v) {
    QByteArray out;
    out.reserve(16);
    put(out, v);
    return out;
}

KeyRange kindRange(const Value& v) {
    const char tag = tagOf(v.type());
    // The lower bound must be inclusive, since the key of null is the bare tag. The gaps between
    // tags leave tag + 1 unused by any other kind; ints and doubles share one range.
    return KeyRange{QByteArray(1, tag), QByteArray(1, static_cast<char>(tag + 1))};
}

qsizetype decodedSize(const Map& m) { return 64 + mapSize(m); }

}  // namespace store::detail
