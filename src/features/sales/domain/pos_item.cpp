#include "features/sales/domain/pos_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "features/sales/domain/field_reader.h"

namespace tolv {

namespace {

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

// Reads one row; false when a key has the wrong kind.
bool readEntry(const QJsonObject& o, SalesPriceEntry& e) {
    const QJsonValue level = o.value(QLatin1String("priceLevel"));
    const QJsonValue value = o.value(QLatin1String("value"));
    const QJsonValue quantity = o.value(QLatin1String("quantity"));
    auto absent = [](const QJsonValue& v) { return v.isUndefined() || v.isNull(); };
    if (!absent(level) && !level.isString()) return false;
    if (!absent(value) && !value.isDouble()) return false;
    if (!absent(quantity) && !quantity.isDouble()) return false;
    e.priceLevel = level.toString();
    e.value = value.toDouble();
    e.quantity = quantity.toDouble();
    return true;
}

}  // namespace

std::vector<SalesPriceEntry> parseSalesPrices(const store::Value* value) {
    if (!value || !value->isString() || isBlank(value->toString())) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value->toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    std::vector<SalesPriceEntry> rows;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) continue;
        SalesPriceEntry e;
        if (!readEntry(v.toObject(), e)) return {};
        rows.push_back(e);
    }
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
