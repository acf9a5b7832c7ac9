#include "core/store_rules/deployment_rules.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <vector>

namespace tolv::store_rules {
namespace {

using Operation = store::RuleRequest::Operation;

enum Access : unsigned {
    Get = 1,
    List = 2,
    Create = 4,
    Update = 8,
    Delete = 16,
    Read = Get | List,
    Write = Create | Update | Delete,
    All = Read | Write,
};

unsigned accessOf(Operation op) {
    switch (op) {
    case Operation::Get: return Get;
    case Operation::List: return List;
    case Operation::Create: return Create;
    case Operation::Update: return Update;
    case Operation::Delete: return Delete;
    }
    return 0;
}

// One request as the checks see it: the path's variables and, read once, the caller's
// user document in the company.
class Context {
public:
    Context(const store::RuleRequest& request, QHash<QString, QString> vars) : req(request), vars_(std::move(vars)) {}

    const store::RuleRequest& req;
    QString var(const QString& name) const { return vars_.value(name); }
    bool writes() const { return accessOf(req.operation) & Write; }

    const std::optional<store::Map>& user() const {
        if (!userRead_) {
            userRead_ = true;
            if (req.read && !req.authUid.isEmpty())
                user_ = req.read(QStringLiteral("companies/%1/users/%2").arg(var("c"), req.authUid));
        }
        return user_;
    }
    // A right of the user document; a missing or null field takes the default, any
    // other kind counts as no right.
    bool right(const QString& key, bool byDefault) const {
        if (!user()) return byDefault;
        const store::Value& v = user()->value(key);
        if (v.isNull()) return byDefault;
        return v.isBool() && v.toBool();
    }
    const store::Map& before() const { return req.before ? *req.before : empty_; }
    const store::Map& after() const { return req.after ? *req.after : empty_; }

private:
    QHash<QString, QString> vars_;
    mutable bool userRead_ = false;
    mutable std::optional<store::Map> user_;
    store::Map empty_;
};

using Check = std::optional<QString> (*)(const Context&);
using Refusal = std::optional<QString>;

// --- the checks

Refusal companyMember(const Context& c) {
    if (!c.user()) return QStringLiteral("Only the company's operators may do this.");
    return std::nullopt;
}

Refusal unitMember(const Context& c) {
    if (const Refusal r = companyMember(c)) return r;
    const store::Value& units = c.user()->value(QStringLiteral("businessUnitIds"));
    if (units.isList())
        for (const store::Value& u : units.toList())
            if (u.isString() && u.toString() == c.var("bu")) return std::nullopt;
    return QStringLiteral("This operator does not work in this business unit.");
}

Refusal orderHeldByCaller(const Context& c) {
    if (c.req.operation != Operation::Update && c.req.operation != Operation::Delete) return std::nullopt;
    const QString holder = c.before().value(QStringLiteral("operatorUid")).toString();
    if (!holder.isEmpty() && holder != c.req.authUid) return QStringLiteral("This table's order is held by another operator.");
    return std::nullopt;
}

// Written by the cloud's fiscal functions only. Copies of round records may travel with
// an order (moved, invoiced or cancelled by the till); new fiscal numbers never.
Refusal fiscalMembersUnchanged(const Context& c) {
    if (!c.writes() || c.req.operation == Operation::Delete) return std::nullopt;
    static const QStringList keys{"fiscal", "fiscalOrders", "fiscalCancellation"};
    for (const QString& key : keys) {
        if (c.req.operation == Operation::Create) {
            if (key != QLatin1String("fiscalOrders") && c.after().contains(key))
                return QStringLiteral("\"%1\" is written by the fiscal service only.").arg(key);
        } else if (c.after().value(key) != c.before().value(key) || c.after().contains(key) != c.before().contains(key)) {
            return QStringLiteral("\"%1\" is written by the fiscal service only.").arg(key);
        }
    }
    return std::nullopt;
}

bool becomes(const Context& c, const QString& key, const store::Value& value) {
    return c.after().value(key) == value && (c.req.operation == Operation::Create || c.before().value(key) != value);
}

Refusal ticketCancelNeedsRight(const Context& c) {
    if (c.req.operation == Operation::Update && becomes(c, QStringLiteral("status"), store::Value("cancelled")) &&
        !c.right(QStringLiteral("canCancelOrders"), true))
        return QStringLiteral("This operator may not cancel tickets.");
    return std::nullopt;
}

Refusal orderCancelNeedsRight(const Context& c) {
    if (c.req.operation == Operation::Create && !c.right(QStringLiteral("canCancelOrders"), true))
        return QStringLiteral("This operator may not cancel orders.");
    return std::nullopt;
}

Refusal nonFiscalNeedsRight(const Context& c) {
    if (c.writes() && becomes(c, QStringLiteral("nonFiscal"), store::Value(true)) &&
        !c.right(QStringLiteral("canSkipFiscalization"), true))
        return QStringLiteral("This operator may not sell without fiscalisation.");
    return std::nullopt;
}

bool isDiscount(const store::Map& m) {
    const QString type = m.value(QStringLiteral("discountType")).toString();
    const store::Value& value = m.value(QStringLiteral("discountValue"));
    return (type == QLatin1String("percent") || type == QLatin1String("value")) && value.isNumber() && value.toDouble() > 0;
}

QString discountKey(const store::Map& line) {
    return QStringLiteral("%1|%2|%3")
        .arg(line.value(QStringLiteral("itemCode")).toString(), line.value(QStringLiteral("discountType")).toString())
        .arg(line.value(QStringLiteral("discountValue")).toDouble());
}

QSet<QString> lineDiscounts(const store::Map& sale) {
    QSet<QString> out;
    const store::Value& lines = sale.value(QStringLiteral("lines"));
    if (lines.isList())
        for (const store::Value& l : lines.toList())
            if (l.isMap() && isDiscount(l.toMap())) out.insert(discountKey(l.toMap()));
    return out;
}

// A discount that the write gives (on the sale or a line) and the sale did not have.
// Completing a ticket (its split into paid parts) carries shares of a discount given
// before and is not a new one.
Refusal discountNeedsRight(const Context& c) {
    if (!c.writes() || c.req.operation == Operation::Delete) return std::nullopt;
    if (c.after().value(QStringLiteral("status")) == store::Value("completed")) return std::nullopt;
    if (c.right(QStringLiteral("canApplyDiscounts"), false)) return std::nullopt;
    const bool saleDiscount =
        isDiscount(c.after()) &&
        (!isDiscount(c.before()) ||
         c.after().value(QStringLiteral("discountType")) != c.before().value(QStringLiteral("discountType")) ||
         c.after().value(QStringLiteral("discountValue")) != c.before().value(QStringLiteral("discountValue")));
    if (saleDiscount || !lineDiscounts(c.before()).contains(lineDiscounts(c.after())))
        return QStringLiteral("This operator may not give discounts.");
    return std::nullopt;
}

Refusal returnNeedsRight(const Context& c) {
    if (c.req.operation == Operation::Create && !c.right(QStringLiteral("canVoidInvoices"), false))
        return QStringLiteral("This operator may not record returns.");
    return std::nullopt;
}

Refusal auditActorIsCaller(const Context& c) {
    if (c.after().value(QStringLiteral("actorUid")).toString() != c.req.authUid)
        return QStringLiteral("An audit record names its own author.");
    return std::nullopt;
}

// --- the table

struct Rule {
    QString path;     // segments; "{name}" takes any id, "A|B" one of these, "**" the rest
    unsigned access;  // what the rule allows; everything else on its path is refused
    std::vector<Check> checks;
};

const QString kBu = QStringLiteral("companies/{c}/businessUnits/{bu}");

const std::vector<Rule>& rules() {
    // clang-format off
    static const std::vector<Rule> table = {
        // path                                                    allows               checks, in order
        {"companies/{c}",                                           Get,                 {companyMember}},
        {"companies/{c}/users/{uid}",                               Read,                {companyMember}},
        {"companies/{c}/ITEM|ITEM_GROUP|ITEM_CATEGORY|CUSTOMER|LOCATION|SYNC_META/{id}",
                                                                    Read,                {companyMember}},
        {"companies/{c}/B2B_CUSTOMERS/{nipt}",                      Read,                {companyMember}},
        {"companies/{c}/auditLog/{id}",                             Create,              {companyMember, auditActorIsCaller}},
        {kBu,                                                       Get,                 {unitMember}},
        {kBu + "/orders/{table}",                                   All,                 {unitMember, orderHeldByCaller, fiscalMembersUnchanged,
                                                                                          discountNeedsRight, nonFiscalNeedsRight}},
        {kBu + "/tickets/{id}",                                     Read|Create|Update,  {unitMember, fiscalMembersUnchanged, ticketCancelNeedsRight,
                                                                                          discountNeedsRight, nonFiscalNeedsRight}},
        {kBu + "/invoices/{id}",                                    Read|Create,         {unitMember, fiscalMembersUnchanged}},
        {kBu + "/cancelledOrders/{id}",                             Read|Create,         {unitMember, fiscalMembersUnchanged, orderCancelNeedsRight}},
        {kBu + "/returns/{id}",                                     Read|Create,         {unitMember, fiscalMembersUnchanged, returnNeedsRight}},
        {kBu + "/**",                                               All,                 {unitMember, fiscalMembersUnchanged}},
    };
    // clang-format on
    return table;
}

bool matches(const QString& pattern, const QStringList& path, QHash<QString, QString>& vars) {
    const QStringList parts = pattern.split(QLatin1Char('/'));
    int i = 0;
    for (; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part == QLatin1String("**")) return i < path.size();
        if (i >= path.size()) return false;
        if (part.startsWith(QLatin1Char('{'))) {
            vars.insert(part.mid(1, part.size() - 2), path[i]);
        } else if (!part.split(QLatin1Char('|')).contains(path[i])) {
            return false;
        }
    }
    return i == path.size();
}

}  // namespace

std::optional<QString> evaluate(const store::RuleRequest& request) {
    if (request.authUid.isEmpty()) return QStringLiteral("Sign in first.");
    QStringList path = request.path.split(QLatin1Char('/'));
    if (request.operation == Operation::List) path << QStringLiteral("*");  // a query stands for its documents
    for (const Rule& rule : rules()) {
        QHash<QString, QString> vars;
        if (!matches(rule.path, path, vars)) continue;
        if (!(rule.access & accessOf(request.operation))) return QStringLiteral("Tills may not do this here.");
        const Context context(request, std::move(vars));
        for (Check check : rule.checks)
            if (Refusal refusal = check(context)) return refusal;
        return std::nullopt;
    }
    return QStringLiteral("Tills may not reach this path.");
}

}  // namespace tolv::store_rules
