#include "cloud/server/fiscal_args.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "cloud/server/call_status.h"

namespace cloud::fiscal {
namespace {

constexpr int kMaxGroups = 20;
constexpr int kMaxLines = 500;

[[noreturn]] void invalid(const QString& message) { throw CallError(Status::InvalidArgument, message); }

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
    if (v->toString().size() > 1000) invalid(QStringLiteral("\"%1\" in %2 is too long.").arg(key, where));
    return v->toString();
}

double numberMember(const QJsonObject& object, const QString& key, const QString& where, bool required,
                    double minimum) {
    const auto v = member(object, key);
    if (!v) {
        if (required) invalid(QStringLiteral("Missing \"%1\" in %2.").arg(key, where));
        return 0;
    }
    if (!v->isDouble() || !std::isfinite(v->toDouble()))
        invalid(QStringLiteral("\"%1\" in %2 must be a number.").arg(key, where));
    if (v->toDouble() < minimum) invalid(QStringLiteral("\"%1\" in %2 must not be below %3.").arg(key, where).arg(minimum));
    return v->toDouble();
}

// One line map, normalised to the documents' key order.
store::Map lineFromJson(const QJsonValue& json, const QString& where) {
    if (!json.isObject()) invalid(QStringLiteral("Each line of %1 must be a map.").arg(where));
    const QJsonObject o = json.toObject();
    const QString lineWhere = QStringLiteral("a line of %1").arg(where);
    store::Map line;
    line.insert(QStringLiteral("itemCode"), textMember(o, QStringLiteral("itemCode"), lineWhere, true));
    line.insert(QStringLiteral("description"), textMember(o, QStringLiteral("description"), lineWhere, false));
    line.insert(QStringLiteral("unitPrice"), valueFromJson(numberMember(o, QStringLiteral("unitPrice"), lineWhere, true, 0)));
    line.insert(QStringLiteral("qty"), valueFromJson(numberMember(o, QStringLiteral("qty"), lineWhere, true, 0)));
    const double round = numberMember(o, QStringLiteral("roundNumber"), lineWhere, false, 0);
    if (round != std::floor(round)) invalid(QStringLiteral("\"roundNumber\" in %1 must be a whole number.").arg(lineWhere));
    line.insert(QStringLiteral("roundNumber"), static_cast<qint64>(round));
    line.insert(QStringLiteral("note"), textMember(o, QStringLiteral("note"), lineWhere, false));
    const QString discountType = textMember(o, QStringLiteral("discountType"), lineWhere, false);
    if (!discountType.isEmpty() && discountType != QLatin1String("percent") && discountType != QLatin1String("value"))
        invalid(QStringLiteral("\"discountType\" in %1 must be \"percent\", \"value\" or empty.").arg(lineWhere));
    line.insert(QStringLiteral("discountType"), discountType);
    line.insert(QStringLiteral("discountValue"),
                valueFromJson(numberMember(o, QStringLiteral("discountValue"), lineWhere, false, 0)));
    line.insert(QStringLiteral("vatCode"), textMember(o, QStringLiteral("vatCode"), lineWhere, false));
    if (member(o, QStringLiteral("vatPercent")))
        line.insert(QStringLiteral("vatPercent"),
                    valueFromJson(numberMember(o, QStringLiteral("vatPercent"), lineWhere, false, 0)));
    return line;
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

double discountOf(const QString& type, double value, double base) {
    if (type == QLatin1String("percent")) return base * clamp(value, 0, 100) / 100.0;
    if (type == QLatin1String("value")) return clamp(value, 0, std::max(base, 0.0));
    return 0;
}

double numberOr0(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    return v.isNumber() ? v.toDouble() : 0;
}

}  // namespace

QString requireId(const CallArgs& args, const QString& key) {
    const QString id = args.requireString(key);
    if (id.size() > 128 || id.contains(QLatin1Char('/')) || id == QLatin1String(".") || id == QLatin1String(".."))
        invalid(QStringLiteral("Argument \"%1\" is not a valid id.").arg(key));
    return id;
}

QString requireOpId(const CallArgs& args) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = args.requireString(QStringLiteral("opId"));
    if (!shape.match(id).hasMatch()) invalid(QStringLiteral("Argument \"opId\" is not a valid operation id."));
    return id;
}

double requireAmount(const CallArgs& args, const QString& key) {
    return numberMember(args.object(), key, QStringLiteral("the arguments"), true, 0);
}

QString requireOneOf(const CallArgs& args, const QString& key, const QStringList& allowed) {
    const QString value = args.requireString(key, true);
    if (!allowed.contains(value))
        invalid(QStringLiteral("Argument \"%1\" must be one of %2.").arg(key, allowed.join(QStringLiteral(", "))));
    return value;
}

QString requireText(const CallArgs& args, const QString& key, int maxLength) {
    const QString value = args.requireString(key, true);
    if (value.size() > maxLength) invalid(QStringLiteral("Argument \"%1\" is too long.").arg(key));
    return value;
}

const QStringList& paymentMethodCodes() {
    static const QStringList codes{"cash", "card", "bank_transfer", "cheque", "voucher", "compensation", "other"};
    return codes;
}

const QStringList& returnReasonCodes() {
    static const QStringList codes{"customer_request", "wrong_item", "defective_product",
                                   "price_correction", "duplicate_invoice", "other"};
    return codes;
}

std::optional<store::Map> optionalBuyer(const CallArgs& args) {
    const QJsonObject all = args.object();
    const auto v = member(all, QStringLiteral("buyer"));
    if (!v) return std::nullopt;
    if (!v->isObject()) invalid(QStringLiteral("Argument \"buyer\" must be a map."));
    const QJsonObject b = v->toObject();
    const QString where = QStringLiteral("\"buyer\"");
    const QString nipt = textMember(b, QStringLiteral("buyerIDNum"), where, true).trimmed();
    const QString name = textMember(b, QStringLiteral("buyerName"), where, true);
    if (nipt.isEmpty() || name.trimmed().isEmpty())
        invalid(QStringLiteral("The buyer needs a tax number and a name."));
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
        if (!lines || !lines->isArray() || lines->toArray().isEmpty() || lines->toArray().size() > kMaxLines)
            invalid(QStringLiteral("\"lines\" of %1 must be a list of 1 to %2 lines.").arg(where).arg(kMaxLines));
        SplitGroup group;
        for (const QJsonValue& line : lines->toArray()) group.lines.push_back(lineFromJson(line, where));
        group.discountShare = numberMember(g, QStringLiteral("discountShare"), where, false, 0);
        group.paymentMethod = textMember(g, QStringLiteral("paymentMethod"), where, true);
        if (!paymentMethodCodes().contains(group.paymentMethod))
            invalid(QStringLiteral("\"paymentMethod\" of %1 is not a payment method.").arg(where));
        out.push_back(std::move(group));
    }
    return out;
}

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
    default: return {};
    }
}

double lineNet(const store::Map& line) {
    const double gross = numberOr0(line, QStringLiteral("unitPrice")) * numberOr0(line, QStringLiteral("qty"));
    return gross - discountOf(line.value(QStringLiteral("discountType")).toString(),
                              numberOr0(line, QStringLiteral("discountValue")), gross);
}

double linesSubtotal(const store::List& lines) {
    double sum = 0;
    for (const store::Value& line : lines)
        if (line.isMap()) sum += lineNet(line.toMap());
    return sum;
}

double saleTotal(const store::Map& sale) {
    const double subtotal = linesSubtotal(linesOf(sale));
    return subtotal - discountOf(sale.value(QStringLiteral("discountType")).toString(),
                                 numberOr0(sale, QStringLiteral("discountValue")), subtotal);
}

store::List linesOf(const store::Map& sale) {
    const store::Value& lines = sale.value(QStringLiteral("lines"));
    return lines.isList() ? lines.toList() : store::List{};
}

}  // namespace cloud::fiscal
