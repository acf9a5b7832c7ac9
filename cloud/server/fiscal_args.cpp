/*
 * Reads and checks the arguments of fiscal calls and works out what a sale's lines, discounts and
 * total come to. One set of readers takes the JSON a caller sends, another takes maps as the store
 * holds them, and both refuse values outside the same bounds. For a split, requireGroups turns the
 * arguments into groups, matchGroupsToSale holds them against the stored sale and rebuilds their
 * lines from it, and applyGroup writes one group into a sale map. Malformed input ends in
 * InvalidArgument, a split whose items or quantities disagree with the stored sale in
 * FailedPrecondition. Amounts stay unrounded doubles until checkedTotal brings them to cents.
 */
#include "cloud/server/fiscal_args.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "cloud/server/call_status.h"

namespace cloud::fiscal {
namespace {

constexpr int kMaxGroups = 20;
constexpr int kMaxLines = 500;

// Never returns, and the readers rely on that: they dereference an optional right after "if (!v)
// invalid(...)" with no return of their own.
[[noreturn]] void invalid(const QString& message) { throw CallError(Status::InvalidArgument, message); }

// An explicit null counts as absent, so {"note": null} reads like {}. Callers need only one test
// for both.
std::optional<QJsonValue> member(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return v;
}

QString textMember(const QJsonObject& object, const QString& key, const QString& where, bool required) {
    const auto v = member(object, key);
    if (!v) {
        if (required) invalid(QStringLiteral("Missing \"%1\" in %2.").arg(key, where));
        return {};
    }
    if (!v->isString()) invalid(QStringLiteral("\"%1\" in %2 must be a text.").arg(key, where));
    // Counts UTF-16 units, as QString does: exactly 1000 pass, and a character outside the basic
    // plane takes two.
    if (v->toString().size() > 1000) invalid(QStringLiteral("\"%1\" in %2 is too long.").arg(key, where));
    return v->toString();
}

// Whole bounds print without decimals, others with three: 100 gives "100", 0.5 gives "0.500".
QString boundText(double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 3); }

// An optional number that is absent returns 0 before the bounds are looked at, so a minimum above
// 0 only binds when the member is sent. Both bounds are inclusive.
double numberMember(const QJsonObject& object, const QString& key, const QString& where, bool required,
                    double minimum, double maximum = kMaxTotal) {
    const auto v = member(object, key);
    if (!v) {
        if (required) invalid(QStringLiteral("Missing \"%1\" in %2.").arg(key, where));
        return 0;
    }
    if (!v->isDouble() || !std::isfinite(v->toDouble()))
        invalid(QStringLiteral("\"%1\" in %2 must be a number.").arg(key, where));
    if (v->toDouble() < minimum || v->toDouble() > maximum)
        invalid(QStringLiteral("\"%1\" in %2 must be from %3 to %4.").arg(key, where, boundText(minimum), boundText(maximum)));
    return v->toDouble();
}

// One line map, normalised to the documents' key order.
store::Map lineFromJson(const QJsonValue& json, const QString& where) {
    if (!json.isObject()) invalid(QStringLiteral("Each line of %1 must be a map.").arg(where));
    const QJsonObject o = json.toObject();
    const QString lineWhere = QStringLiteral("a line of %1").arg(where);
    // Only the keys inserted below reach the result; anything else the caller put in the line is
    // dropped.
    store::Map line;
    line.insert(QStringLiteral("itemCode"), textMember(o, QStringLiteral("itemCode"), lineWhere, true));
    line.insert(QStringLiteral("description"), textMember(o, QStringLiteral("description"), lineWhere, false));
    // valueFromJson decides the stored type: a price of 2 becomes an integer, 2.5 stays a double.
    line.insert(QStringLiteral("unitPrice"), valueFromJson(numberMember(o, QStringLiteral("unitPrice"), lineWhere, true, 0, kMaxUnitPrice)));
    line.insert(QStringLiteral("qty"), valueFromJson(numberMember(o, QStringLiteral("qty"), lineWhere, true, kMinQuantity, kMaxQuantity)));
    // Read as a double and tested for wholeness first, since the cast below would silently turn
    // 1.5 into 1.
    const double round = numberMember(o, QStringLiteral("roundNumber"), lineWhere, false, 0, 1000000);
    if (round != std::floor(round)) invalid(QStringLiteral("\"roundNumber\" in %1 must be a whole number.").arg(lineWhere));
    line.insert(QStringLiteral("roundNumber"), static_cast<qint64>(round));
    line.insert(QStringLiteral("note"), textMember(o, QStringLiteral("note"), lineWhere, false));
    const QString discountType = textMember(o, QStringLiteral("discountType"), lineWhere, false);
    if (!discountType.isEmpty() && discountType != QLatin1String("percent") && discountType != QLatin1String("value"))
        invalid(QStringLiteral("\"discountType\" in %1 must be \"percent\", \"value\" or empty.").arg(lineWhere));
    line.insert(QStringLiteral("discountType"), discountType);
    // The upper bound depends on the type, which is why discountType is read first: a percent
    // stops at 100, a value or an empty type at kMaxTotal.
    line.insert(QStringLiteral("discountValue"),
                valueFromJson(numberMember(o, QStringLiteral("discountValue"), lineWhere, false, 0,
                                           discountType == QLatin1String("percent") ? 100 : kMaxTotal)));
    line.insert(QStringLiteral("vatCode"), textMember(o, QStringLiteral("vatCode"), lineWhere, false));
    // Inserted only when sent, so a line without a VAT rate stays distinct from one with a rate of
    // 0.
    if (member(o, QStringLiteral("vatPercent")))
        line.insert(QStringLiteral("vatPercent"),
                    valueFromJson(numberMember(o, QStringLiteral("vatPercent"), lineWhere, false, 0, 100)));
    return line;
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Gives the discount as money, unrounded. 10 percent on 250 is 25; a value of 30 on a base of 20
// is cut to 20, so a value discount cannot push a line below zero. An empty type gives 0 whatever
// the value. The inner max keeps the upper limit from falling below the lower one when the base is
// negative.
double discountOf(const QString& type, double value, double base) {
    if (type == QLatin1String("percent")) return base * clamp(value, 0, 100) / 100.0;
    if (type == QLatin1String("value")) return clamp(value, 0, std::max(base, 0.0));
    return 0;
}

// A number a stored sale holds: absent (or null) gives fallback when not required;
// anything else must be a finite number within the bounds.
double storedNumber(const store::Map& m, const QString& key, const QString& where, double lo, double hi,
                    std::optional<double> fallback) {
    const store::Value* v = m.find(key);
    if (!v || v->isNull()) {
        if (!fallback) invalid(QStringLiteral("Missing \"%1\" in %2.").arg(key, where));
        return *fallback;
    }
    // Anything that is not a number becomes NaN, so the one test below refuses wrong types, NaN
    // and infinities with the same message.
    const double d = v->isNumber() ? v->toDouble() : std::nan("");
    if (!std::isfinite(d)) invalid(QStringLiteral("\"%1\" in %2 must be a number.").arg(key, where));
    if (d < lo || d > hi)
        invalid(QStringLiteral("\"%1\" in %2 must be from %3 to %4.").arg(key, where, boundText(lo), boundText(hi)));
    return d;
}

QString storedDiscountType(const store::Map& m, const QString& where) {
    const store::Value* v = m.find(QStringLiteral("discountType"));
    if (!v || v->isNull()) return {};
    // The "?" stands for a discountType that is not a text. It fails the test below, where an
    // empty string would pass as "no discount".
    const QString type = v->isString() ? v->toString() : QStringLiteral("?");
    if (!type.isEmpty() && type != QLatin1String("percent") && type != QLatin1String("value"))
        invalid(QStringLiteral("\"discountType\" in %1 must be \"percent\", \"value\" or empty.").arg(where));
    return type;
}

// The discount of a map (a line or the sale) on its base, checked.
double storedDiscount(const store::Map& m, double base, const QString& where) {
    const QString type = storedDiscountType(m, where);
    // The value is checked even when the type is empty and the discount will be 0, so a malformed
    // number does not slip through unnoticed.
    const double value = storedNumber(m, QStringLiteral("discountValue"), where, 0,
                                      type == QLatin1String("percent") ? 100 : kMaxTotal, 0.0);
    return discountOf(type, value, base);
}

// The money of one line, not rounded to cents. The discount is an amount, never the percentage: 3
// at 2.50 with 10 percent off has gross 7.50, discount 0.75 and net 6.75.
struct LineAmounts {
    double qty = 0;
    double unitPrice = 0;
    double gross = 0;
    double discount = 0;
    double net() const { return gross - discount; }
};

// The single place where a stored line is checked and priced; lineNet, linesSubtotal and
// matchGroupsToSale all go through it, so they agree on what a line is worth. Quantity and unit
// price must be present, the other members may be missing.
LineAmounts checkedLine(const store::Map& line, const QString& where) {
    LineAmounts a;
    a.qty = storedNumber(line, QStringLiteral("qty"), where, kMinQuantity, kMaxQuantity, std::nullopt);
    a.unitPrice = storedNumber(line, QStringLiteral("unitPrice"), where, 0, kMaxUnitPrice, std::nullopt);
    const double round = storedNumber(line, QStringLiteral("roundNumber"), where, 0, 1000000, 0.0);
    if (round != std::floor(round)) invalid(QStringLiteral("\"roundNumber\" in %1 must be a whole number.").arg(where));
    // Called for its check alone; the VAT rate plays no part in the amounts.
    storedNumber(line, QStringLiteral("vatPercent"), where, 0, 100, 0.0);
    const store::Value* code = line.find(QStringLiteral("itemCode"));
    if (code && !code->isNull() && !code->isString())
        invalid(QStringLiteral("\"itemCode\" in %1 must be a text.").arg(where));
    a.gross = a.unitPrice * a.qty;
    a.discount = storedDiscount(line, a.gross, where);
    return a;
}

QString storedLineWhere(int index) { return QStringLiteral("line %1 of the sale").arg(index + 1); }

// What tells a sale's line apart when a split is matched against it.
QString matchKey(const store::Map& line, double unitPrice) {
    // The price goes in as cents, so tiny floating-point differences do not make two keys out of
    // one price. Item "A1" in round 1 at 2.50 without a note gives "A1|1|250|". Quantity and
    // discount are left out because a split may divide them.
    return line.value(QStringLiteral("itemCode")).toString() + QLatin1Char('|') +
           QString::number(line.value(QStringLiteral("roundNumber")).toInt()) + QLatin1Char('|') +
           QString::number(centsOf(unitPrice)) + QLatin1Char('|') + line.value(QStringLiteral("note")).toString();
}

// Sums over the lines that share a match key. matchGroupsToSale keeps one table of these for the
// sale and one for the groups; firstLine is filled only in the sale's.
struct KeyAmounts {
    double qty = 0;
    double discount = 0;
    store::Map firstLine;  // the stored line the groups' pieces are rebuilt from
};

// Uses a status other than invalid() does, so a caller can tell a split that no longer fits the
// sale from a malformed request.
[[noreturn]] void stale(const QString& why) {
    throw CallError(Status::FailedPrecondition,
                    QStringLiteral("The split does not match the sale as stored (%1); split it again.").arg(why));
}

}  // namespace

QString requireId(const CallArgs& args, const QString& key) {
    const QString id = args.requireString(key);
    // The slash and dot rules keep the id to one path segment, as in checkId of documents.cpp; the
    // length limit is added here.
    if (id.size() > 128 || id.contains(QLatin1Char('/')) || id == QLatin1String(".") || id == QLatin1String(".."))
        invalid(QStringLiteral("Argument \"%1\" is not a valid id.").arg(key));
    return id;
}

QString requireOpId(const CallArgs& args) {
    // Static, so the pattern is built on the first call and then reused.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = args.requireString(QStringLiteral("opId"));
    if (!shape.match(id).hasMatch()) invalid(QStringLiteral("Argument \"opId\" is not a valid operation id."));
    return id;
}

// Zero is accepted, a negative amount is not. Goes through numberMember, so null counts as missing
// here too.
double requireAmount(const CallArgs& args, const QString& key) {
    return numberMember(args.object(), key, QStringLiteral("the arguments"), true, 0, kMaxTotal);
}

// Halves round away from zero: 0.125 becomes 13 and -0.125 becomes -13. The amount must be finite
// and within the range of qint64, because llround has no dependable result otherwise; callers
// check that first.
qint64 centsOf(double amount) { return static_cast<qint64>(std::llround(amount * 100.0)); }

double checkedTotal(double amount, const QString& field) {
    // Has to come before centsOf, which cannot take NaN or huge values. The limit applies to the
    // absolute amount, so negative totals pass down to -kMaxTotal. An amount of 10.004 is returned
    // as 10.
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxTotal)
        invalid(QStringLiteral("\"%1\" would be %2, beyond the %3 a sale may reach.")
                    .arg(field, QString::number(amount, 'g', 6), boundText(kMaxTotal)));
    const double rounded = static_cast<double>(centsOf(amount)) / 100.0;
    return rounded == 0 ? 0.0 : rounded;
}

QString requireOneOf(const CallArgs& args, const QString& key, const QStringList& allowed) {
    const QString value = args.requireString(key, true);
    // An exact, case-sensitive comparison: where "cash" is allowed, "Cash" is refused.
    if (!allowed.contains(value))
        invalid(QStringLiteral("Argument \"%1\" must be one of %2.").arg(key, allowed.join(QStringLiteral(", "))));
    return value;
}

QString requireText(const CallArgs& args, const QString& key, int maxLength) {
    const QString value = args.requireString(key, true);
    if (value.size() > maxLength) invalid(QStringLiteral("Argument \"%1\" is too long.").arg(key));
    return value;
}

// requireGroups checks each group's payment method against this list, so a new method must be
// added here before a split can use it.
const QStringList& paymentMethodCodes() {
    static const QStringList codes{"cash", "card", "bank_transfer", "cheque", "voucher", "compensation", "other"};
    return codes;
}

const QStringList& returnReasonCodes() {
    static const QStringList codes{"customer_request", "wrong_item", "defective_product",
                                   "price_correction", "duplicate_invoice", "other"};
    return codes;
}

// No buyer gives nullopt, but a buyer that is sent must be complete. The result uses other keys
// than the argument: buyerIDNum becomes nipt, buyerName becomes name.
std::optional<store::Map> optionalBuyer(const CallArgs& args) {
    const QJsonObject all = args.object();
    const auto v = member(all, QStringLiteral("buyer"));
    if (!v) return std::nullopt;
    if (!v->isObject()) invalid(QStringLiteral("Argument \"buyer\" must be a map."));
    const QJsonObject b = v->toObject();
    const QString where = QStringLiteral("\"buyer\"");
    // The number is stored trimmed, whereas the name is tested for blankness but kept as sent.
    const QString nipt = textMember(b, QStringLiteral("buyerIDNum"), where, true).trimmed();
    const QString name = textMember(b, QStringLiteral("buyerName"), where, true);
    if (nipt.isEmpty() || name.trimmed().isEmpty())
        invalid(QStringLiteral("The buyer needs a tax number and a name."));
    // These two are checked for type and length only; their values are not part of the returned
    // map.
    textMember(b, QStringLiteral("buyerIDType"), where, false);
    textMember(b, QStringLiteral("buyerCountryCode"), where, false);
    return store::Map{{"nipt", nipt},
                      {"name", name},
                      {"address", textMember(b, QStringLiteral("buyerAddress"), where, false)},
                      {"town", textMember(b, QStringLiteral("buyerTown"), where, false)},
                      {"country", textMember(b, QStringLiteral("buyerCountry"), where, false)}};
}

std::vector<SplitGroup> requireGroups(const CallArgs& args) {
    const QJsonObject all = args.object();
    const auto v = member(all, QStringLiteral("groups"));
    if (!v) invalid(QStringLiteral("Missing argument \"groups\"."));
    if (!v->isArray()) invalid(QStringLiteral("Argument \"groups\" must be a list."));
    const QJsonArray groups = v->toArray();
    if (groups.isEmpty() || groups.size() > kMaxGroups)
        invalid(QStringLiteral("Argument \"groups\" must hold 1 to %1 groups.").arg(kMaxGroups));
    std::vector<SplitGroup> out;
    for (int i = 0; i < groups.size(); ++i) {
        const QString where = QStringLiteral("group %1").arg(i + 1);
        if (!groups[i].isObject()) invalid(QStringLiteral("Each group must be a map."));
        const QJsonObject g = groups[i].toObject();
        const auto lines = member(g, QStringLiteral("lines"));
        // The order matters: the later conditions dereference lines, so its presence is tested
        // first.
        if (!lines || !lines->isArray() || lines->toArray().isEmpty() || lines->toArray().size() > kMaxLines)
            invalid(QStringLiteral("\"lines\" of %1 must be a list of 1 to %2 lines.").arg(where).arg(kMaxLines));
        SplitGroup group;
        for (const QJsonValue& line : lines->toArray()) group.lines.push_back(lineFromJson(line, where));
        // An absent share is 0. Whether the share fits the group's lines is left to
        // matchGroupsToSale, which knows the amounts.
        group.discountShare = numberMember(g, QStringLiteral("discountShare"), where, false, 0, kMaxTotal);
        group.paymentMethod = textMember(g, QStringLiteral("paymentMethod"), where, true);
        if (!paymentMethodCodes().contains(group.paymentMethod))
            invalid(QStringLiteral("\"paymentMethod\" of %1 is not a payment method.").arg(where));
        out.push_back(std::move(group));
    }
    return out;
}

// Overwrites the lines, payment method and discount and leaves the rest of the sale alone. The
// group's share replaces the sale's own discount as a fixed value; if the old one stayed, a
// discount meant for the whole sale would be applied to the group instead. A share of 5 becomes
// type "value" with 5, a share of 0 an empty type.
void applyGroup(store::Map& sale, const SplitGroup& group) {
    sale.insert(QStringLiteral("lines"), group.lines);
    sale.insert(QStringLiteral("paymentMethod"), group.paymentMethod);
    sale.insert(QStringLiteral("discountType"), group.discountShare > 0 ? QStringLiteral("value") : QString());
    sale.insert(QStringLiteral("discountValue"), group.discountShare);
}

store::Value valueFromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool: return json.toBool();
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // JSON has a single number type, so whole numbers are turned into integers here: 3.0 is
        // stored as 3, 2.5 as a double. The limit lies just under 2^53, up to which a double holds
        // whole numbers exactly and the cast loses nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<qint64>(d);
        return d;
    }
    case QJsonValue::String: return json.toString();
    case QJsonValue::Array: {
        store::List list;
        for (const QJsonValue& v : json.toArray()) list.push_back(valueFromJson(v));
        return list;
    }
    case QJsonValue::Object: {
        store::Map map;
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), valueFromJson(it.value()));
        return map;
    }
    // Null and undefined become a default-constructed value.
    default: return {};
    }
}

// Throws a CallError when the line's numbers are out of bounds, even though it looks like a plain
// calculation.
double lineNet(const store::Map& line) { return checkedLine(line, QStringLiteral("a line of the sale")).net(); }

double linesSubtotal(const store::List& lines) {
    double sum = 0;
    // Entries that are not maps are skipped but still counted, so the number in an error is the
    // position in the stored list. The sum is left unrounded, so cents are rounded once, in
    // saleTotal.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].isMap()) sum += checkedLine(lines[i].toMap(), storedLineWhere(static_cast<int>(i))).net();
    return sum;
}

double saleTotal(const store::Map& sale) {
    const double subtotal = linesSubtotal(linesOf(sale));
    // The sale's discount applies to what remains after the line discounts. Lines worth 200 with
    // 10 percent off give 180; a value discount of 250 on them is cut to 200 and gives 0.
    return checkedTotal(subtotal - storedDiscount(sale, subtotal, QStringLiteral("the sale")), QStringLiteral("total"));
}

// Accepts the groups only if together they make up the whole sale. Each piece must match a stored
// key, the quantities and discounts per key must add up, and so must the discount shares. With 3
// of "A1" sold, groups of 2 and 1 pass, while 2 and 2 are refused. Comparisons allow
// kSplitTolerance, since sums of doubles are rarely exact. The result holds new groups; sale and
// groups stay unchanged.
std::vector<SplitGroup> matchGroupsToSale(const store::Map& sale, const std::vector<SplitGroup>& groups) {
    // The sale's lines by match key.
    QHash<QString, KeyAmounts> sold;
    const store::List lines = linesOf(sale);
    double subtotal = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].isMap()) continue;
        const store::Map& line = lines[i].toMap();
        const LineAmounts a = checkedLine(line, storedLineWhere(static_cast<int>(i)));
        // Creates a zeroed entry on first use. Lines with the same key are merged: 2 and 1 of one
        // item count as 3, which the groups may then divide as they like.
        KeyAmounts& k = sold[matchKey(line, a.unitPrice)];
        if (k.firstLine.isEmpty()) k.firstLine = line;
        k.qty += a.qty;
        k.discount += a.discount;
        subtotal += a.net();
    }
    // Also reached when "lines" is missing, is not a list or holds no maps.
    if (sold.isEmpty()) throw CallError(Status::FailedPrecondition, QStringLiteral("The sale has no lines to split."));
    // Turned into money on the whole subtotal, so the groups' shares have one amount to add up to:
    // 10 percent of 200 means shares of 20 in total.
    const double saleDiscount = storedDiscount(sale, subtotal, QStringLiteral("the sale"));

    QHash<QString, KeyAmounts> split;
    double shares = 0;
    std::vector<SplitGroup> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The copy keeps the payment method and discount share; only the lines are replaced.
        SplitGroup rebuilt = groups[g];
        rebuilt.lines.clear();
        double groupSubtotal = 0;
        for (const store::Value& value : groups[g].lines) {
            const store::Map& piece = value.toMap();
            const LineAmounts a = checkedLine(piece, QStringLiteral("a line of group %1").arg(g + 1));
            const QString key = matchKey(piece, a.unitPrice);
            const auto stored = sold.constFind(key);
            if (stored == sold.constEnd())
                stale(QStringLiteral("group %1 holds %2 at %3, which the sale does not")
                          .arg(g + 1)
                          .arg(piece.value(QStringLiteral("itemCode")).toString(), QString::number(a.unitPrice, 'f', 2)));
            KeyAmounts& k = split[key];
            k.qty += a.qty;
            k.discount += a.discount;
            groupSubtotal += a.net();
            // Starts from the stored line, so description, VAT code and VAT rate come from the
            // sale, whatever the caller sent. Only the quantity and the discount are taken from
            // the piece.
            store::Map line = stored->firstLine;
            line.insert(QStringLiteral("qty"), piece.value(QStringLiteral("qty")));
            line.insert(QStringLiteral("discountType"), piece.value(QStringLiteral("discountType")));
            line.insert(QStringLiteral("discountValue"), piece.value(QStringLiteral("discountValue")));
            rebuilt.lines.push_back(line);
        }
        // discountOf cuts a value discount to its base, so a share of 30 on lines worth 20 would
        // count for only 20 and the groups would come to more than the sale.
        if (groups[g].discountShare > groupSubtotal + kSplitTolerance)
            invalid(QStringLiteral("The discount share of group %1 is more than its lines.").arg(g + 1));
        shares += groups[g].discountShare;
        out.push_back(std::move(rebuilt));
    }
    // Walks the sale's keys so that an item left out of the groups is noticed: split.value() then
    // yields zeros and the quantity test fails. The reverse case, a key only the groups have, was
    // refused in the loop above.
    for (auto it = sold.cbegin(); it != sold.cend(); ++it) {
        const KeyAmounts k = split.value(it.key());
        const QString item = it->firstLine.value(QStringLiteral("itemCode")).toString();
        if (std::fabs(k.qty - it->qty) > kSplitTolerance)
            stale(QStringLiteral("the groups hold %1 of %2, the sale %3")
                      .arg(QString::number(k.qty, 'g', 10), item, QString::number(it->qty, 'g', 10)));
        // A percentage carries over by itself: 10 percent on 2 and on 1 of an item equals 10
        // percent on 3. A fixed discount must be divided by the caller, for instance 3 into 2 and
        // 1.
        if (std::fabs(k.discount - it->discount) > kSplitTolerance)
            invalid(QStringLiteral("The groups' discounts on %1 add up to %2, not to the sale's %3.")
                        .arg(item, QString::number(k.discount, 'f', 2), QString::number(it->discount, 'f', 2)));
    }
    if (std::fabs(shares - saleDiscount) > kSplitTolerance)
        invalid(QStringLiteral("The groups' discount shares add up to %1, not to the sale's discount of %2.")
                    .arg(QString::number(shares, 'f', 2), QString::number(saleDiscount, 'f', 2)));
    return out;
}

// A missing or wrongly typed "lines" reads as an empty list, so a sale without lines has a
// subtotal of 0 and no error.
store::List linesOf(const store::Map& sale) {
    const store::Value& lines = sale.value(QStringLiteral("lines"));
    return lines.isList() ? lines.toList() : store::List{};
}

}  // namespace cloud::fiscal
