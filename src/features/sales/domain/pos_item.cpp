#include "features/sales/domain/pos_item.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "features/sales/domain/field_reader.h"

namespace tolv {

namespace {

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

// Reads the price list JSON straight from the text in one pass into rows: no UTF-8
// copy, no JSON tree, no key searches. It reads what Qt's JSON reader reads (which the
// lists were first read with), leniencies included: an unknown escape is the character
// itself, a number is whatever text of digits, signs, point and exponent converts.
// Unreadable text fails the whole list, as does a row key of the wrong kind; elements
// that are not objects are skipped.
class PriceListReader {
public:
    explicit PriceListReader(QStringView text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool read(std::vector<SalesPriceEntry>& rows) {
        space();
        if (!take(u'[')) return false;
        space();
        if (!take(u']')) {
            for (;;) {
                space();
                if (peek() == u'{') {
                    SalesPriceEntry e;
                    if (!row(e)) return false;
                    rows.push_back(std::move(e));
                } else if (!skipValue(0)) {
                    return false;
                }
                space();
                if (take(u']')) break;
                if (!take(u',')) return false;
            }
        }
        space();
        return p_ == end_;
    }

private:
    static constexpr int kMaxDepth = 256;
    enum class Kind { Null, Text, Number, Other };

    char16_t peek() const { return p_ < end_ ? p_->unicode() : 0; }
    bool take(char16_t c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    void space() {
        while (p_ < end_ && (*p_ == u' ' || *p_ == u'\t' || *p_ == u'\n' || *p_ == u'\r')) ++p_;
    }
    bool word(const char* w) {
        for (; *w; ++w)
            if (!take(static_cast<char16_t>(*w))) return false;
        return true;
    }

    // A JSON string; out, when given, gets its text; view, when given and the string
    // has no escapes, gets it without a copy.
    bool string(QString* out, QStringView* view = nullptr) {
        if (!take(u'"')) return false;
        const QChar* start = p_;
        while (p_ < end_ && *p_ != u'"' && *p_ != u'\\') ++p_;
        if (view && p_ < end_ && *p_ == u'"') {
            *view = QStringView(start, p_ - start);
            ++p_;
            return true;
        }
        if (out) *out = QString(start, p_ - start);
        for (;;) {
            if (p_ >= end_) return false;
            const char16_t c = (p_++)->unicode();
            if (c == u'"') return true;
            if (c != u'\\') {
                if (out) out->append(QChar(c));
                continue;
            }
            if (p_ >= end_) return false;
            const char16_t e = (p_++)->unicode();
            char16_t decoded = 0;
            switch (e) {
            case u'"': decoded = u'"'; break;
            case u'\\': decoded = u'\\'; break;
            case u'/': decoded = u'/'; break;
            case u'b': decoded = u'\b'; break;
            case u'f': decoded = u'\f'; break;
            case u'n': decoded = u'\n'; break;
            case u'r': decoded = u'\r'; break;
            case u't': decoded = u'\t'; break;
            case u'u': {
                if (end_ - p_ < 4) return false;
                for (int i = 0; i < 4; ++i) {
                    const char16_t h = (p_++)->unicode();
                    const int d = h >= u'0' && h <= u'9' ? h - u'0'
                                  : h >= u'a' && h <= u'f' ? h - u'a' + 10
                                  : h >= u'A' && h <= u'F' ? h - u'A' + 10
                                                           : -1;
                    if (d < 0) return false;
                    decoded = static_cast<char16_t>(decoded * 16 + d);
                }
                break;
            }
            default: decoded = e;
            }
            if (out) out->append(QChar(decoded));
        }
    }

    bool number(double* out) {
        char buffer[64];
        int n = 0;
        auto put = [&] {
            if (n < 63) buffer[n] = static_cast<char>(p_->unicode());
            ++n;
            ++p_;
        };
        auto digits = [&] {
            while (p_ < end_ && p_->unicode() >= u'0' && p_->unicode() <= u'9') put();
        };
        if (peek() == u'-') put();
        if (peek() == u'0')
            put();
        else
            digits();
        if (peek() == u'.') {
            put();
            digits();
        }
        if (peek() == u'e' || peek() == u'E') {
            put();
            if (peek() == u'+' || peek() == u'-') put();
            digits();
        }
        if (n == 0 || n >= 63) return false;  // longer than any number a price list holds
        double d = 0;
        if (exactDecimal(buffer, n, d)) {
            if (out) *out = d;
            return true;
        }
        const auto [end, ec] = std::from_chars(buffer, buffer + n, d);
        if (ec != std::errc() || end != buffer + n) return false;
        if (out) *out = d;
        return true;
    }

    // A plain decimal ("12", "-3.25") of at most 15 digits and 22 decimals: its digits
    // and the power of ten are exact doubles, so one division rounds as the full
    // conversion does. Anything else (exponents, long numbers) is left to it.
    static bool exactDecimal(const char* s, int n, double& out) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        int i = 0;
        const bool negative = s[0] == '-';
        if (negative) ++i;
        std::uint64_t digits = 0;
        int count = 0, decimals = 0;
        bool point = false, before = false;
        for (; i < n; ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
                if (++count > 15) return false;
                if (point) ++decimals;
                else before = true;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                return false;
            }
        }
        if (!before || (point && decimals == 0) || decimals > 22) return false;
        const double v = static_cast<double>(digits) / kPowers[decimals];
        out = negative ? -v : v;
        return true;
    }

    bool skipValue(int depth) {
        if (depth > kMaxDepth) return false;
        space();
        switch (peek()) {
        case u'"': return string(nullptr);
        case u't': return word("true");
        case u'f': return word("false");
        case u'n': return word("null");
        case u'[': {
            ++p_;
            space();
            if (take(u']')) return true;
            for (;;) {
                if (!skipValue(depth + 1)) return false;
                space();
                if (take(u']')) return true;
                if (!take(u',')) return false;
            }
        }
        case u'{': {
            ++p_;
            space();
            if (take(u'}')) return true;
            for (;;) {
                space();
                if (!string(nullptr)) return false;
                space();
                if (!take(u':') || !skipValue(depth + 1)) return false;
                space();
                if (take(u'}')) return true;
                if (!take(u',')) return false;
            }
        }
        default: return number(nullptr);
        }
    }

    // One value of a row key: its kind, and its text or number when it has one.
    bool keyValue(Kind& kind, QString* text, double* num) {
        space();
        const char16_t c = peek();
        if (c == u'"') {
            kind = Kind::Text;
            return string(text);
        }
        if (c == u'n') {
            kind = Kind::Null;
            return word("null");
        }
        if (c == u't' || c == u'f' || c == u'[' || c == u'{') {
            kind = Kind::Other;
            return skipValue(1);
        }
        kind = Kind::Number;
        return number(num);
    }

    // A row's price level: text or null. A catalogue has a few levels across thousands
    // of rows, so a level read before is shared rather than allocated again.
    bool level(QString& out) {
        space();
        if (peek() == u'n') {
            out = QString();
            return word("null");
        }
        if (peek() != u'"') {
            Kind kind;
            return keyValue(kind, nullptr, nullptr) && kind == Kind::Null;  // anything else is refused
        }
        QString escaped;
        QStringView view;
        if (!string(&escaped, &view)) return false;
        if (view.isNull()) {
            out = escaped;
            return true;
        }
        thread_local std::array<QString, 8> seen;
        thread_local std::size_t next = 0;
        for (const QString& s : seen)
            if (!s.isNull() && QStringView(s) == view) {
                out = s;
                return true;
            }
        out = view.toString();
        seen[next] = out;
        next = (next + 1) % seen.size();
        return true;
    }

    bool row(SalesPriceEntry& e) {
        ++p_;  // {
        space();
        if (take(u'}')) return true;
        for (;;) {
            space();
            QString escaped;
            QStringView key;
            if (!string(&escaped, &key)) return false;
            if (key.isNull()) key = escaped;
            space();
            if (!take(u':')) return false;
            Kind kind;
            QString text;
            double num = 0;
            if (key == u"priceLevel") {
                if (!level(e.priceLevel)) return false;
            } else if (key == u"value" || key == u"quantity") {
                if (!keyValue(kind, nullptr, &num)) return false;
                if (kind != Kind::Number && kind != Kind::Null) return false;
                (key == u"value" ? e.value : e.quantity) = num;
            } else if (!skipValue(1)) {
                return false;
            }
            space();
            if (take(u'}')) return true;
            if (!take(u',')) return false;
        }
    }

    const QChar* p_;
    const QChar* end_;
};

}  // namespace

std::vector<SalesPriceEntry> parseSalesPrices(const store::Value* value) {
    if (!value || !value->isString()) return {};
    const QString text = value->toString();
    if (isBlank(text)) return {};
    std::vector<SalesPriceEntry> rows;
    rows.reserve(4);  // most lists have a row or two per level
    if (!PriceListReader(text).read(rows)) return {};
    return rows;
}

PosItem PosItem::fromDoc(const store::Map& data) {
    const FieldReader r(data, QStringLiteral("PosItem"));
    PosItem item;
    item.code = r.text(QStringLiteral("Code"));
    item.description = r.nonBlankText(QStringLiteral("Description"), item.code);
    item.basePrice = r.number(QStringLiteral("BasePrice"));
    item.groupCode = r.text(QStringLiteral("GroupCode"), QStringLiteral("PA GRUPIM"));
    item.categoryCode = r.text(QStringLiteral("CategoryCode"), QStringLiteral("PA KATEGORI"));
    const store::Value* active = r.present(QStringLiteral("Active"));
    item.active = active && ((active->isBool() && active->toBool()) ||
                             (active->isNumber() && active->toDouble() == 1));
    item.salesPrices = parseSalesPrices(r.present(QStringLiteral("SalesPrices")));
    item.vat = r.number(QStringLiteral("VAT"));
    item.exemptFromVAT = r.text(QStringLiteral("ExemptFromVAT"));
    return item;
}

std::optional<double> PosItem::priceForLevel(const std::optional<QString>& level, double qty) const {
    if (!level || isBlank(*level)) return std::nullopt;
    const SalesPriceEntry* kept = nullptr;
    for (const SalesPriceEntry& row : salesPrices) {
        if (row.priceLevel != *level || row.quantity > qty) continue;
        if (!kept || row.quantity > kept->quantity) kept = &row;
    }
    // No walking back to a smaller quantity: a zero price at the best row means no price.
    if (!kept || !(kept->value > 0)) return std::nullopt;
    return kept->value;
}

double PosItem::resolvePrice(const CustomerPriceLevel& customer, double qty, const DefaultPriceLevel& fallback) const {
    if (const auto p = priceForLevel(customer.level, qty)) return *p;
    if (const auto p = priceForLevel(QStringLiteral("1"), qty)) return *p;
    if (basePrice > 0) return basePrice;
    if (const auto p = priceForLevel(fallback.level, qty)) return *p;
    return 0;
}

}  // namespace tolv
