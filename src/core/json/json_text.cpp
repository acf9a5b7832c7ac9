/*
 * Converts store values to and from JSON in two ways: as text, with its own encoder and parser,
 * and as Qt's JSON types. The text path keeps ints and doubles apart by the way a number is
 * written. Encoding walks lists and maps recursively and throws JsonKindError for a value that has
 * no JSON form. Decoding text never reports bad syntax by an exception: it gives none, with a
 * message and offset. The Qt conversions recurse in the same way and refuse the same kinds on the
 * way out.
 */
#include "core/json/json_text.h"

#include <QJsonArray>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <string>

namespace tolv {

namespace {

// Writes s between quotes. Only the quote, the backslash and control characters are escaped; other
// characters, non-ASCII ones included, go out unchanged.
void appendQuoted(QString& out, const QString& s) {
    out += QLatin1Char('"');
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"': out += QLatin1String("\\\""); break;
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\b': out += QLatin1String("\\b"); break;
            case u'\f': out += QLatin1String("\\f"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            default:
                if (u < 0x20)
                    out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    out += QLatin1Char('"');
}

void appendDouble(QString& out, double d) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(d)) throw JsonKindError("a non-finite number has no JSON form");
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // and it ignores the locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, r.ptr);
    // Marks the number as a double: 2.0 prints as "2" and would be read back as an int, so it is
    // written "2.0". A form such as "1e+30" already has its mark.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out += QString::fromLatin1(text.c_str());
}

// Appends the compact form of v, without spaces. A throw deep inside a list or map leaves out half
// written, so a caller must discard it then.
void encodeInto(QString& out, const store::Value& v) {
    switch (v.type()) {
        case store::Type::Null: out += QLatin1String("null"); return;
        case store::Type::Bool: out += v.toBool() ? QLatin1String("true") : QLatin1String("false"); return;
        case store::Type::Int: out += QString::number(v.toInt()); return;
        case store::Type::Double: appendDouble(out, v.toDouble()); return;
        case store::Type::String: appendQuoted(out, v.toString()); return;
        case store::Type::List: {
            out += QLatin1Char('[');
            bool first = true;
            for (const auto& e : v.toList()) {
                if (!first) out += QLatin1Char(',');
                first = false;
                encodeInto(out, e);
            }
            out += QLatin1Char(']');
            return;
        }
        case store::Type::Map: {
            out += QLatin1Char('{');
            bool first = true;
            for (const auto& [k, e] : v.toMap()) {
                if (!first) out += QLatin1Char(',');
                first = false;
                appendQuoted(out, k);
                out += QLatin1Char(':');
                encodeInto(out, e);
            }
            out += QLatin1Char('}');
            return;
        }
        case store::Type::Bytes:
        case store::Type::Timestamp:
        case store::Type::Sentinel: break;
    }
    // Reached only by the kinds that break out of the switch; the others have returned.
    throw JsonKindError("a timestamp, bytes or a write sentinel has no JSON form");
}

// Recursive descent over the UTF-16 text; nesting is bounded so that hostile input
// cannot exhaust the stack.
class Parser {
public:
    // Keeps a reference, so text must outlive the parser.
    explicit Parser(const QString& text) : s_(text) {}

    // Reads exactly one value with optional space around it. error may be null and is written only
    // on failure: "[1 2]" gives "expected ',' or ']' at offset 3".
    std::optional<store::Value> parse(QString* error) {
        try {
            skipSpace();
            store::Value v = value(0);
            skipSpace();
            // Catches leftovers that a finished value leaves behind, such as the second digit of
            // "01" or the x of "truex".
            if (pos_ != s_.size()) fail("unexpected text after the value");
            return v;
        } catch (const Failure& f) {
            if (error) *error = QStringLiteral("%1 at offset %2").arg(f.what).arg(f.at);
            return std::nullopt;
        }
    }

private:
    struct Failure {
        QString what;
        qsizetype at;
    };
    static constexpr int kMaxDepth = 256;

    [[noreturn]] void fail(const char* what) const { throw Failure{QString::fromLatin1(what), pos_}; }
    bool atEnd() const { return pos_ >= s_.size(); }
    // Gives 0 at the end, which matches no expected character, so callers can test peek() without
    // a bounds check first.
    char16_t peek() const { return atEnd() ? 0 : s_[pos_].unicode(); }
    void skipSpace() {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
            ++pos_;
        }
    }
    // Moves on character by character, so a failure's offset is that of the first mismatch.
    void expectWord(const char* word) {
        for (const char* p = word; *p; ++p) {
            if (peek() != static_cast<char16_t>(*p)) fail("invalid literal");
            ++pos_;
        }
    }

    // Picks the reader by the first character; the caller has already skipped the space before it.
    // Each reader leaves pos_ just after its value.
    store::Value value(int depth) {
        // The outermost value has depth 0 and each list or map adds one, so a value inside 256
        // containers is still read and one inside 257 is not.
        if (depth > kMaxDepth) fail("nesting too deep");
        switch (peek()) {
            case u'{': return object(depth);
            case u'[': return array(depth);
            case u'"': return string();
            case u't': expectWord("true"); return true;
            case u'f': expectWord("false"); return false;
            case u'n': expectWord("null"); return nullptr;
            default:
                if (peek() == u'-' || (peek() >= u'0' && peek() <= u'9')) return number();
                fail(atEnd() ? "unexpected end of text" : "unexpected character");
        }
    }

    // Called with pos_ on the opening brace. The empty map is handled before the loop, because
    // inside it a name is required: that also rejects the trailing comma in {"a":1,}.
    store::Value object(int depth) {
        ++pos_;  // {
        store::Map m;
        skipSpace();
        if (peek() == u'}') {
            ++pos_;
            return m;
        }
        for (;;) {
            skipSpace();
            if (peek() != u'"') fail("expected a member name");
            const QString key = string();
            skipSpace();
            if (peek() != u':') fail("expected ':'");
            ++pos_;
            skipSpace();
            m.insert(key, value(depth + 1));
            skipSpace();
            if (peek() == u',') {
                ++pos_;
                continue;
            }
            if (peek() == u'}') {
                ++pos_;
                return m;
            }
            fail("expected ',' or '}'");
        }
    }

    // The empty list needs its own test: in the loop a value must follow, so "[1,]" fails at the
    // closing bracket.
    store::Value array(int depth) {
        ++pos_;  // [
        store::List l;
        skipSpace();
        if (peek() == u']') {
            ++pos_;
            return l;
        }
        for (;;) {
            skipSpace();
            l.push_back(value(depth + 1));
            skipSpace();
            if (peek() == u',') {
                ++pos_;
                continue;
            }
            if (peek() == u']') {
                ++pos_;
                return l;
            }
            fail("expected ',' or ']'");
        }
    }

    // Reads exactly four hex digits, most significant first: "00e9" runs through 0, 0, 14 and 14 *
    // 16 + 9 = 233.
    int hex4() {
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = peek();
            int d;
            if (c >= u'0' && c <= u'9') d = c - u'0';
            else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
            else fail("invalid \\u escape");
            v = v * 16 + d;
            ++pos_;
        }
        return v;
    }

    // Called with pos_ on the opening quote; also reads member names. Returns the text with its
    // escapes resolved and pos_ after the closing quote.
    QString string() {
        ++pos_;  // "
        QString out;
        for (;;) {
            // Must come before peek(), whose 0 at the end would otherwise be taken for a control
            // character.
            if (atEnd()) fail("unterminated text");
            const char16_t c = peek();
            ++pos_;
            if (c == u'"') return out;
            if (c < 0x20) fail("control character in text");
            if (c != u'\\') {
                out += QChar(c);
                continue;
            }
            const char16_t e = peek();
            ++pos_;
            switch (e) {
                case u'"': out += QLatin1Char('"'); break;
                case u'\\': out += QLatin1Char('\\'); break;
                case u'/': out += QLatin1Char('/'); break;
                case u'b': out += QLatin1Char('\b'); break;
                case u'f': out += QLatin1Char('\f'); break;
                case u'n': out += QLatin1Char('\n'); break;
                case u'r': out += QLatin1Char('\r'); break;
                case u't': out += QLatin1Char('\t'); break;
                // Adds one UTF-16 unit. A character beyond 16 bits is written as two such escapes,
                // whose units join up in out.
                case u'u': out += QChar(static_cast<char16_t>(hex4())); break;
                // Steps back so that the reported offset is that of the bad escape character.
                default: --pos_; fail("invalid escape");
            }
        }
    }

    // First checks the number's grammar by scanning, then converts the scanned piece. from_chars
    // alone would not do, as it also accepts forms JSON forbids, such as "01".
    store::Value number() {
        const qsizetype start = pos_;
        bool integral = true;
        if (peek() == u'-') ++pos_;
        // A leading zero stands alone; digits after it are left for the caller to reject.
        if (peek() == u'0') {
            ++pos_;
        } else if (peek() >= u'1' && peek() <= u'9') {
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        } else {
            fail("invalid number");
        }
        if (peek() == u'.') {
            integral = false;
            ++pos_;
            if (!(peek() >= u'0' && peek() <= u'9')) fail("invalid number");
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        }
        if (peek() == u'e' || peek() == u'E') {
            integral = false;
            ++pos_;
            if (peek() == u'+' || peek() == u'-') ++pos_;
            if (!(peek() >= u'0' && peek() <= u'9')) fail("invalid number");
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        }
        const std::string text = s_.mid(start, pos_ - start).toStdString();
        const char* b = text.data();
        const char* e = text.data() + text.size();
        // An integer beyond 64 bits falls through and is read as a double: 9223372036854775807
        // stays an int, 9223372036854775808 does not.
        if (integral) {
            std::int64_t i = 0;
            const auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e) return static_cast<long long>(i);
        }
        double d = 0;
        const auto r = std::from_chars(b, e, d);
        if (r.ptr != e) fail("invalid number");
        if (r.ec == std::errc::result_out_of_range) {
            // Too small reads as zero; too large has no double.
            const auto exp = text.find_first_of("eE");
            // The exponent's sign tells the two cases apart: "1e-400" becomes zero, with a minus
            // sign kept, while "1e400" fails.
            if (exp == std::string::npos || text[exp + 1] != '-') fail("number out of range");
            return text[0] == '-' ? -0.0 : 0.0;
        }
        if (r.ec != std::errc() || !std::isfinite(d)) fail("invalid number");
        return d;
    }

    const QString& s_;
    qsizetype pos_ = 0;
};

}  // namespace

// The buffer is local, so a JsonKindError never hands partial text to the caller.
QString encodeJsonText(const store::Value& value) {
    QString out;
    encodeInto(out, value);
    return out;
}

std::optional<store::Value> decodeJsonText(const QString& text, QString* error) {
    return Parser(text).parse(error);
}

// Builds the Qt form recursively, with toQJsonObject for maps; one unsupported value at any depth
// makes the whole conversion throw.
QJsonValue toQJsonValue(const store::Value& v) {
    switch (v.type()) {
        case store::Type::Null: return QJsonValue(QJsonValue::Null);
        case store::Type::Bool: return QJsonValue(v.toBool());
        case store::Type::Int: return QJsonValue(static_cast<qint64>(v.toInt()));
        case store::Type::Double:
            if (!std::isfinite(v.toDouble())) throw JsonKindError("a non-finite number has no JSON form");
            return QJsonValue(v.toDouble());
        case store::Type::String: return QJsonValue(v.toString());
        case store::Type::List: {
            QJsonArray a;
            for (const auto& e : v.toList()) a.append(toQJsonValue(e));
            return a;
        }
        case store::Type::Map: return toQJsonObject(v.toMap());
        case store::Type::Bytes:
        case store::Type::Timestamp:
        case store::Type::Sentinel: break;
    }
    throw JsonKindError("a timestamp, bytes or a write sentinel has no JSON form");
}

QJsonObject toQJsonObject(const store::Map& map) {
    QJsonObject o;
    for (const auto& [k, e] : map) o.insert(k, toQJsonValue(e));
    return o;
}

// The reverse of toQJsonValue for values from Qt; null and undefined both become the null value.
store::Value fromQJsonValue(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool: return v.toBool();
        case QJsonValue::Double:
            // Qt has one number type, so the variant's type shows whether it holds an integer;
            // that keeps whole numbers as ints instead of doubles.
            if (v.toVariant().typeId() == QMetaType::LongLong) return static_cast<long long>(v.toInteger());
            return v.toDouble();
        case QJsonValue::String: return v.toString();
        case QJsonValue::Array: {
            store::List l;
            for (const auto& e : v.toArray()) l.push_back(fromQJsonValue(e));
            return l;
        }
        case QJsonValue::Object: return fromQJsonObject(v.toObject());
        case QJsonValue::Null:
        case QJsonValue::Undefined: break;
    }
    return nullptr;
}

// Converts each member through fromQJsonValue, which calls back here for nested objects; an empty
// object gives an empty map.
store::Map fromQJsonObject(const QJsonObject& object) {
    store::Map m;
    for (auto it = object.begin(); it != object.end(); ++it) m.insert(it.key(), fromQJsonValue(it.value()));
    return m;
}

}  // namespace tolv
