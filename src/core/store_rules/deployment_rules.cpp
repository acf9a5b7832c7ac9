/*
 * Decides whether a signed-in till may carry out one store request, answering nothing to allow it
 * or a sentence that says why not. evaluate matches the request's path against an ordered table,
 * and the first rule that fits decides alone: its access mask is tested first, then its checks run
 * in order until one refuses. The checks share a Context, which holds the path's variables and
 * reads the caller's user document at most once. The sale checks also look at other documents of
 * the same commit, so that moving, splitting, invoicing or cancelling a sale is judged as a whole.
 */
#include "core/store_rules/deployment_rules.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tolv::store_rules {
namespace {

using Operation = store::RuleRequest::Operation;

// One bit per operation, so a rule can allow several with one mask: Read is 1|2 = 3, Write is
// 4|8|16 = 28, All is 31.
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
    // For a value with no case above; 0 shares no bit with any mask, so evaluate refuses such an
    // operation.
    return 0;
}

// One request as the checks see it: the path's variables and, read once, the caller's
// user document in the company.
class Context {
public:
    Context(const store::RuleRequest& request, QHash<QString, QString> vars) : req(request), vars_(std::move(vars)) {}

    // Held by reference, so the request must outlive the context; evaluate keeps the context local
    // for that reason.
    const store::RuleRequest& req;
    QString var(const QString& name) const { return vars_.value(name); }
    bool writes() const { return accessOf(req.operation) & Write; }

    // Reads the document on first use and keeps the answer, also when there is no such document,
    // because userRead_ is set before the read. The result stays empty when the request has no
    // reader or no caller id. The cached fields are mutable so that the checks can work on a const
    // Context.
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
        // Every row of the table runs companyMember or unitMember first, so its later checks get
        // past this line with a document in hand.
        if (!user()) return byDefault;
        const store::Value& v = user()->value(key);
        if (v.isNull()) return byDefault;
        return v.isBool() && v.toBool();
    }
    // A missing side reads as an empty map, so the checks compare fields without testing for a
    // document first. The reference is good only while the request and this context live.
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

// --- reading sale documents

bool isText(const store::Map& m, const QString& key, const char* value) {
    const store::Value& v = m.value(key);
    return v.isString() && v.toString() == QLatin1String(value);
}

// A missing or non-numeric field adds nothing to a sum. Where the kind itself matters, as in
// linesPriced, the caller tests it before.
double numberOr0(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    return v.isNumber() ? v.toDouble() : 0;
}

bool sameAmount(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)}); }

// A lines field that is missing or not a list gives no lines, which lets the checks pass the empty
// map of a missing document straight in.
std::vector<store::Map> linesOf(const store::Map& sale) {
    std::vector<store::Map> out;
    const store::Value& lines = sale.value(QStringLiteral("lines"));
    if (lines.isList())
        for (const store::Value& l : lines.toList())
            if (l.isMap()) out.push_back(l.toMap());
    return out;
}

QString itemOf(const store::Map& line) { return line.value(QStringLiteral("itemCode")).toString(); }

// The quantity of each item over the lines of some sales.
QHash<QString, double> quantities(const std::vector<store::Map>& sales) {
    // Repeated items add up: lines of 2 and 3 of one item give 5, within one sale or across
    // several, so the way a quantity is divided over lines makes no difference.
    QHash<QString, double> out;
    for (const store::Map& sale : sales)
        for (const store::Map& line : linesOf(sale)) out[itemOf(line)] += numberOr0(line, QStringLiteral("qty"));
    return out;
}

// True when whole has at least part's quantity of each item; an item that whole lacks counts as 0.
// Asked both ways round, as partsOf does, it means equal quantities. The small allowance absorbs
// rounding in fractional quantities, such as three thirds against 1.
bool covers(const QHash<QString, double>& whole, const QHash<QString, double>& part) {
    for (auto it = part.constBegin(); it != part.constEnd(); ++it)
        if (it.value() > whole.value(it.key()) + 1e-6) return false;
    return true;
}

// The money taken off amount: 10 percent of 50 is 5, and a value of 80 on 50 is cut to 50. An
// unknown type takes off nothing. The inner max keeps the upper bound at 0 or more, because
// std::clamp requires that it not lie below the lower one.
double discountOf(double amount, const store::Map& m) {
    const QString type = m.value(QStringLiteral("discountType")).toString();
    const double value = numberOr0(m, QStringLiteral("discountValue"));
    if (type == QLatin1String("percent")) return amount * std::clamp(value, 0.0, 100.0) / 100.0;
    if (type == QLatin1String("value")) return std::clamp(value, 0.0, std::max(amount, 0.0));
    return 0;
}

// Two pieces at 10 with 25 percent off are 20 gross, less 5, so 15 net.
double lineNet(const store::Map& line) {
    const double gross = numberOr0(line, QStringLiteral("unitPrice")) * numberOr0(line, QStringLiteral("qty"));
    return gross - discountOf(gross, line);
}

double linesSubtotal(const store::Map& sale) {
    double sum = 0;
    for (const store::Map& line : linesOf(sale)) sum += lineNet(line);
    return sum;
}

// What the sale charges: its lines after their discounts, less the sale's discount.
double saleValue(const store::Map& sale) {
    // The sale's own discount applies after the line discounts: lines netting 15 and 25 with 10
    // percent off the sale give 40 - 4 = 36.
    const double subtotal = linesSubtotal(sale);
    return subtotal - discountOf(subtotal, sale);
}

// A value of 0 or less, or an unknown type, counts as no discount, so zeroing a discount and
// removing its fields look the same to the checks.
bool isDiscount(const store::Map& m) {
    const QString type = m.value(QStringLiteral("discountType")).toString();
    const store::Value& value = m.value(QStringLiteral("discountValue"));
    return (type == QLatin1String("percent") || type == QLatin1String("value")) && value.isNumber() && value.toDouble() > 0;
}

// Two documents without a discount agree, and one with and one without differ. Otherwise type and
// value must both match: 10 percent is not the same as a value of 10, even where they take off
// equal money.
bool sameDiscount(const store::Map& a, const store::Map& b) {
    if (!isDiscount(a) || !isDiscount(b)) return isDiscount(a) == isDiscount(b);
    return a.value(QStringLiteral("discountType")) == b.value(QStringLiteral("discountType")) &&
           sameAmount(numberOr0(a, QStringLiteral("discountValue")), numberOr0(b, QStringLiteral("discountValue")));
}

// A line that an earlier state of the sale had with the same item, price and discount.
bool lineKnown(const store::Map& line, const std::vector<store::Map>& known, bool withDiscount) {
    // Quantity is not compared, so a line raised from 2 to 5 pieces is still known. With
    // withDiscount set, a line that has no discount passes whatever the known line had, since
    // dropping a discount needs no right; one that has a discount must match it.
    for (const store::Map& k : known)
        if (itemOf(k) == itemOf(line) &&
            sameAmount(numberOr0(k, QStringLiteral("unitPrice")), numberOr0(line, QStringLiteral("unitPrice"))) &&
            (!withDiscount || !isDiscount(line) || sameDiscount(k, line)))
            return true;
    return false;
}

// --- the request's view of the deployment

QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
// Splits off the last segment: companies/7/ITEM/A1 gives companies/7/ITEM, and lastSegment gives
// A1.
QString collectionOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/'))); }

QString unitPath(const Context& c) { return QStringLiteral("companies/%1/businessUnits/%2").arg(c.var("c"), c.var("bu")); }
QString unitCollection(const Context& c, const QString& name) { return unitPath(c) + QLatin1Char('/') + name; }

// A document the same commit writes: its path, as stored and as the commit leaves it.
struct BatchDoc {
    QString path;
    // The pair tells what the commit does to the document: only after is a create, only stored is
    // a removal, both together an update. The checks below test these combinations.
    std::optional<store::Map> stored;
    std::optional<store::Map> after;
};

// Takes the documents that lie directly in collection; the whole parent path is compared, so
// deeper ones do not match. A side for which the request has no reader stays empty.
std::vector<BatchDoc> batchIn(const Context& c, const QString& collection) {
    std::vector<BatchDoc> out;
    for (const QString& path : c.req.batchPaths) {
        if (collectionOf(path) != collection) continue;
        BatchDoc d{path, c.req.read ? c.req.read(path) : std::nullopt,
                   c.req.readAfter ? c.req.readAfter(path) : std::nullopt};
        out.push_back(std::move(d));
    }
    return out;
}

// A document of collection that the same commit removes, and what it held.
std::optional<BatchDoc> removedIn(const Context& c, const QString& collection, const QString& id) {
    // Stored before and gone after is what makes it a removal. The result may be moved out of d
    // because the vector being looped over is a temporary that ends with this call.
    for (BatchDoc& d : batchIn(c, collection))
        if (lastSegment(d.path) == id && d.stored && !d.after) return std::move(d);
    return std::nullopt;
}

// A business unit without a fiscal token sells without fiscalisation.
bool unitIsFiscal(const Context& c) {
    // Without a reader the unit counts as fiscal, the stricter answer, since completionAllowed
    // then asks for the flag and the right. With one, the field must be the boolean true.
    if (!c.req.read) return true;
    const std::optional<store::Map> unit = c.req.read(unitPath(c));
    return unit && unit->value(QStringLiteral("fiscalTokenConfigured")) == store::Value(true);
}

// Every price the catalogue gives the item: its base price and each row of its price list.
std::vector<double> catalogPrices(const Context& c, const QString& itemCode) {
    std::vector<double> out;
    // A slash in the code would add segments and name a different path, and an empty code names no
    // item; both give no prices, which linesPriced treats as an unlisted price.
    if (!c.req.read || itemCode.isEmpty() || itemCode.contains(QLatin1Char('/'))) return out;
    std::optional<store::Map> item;
    try {
        item = c.req.read(QStringLiteral("companies/%1/ITEM/%2").arg(c.var("c"), itemCode));
    } catch (const std::exception&) {
        return out;  // an item code no document can have
    }
    if (!item) return out;
    if (item->value(QStringLiteral("BasePrice")).isNumber()) out.push_back(numberOr0(*item, QStringLiteral("BasePrice")));
    // The price list is JSON text holding an array of rows. Text that does not parse yields an
    // empty array, and rows without a numeric value are skipped. A base price of 10 with rows of 9
    // and 8.5 gives 10, 9 and 8.5.
    const store::Value& list = item->value(QStringLiteral("SalesPrices"));
    if (list.isString())
        for (const QJsonValue& row : QJsonDocument::fromJson(list.toString().toUtf8()).array())
            if (row.isObject() && row.toObject().value(QStringLiteral("value")).isDouble())
                out.push_back(row.toObject().value(QStringLiteral("value")).toDouble());
    return out;
}

// --- the checks

Refusal companyMember(const Context& c) {
    // Being an operator means having a user document under this company. The read is kept in the
    // context, so later checks look up rights without reading again.
    if (!c.user()) return QStringLiteral("Only the company's operators may do this.");
    return std::nullopt;
}

Refusal unitMember(const Context& c) {
    // Must come first: once companyMember passes, c.user() is known to hold a value, which the
    // next line dereferences.
    if (const Refusal r = companyMember(c)) return r;
    const store::Value& units = c.user()->value(QStringLiteral("businessUnitIds"));
    if (units.isList())
        for (const store::Value& u : units.toList())
            if (u.isString() && u.toString() == c.var("bu")) return std::nullopt;
    return QStringLiteral("This operator does not work in this business unit.");
}

// Runs before orderRules and compares with the stored order, so naming oneself in the new version
// does not take over a held order. An order that names no operator passes here.
Refusal orderHeldByCaller(const Context& c) {
    if (c.req.operation != Operation::Update && c.req.operation != Operation::Delete) return std::nullopt;
    const QString holder = c.before().value(QStringLiteral("operatorUid")).toString();
    if (!holder.isEmpty() && holder != c.req.authUid) return QStringLiteral("This table's order is held by another operator.");
    return std::nullopt;
}

// Written by the cloud's fiscal functions only; a client's write leaves each of them as it
// was. A new document may carry an order's round records only as the copy of the order
// that the same commit removes (an order moved, invoiced or cancelled by the till).
Refusal fiscalMembersUnchanged(const Context& c, const std::optional<store::Map>& source) {
    // Reads change nothing, and a removal leaves no fields to compare.
    if (!c.writes() || c.req.operation == Operation::Delete) return std::nullopt;
    static const QStringList keys{"fiscal", "fiscalOrders", "fiscalCancellation"};
    for (const QString& key : keys) {
        // Presence is compared besides the value, so adding a key that holds null where there was
        // none still counts as a change.
        const bool was = c.before().contains(key);
        const bool is = c.after().contains(key);
        if (c.req.operation == Operation::Create) {
            if (!is) continue;
            // Needs the same key with an equal value in the source; an order record the source
            // never had is refused.
            if (key == QLatin1String("fiscalOrders") && source && source->contains(key) &&
                source->value(key) == c.after().value(key))
                continue;
        } else if (was == is && c.after().value(key) == c.before().value(key)) {
            continue;
        }
        return QStringLiteral("\"%1\" is written by the fiscal service only.").arg(key);
    }
    return std::nullopt;
}

// For documents with no order behind them: a create may then carry none of the three keys.
Refusal noFiscalMembers(const Context& c) { return fiscalMembersUnchanged(c, std::nullopt); }

// The total the fiscal service stamps on a sale it fiscalised.
Refusal saleTotalUnchanged(const Context& c) {
    // With nothing stored before, the first comparison makes any total a refusal, so a new order
    // or ticket must come without one.
    const QString key = QStringLiteral("total");
    if (c.after().contains(key) != c.before().contains(key) || c.after().value(key) != c.before().value(key))
        return QStringLiteral("\"total\" is written by the fiscal service only.");
    return std::nullopt;
}

// True only for the write that brings the value in: a create that has it, or an update where it
// was different. Saving an already non-fiscal sale again therefore does not ask for the right
// anew.
bool becomes(const Context& c, const QString& key, const store::Value& value) {
    return c.after().value(key) == value && (c.req.operation == Operation::Create || c.before().value(key) != value);
}

// The right defaults to granted, so only an operator whose field is present and not true is
// refused. Clearing the flag needs no right.
Refusal nonFiscalNeedsRight(const Context& c) {
    if (c.writes() && becomes(c, QStringLiteral("nonFiscal"), store::Value(true)) &&
        !c.right(QStringLiteral("canSkipFiscalization"), true))
        return QStringLiteral("This operator may not sell without fiscalisation.");
    return std::nullopt;
}

// Writes each discounted line as item, type and value, such as A1|percent|10, so that two states
// of a sale can be compared whatever the order of their lines.
QSet<QString> lineDiscounts(const store::Map& sale) {
    QSet<QString> out;
    for (const store::Map& l : linesOf(sale))
        if (isDiscount(l))
            out.insert(QStringLiteral("%1|%2|%3")
                           .arg(itemOf(l), l.value(QStringLiteral("discountType")).toString())
                           .arg(l.value(QStringLiteral("discountValue")).toDouble()));
    return out;
}

// A discount (on the sale or a line) that the sale did not have before.
Refusal discountNeedsRight(const Context& c) {
    if (c.right(QStringLiteral("canApplyDiscounts"), false)) return std::nullopt;
    const bool saleDiscount = isDiscount(c.after()) && !sameDiscount(c.after(), c.before());
    // contains, given a set, asks whether all its members are present: each line discount after
    // the write must have been there before. Removing a discount passes; going from 10 to 20
    // percent does not.
    if (saleDiscount || !lineDiscounts(c.before()).contains(lineDiscounts(c.after())))
        return QStringLiteral("This operator may not give discounts.");
    return std::nullopt;
}

// Each line sells a positive quantity at the catalogue's price for the item, or at the
// price the line had; another price is a discount.
Refusal linesPriced(const Context& c, const std::vector<store::Map>& known) {
    // known holds lines whose prices were accepted earlier: those of the stored sale or of the
    // order moved here. It is empty for a new ticket, whose lines must then match the catalogue.
    const bool mayReprice = c.right(QStringLiteral("canApplyDiscounts"), false);
    for (const store::Map& line : linesOf(c.after())) {
        const store::Value& qty = line.value(QStringLiteral("qty"));
        const store::Value& price = line.value(QStringLiteral("unitPrice"));
        // isfinite is needed beside the comparison: NaN <= 0 is false, so NaN would otherwise pass
        // as positive.
        if (!qty.isNumber() || !std::isfinite(qty.toDouble()) || qty.toDouble() <= 0)
            return QStringLiteral("A line's quantity must be a positive number.");
        if (!price.isNumber() || !std::isfinite(price.toDouble()) || price.toDouble() < 0)
            return QStringLiteral("A line's price must be a number of zero or more.");
        // Quantity and price are checked for everyone; only the catalogue test is skipped. A known
        // line keeps its price even if the catalogue has changed since. Discounts are ignored here
        // because discountNeedsRight judges them.
        if (mayReprice || lineKnown(line, known, false)) continue;
        bool listed = false;
        // Matching any one of the item's prices is enough. An item with no catalogue document has
        // none, so its line is refused.
        for (double p : catalogPrices(c, itemOf(line))) listed = listed || sameAmount(p, price.toDouble());
        if (!listed) return QStringLiteral("This operator may not change a line's price.");
    }
    return std::nullopt;
}

Refusal ownOperator(const Context& c, const std::optional<store::Map>& source) {
    const store::Value& uid = c.after().value(QStringLiteral("operatorUid"));
    // An update is held to the stored operator alone, so even the caller's own uid is refused if
    // the sale named someone else. ticketRules skips this check for the one case where the
    // operator may change.
    if (c.req.operation == Operation::Update) {
        if (uid != c.before().value(QStringLiteral("operatorUid")))
            return QStringLiteral("A sale keeps the operator who opened it.");
        return std::nullopt;
    }
    if (uid == store::Value(c.req.authUid)) return std::nullopt;
    // A moved order may keep the operator of the order it came from, even when another operator
    // moves it.
    if (source && uid == source->value(QStringLiteral("operatorUid"))) return std::nullopt;
    return QStringLiteral("A sale names the operator who writes it.");
}

// Sales made from another (an order's invoices, a ticket's paid parts): together they
// sell just what it did, at its prices, with its line discounts and at most its
// discount, split as shares of a value.
Refusal partsOf(const Context& c, const store::Map& source, const std::vector<store::Map>& parts) {
    // Covering in both directions means equal quantities of each item: a sale of 5 may split into
    // 2 and 3, but not into 2 and 2 or 3 and 3.
    if (!covers(quantities({source}), quantities(parts)) || !covers(quantities(parts), quantities({source})))
        return QStringLiteral("The parts must sell just what the sale holds.");
    const std::vector<store::Map> known = linesOf(source);
    // With this right a part's line needs only a known item and price; without it, any discount on
    // the line must match the source line as well.
    const bool mayDiscount = c.right(QStringLiteral("canApplyDiscounts"), false);
    for (const store::Map& part : parts)
        for (const store::Map& line : linesOf(part))
            if (!lineKnown(line, known, !mayDiscount)) return QStringLiteral("The parts change the sale's lines.");
    if (mayDiscount) return std::nullopt;
    // One part with the source's own discount is the sale closed whole, so a percent discount may
    // stay as it is. Several parts go on to the count of shares below.
    if (parts.size() == 1 && sameDiscount(parts.front(), source)) return std::nullopt;
    double shares = 0;
    for (const store::Map& part : parts) {
        if (!isDiscount(part)) continue;
        // Shares are added up as money, so a percent on a part cannot be counted and is refused.
        if (!isText(part, QStringLiteral("discountType"), "value")) return QStringLiteral("This operator may not give discounts.");
        shares += numberOr0(part, QStringLiteral("discountValue"));
    }
    // Each share may be rounded to the cent.
    if (shares > discountOf(linesSubtotal(source), source) + 0.01 * static_cast<double>(parts.size())) return QStringLiteral("This operator may not give discounts.");
    return std::nullopt;
}

// A completion is the fiscal service's, or non-fiscal by the flag and the right (or in a
// business unit that does not fiscalise).
Refusal completionAllowed(const Context& c, const store::Map& sale) {
    // The order of tests matters: a unit that does not fiscalise needs neither the flag nor the
    // right. Elsewhere the sale must carry the flag, and then the operator must hold the right.
    if (!unitIsFiscal(c)) return std::nullopt;
    if (sale.value(QStringLiteral("nonFiscal")) != store::Value(true))
        return QStringLiteral("A sale is completed by fiscalising it, or marked non-fiscal.");
    if (!c.right(QStringLiteral("canSkipFiscalization"), true))
        return QStringLiteral("This operator may not sell without fiscalisation.");
    return std::nullopt;
}

// The record must be created by this very commit, for this action and target, with the caller as
// its actor. One written earlier, or in another operator's name, does not count.
bool auditedInBatch(const Context& c, const char* action, const QString& targetId) {
    for (const BatchDoc& d : batchIn(c, QStringLiteral("companies/%1/auditLog").arg(c.var("c"))))
        if (!d.stored && d.after && isText(*d.after, QStringLiteral("action"), action) &&
            d.after->value(QStringLiteral("targetId")) == store::Value(targetId) &&
            d.after->value(QStringLiteral("actorUid")) == store::Value(c.req.authUid))
            return true;
    return false;
}

// --- the rules of each kind of sale document

// The order removed by the same commit that names it as the one moved here.
std::optional<store::Map> movedFrom(const Context& c) {
    // A moved order gets a new path, so its source is found by content: an order this commit
    // removes whose lines are equal and in the same order. If several fit, the first in the batch
    // is taken.
    for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("orders"))))
        if (d.stored && !d.after && linesOf(*d.stored) == linesOf(c.after())) return d.stored;
    return std::nullopt;
}

// An order leaves its table only by being invoiced, moved or merged into another, or
// cancelled through the cancelled orders (with its audit record).
Refusal orderRemoved(const Context& c) {
    // An order's id is its table's id, which is how invoices and cancelled orders refer back to
    // it.
    const QString table = lastSegment(c.req.path);
    for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("cancelledOrders"))))
        if (!d.stored && d.after && d.after->value(QStringLiteral("originalTableId")) == store::Value(table)) {
            // Only the right is tested here; cancelledOrderRules compares the copy with the order
            // and looks for the audit record.
            if (!c.right(QStringLiteral("canCancelOrders"), true)) return QStringLiteral("This operator may not cancel orders.");
            return std::nullopt;
        }
    // The invoices' own check sees that together they sell the whole order.
    for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("invoices"))))
        if (!d.stored && d.after && d.after->value(QStringLiteral("tableId")) == store::Value(table)) return std::nullopt;
    // What is left is a move or merge: some order must end up with what it had plus everything
    // removed here. If this table held 2 of an item and the other 1, the other must now hold at
    // least 3. A target that was not stored starts from nothing.
    const QHash<QString, double> mine = quantities({c.before()});
    for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("orders")))) {
        // An order that the commit also removes cannot have received the lines.
        if (!d.after) continue;
        QHash<QString, double> needed = d.stored ? quantities({*d.stored}) : QHash<QString, double>{};
        for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) needed[it.key()] += it.value();
        if (covers(quantities({*d.after}), needed)) return std::nullopt;
    }
    return QStringLiteral("An order is removed only by invoicing, moving or cancelling it.");
}

Refusal orderRules(const Context& c) {
    if (c.req.operation == Operation::Delete) return orderRemoved(c);
    if (!c.writes()) return std::nullopt;
    // Only a create can be a move. For an update source stays empty, and the stored order is what
    // the new state is compared with.
    const std::optional<store::Map> source = c.req.operation == Operation::Create ? movedFrom(c) : std::nullopt;
    if (Refusal r = fiscalMembersUnchanged(c, source)) return r;
    if (Refusal r = saleTotalUnchanged(c)) return r;
    if (Refusal r = ownOperator(c, source)) return r;
    const std::vector<store::Map> known = linesOf(source ? *source : c.before());
    if (Refusal r = linesPriced(c, known)) return r;
    // A moved order that keeps its discounts needs no discount right from the operator who moves
    // it. Without the source test, discountNeedsRight would compare the copy with an empty map and
    // take each discount as new.
    if (!source || !sameDiscount(*source, c.after()) || !lineDiscounts(*source).contains(lineDiscounts(c.after())))
        if (Refusal r = discountNeedsRight(c)) return r;
    // The same holds for the non-fiscal flag: carried over unchanged by a move it is not a new
    // choice, while an update always goes through the check.
    if (!source || source->value(QStringLiteral("nonFiscal")) != c.after().value(QStringLiteral("nonFiscal")))
        if (Refusal r = nonFiscalNeedsRight(c)) return r;
    return std::nullopt;
}

// A counter ticket is opened empty by its operator, edited while open, and then either
// cancelled (with the right and its audit record) or completed, whole or in parts.
Refusal ticketRules(const Context& c) {
    if (!c.writes()) return std::nullopt;
    const QString status = c.after().value(QStringLiteral("status")).toString();
    const QString was = c.before().value(QStringLiteral("status")).toString();
    // These two run ahead of the branches, so they hold for new, open, paid and closed tickets
    // alike.
    if (Refusal r = noFiscalMembers(c)) return r;
    if (Refusal r = saleTotalUnchanged(c)) return r;

    if (c.req.operation == Operation::Create) {
        if (status == QLatin1String("open")) {
            if (Refusal r = ownOperator(c, std::nullopt)) return r;
            // No known lines are passed, so without the right to reprice each line needs a
            // catalogue price.
            if (Refusal r = linesPriced(c, {})) return r;
            if (Refusal r = discountNeedsRight(c)) return r;
            return nonFiscalNeedsRight(c);
        }
        // A paid part of another ticket that the same commit completes; that one's
        // check covers every part.
        const QString from = c.after().value(QStringLiteral("splitFromTicketId")).toString();
        const QString originalPath = unitCollection(c, QStringLiteral("tickets")) + QLatin1Char('/') + from;
        // Guards the path built above: an empty id names no ticket, and one with a slash would
        // lead to another path. Both readers are needed to see the original before and after.
        const bool named = !from.isEmpty() && !from.contains(QLatin1Char('/')) && c.req.read && c.req.readAfter;
        const std::optional<store::Map> original = named ? c.req.readAfter(originalPath) : std::nullopt;
        const std::optional<store::Map> stored = named ? c.req.read(originalPath) : std::nullopt;
        // Open as stored and completed afterwards shows that this commit is the one completing the
        // original. A part added to a ticket closed earlier fails here.
        if (status != QLatin1String("completed") || !original || !stored ||
            !isText(*stored, QStringLiteral("status"), "open") || !isText(*original, QStringLiteral("status"), "completed"))
            return QStringLiteral("A ticket is opened empty and completed through its own sale.");
        // Compared with the stored original, because the commit may put the paying operator on the
        // original itself.
        if (c.after().value(QStringLiteral("operatorUid")) != stored->value(QStringLiteral("operatorUid")) ||
            c.after().value(QStringLiteral("nonFiscal")) != stored->value(QStringLiteral("nonFiscal")))
            return QStringLiteral("A ticket's part keeps the ticket's operator and fiscal choice.");
        return completionAllowed(c, c.after());
    }

    if (c.req.operation == Operation::Delete) return QStringLiteral("Tickets are cancelled, not deleted.");
    // The operator who takes the payment completes the sale in her own name, so the
    // invoice and the shift that holds the money name the same person.
    const bool paidByWriter = was == QLatin1String("open") && status == QLatin1String("completed") &&
                              c.after().value(QStringLiteral("operatorUid")) == store::Value(c.req.authUid);
    if (!paidByWriter) {
        if (Refusal r = ownOperator(c, std::nullopt)) return r;
    }
    // Operator, total and fiscal fields were compared above, so this adds the status and what was
    // sold. Writes that leave all of these alone still pass.
    if (was != QLatin1String("open")) {
        if (status != was || linesOf(c.after()) != linesOf(c.before()) || !sameDiscount(c.after(), c.before()) ||
            c.after().value(QStringLiteral("nonFiscal")) != c.before().value(QStringLiteral("nonFiscal")))
            return QStringLiteral("A completed or cancelled ticket can no longer be changed.");
        return std::nullopt;
    }
    if (status == QLatin1String("cancelled")) {
        if (!c.right(QStringLiteral("canCancelOrders"), true)) return QStringLiteral("This operator may not cancel tickets.");
        // The audit record must name this ticket's own id as its target.
        if (!auditedInBatch(c, "ticket.cancelled", lastSegment(c.req.path)))
            return QStringLiteral("A ticket is cancelled together with its audit record.");
        return std::nullopt;
    }
    if (status == QLatin1String("completed")) {
        if (Refusal r = completionAllowed(c, c.after())) return r;
        // The ticket itself is the first part; the others are tickets newly made in this commit
        // that name it as their origin. A ticket of 5 pieces passes when it is completed with 2
        // and a new part has 3.
        std::vector<store::Map> parts{c.after()};
        for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("tickets"))))
            if (!d.stored && d.after &&
                d.after->value(QStringLiteral("splitFromTicketId")) == store::Value(lastSegment(c.req.path)))
                parts.push_back(*d.after);
        // Measured against the ticket as stored, so a line cannot be added or repriced in the
        // completing write. This takes the place of linesPriced, which this branch does not call.
        return partsOf(c, c.before(), parts);
    }
    if (status != QLatin1String("open")) return QStringLiteral("A ticket is open, completed or cancelled.");
    // The ticket stays open, so the stored lines serve as known ones and only new prices go to the
    // catalogue.
    if (Refusal r = linesPriced(c, linesOf(c.before()))) return r;
    if (Refusal r = discountNeedsRight(c)) return r;
    return nonFiscalNeedsRight(c);
}

// A non-fiscal invoice of an order that the same commit removes, whole or as one of its
// split parts; fiscal invoices are the fiscal service's.
Refusal invoiceRules(const Context& c) {
    // The table allows only reads and creates here, so anything but a create is a read, which
    // unitMember has already judged.
    if (c.req.operation != Operation::Create) return std::nullopt;
    const QString table = c.after().value(QStringLiteral("tableId")).toString();
    const std::optional<BatchDoc> order =
        table.isEmpty() ? std::nullopt : removedIn(c, unitCollection(c, QStringLiteral("orders")), table);
    // From here on order->stored can be used without a test, since removedIn returns only
    // documents that were stored.
    if (!order) return QStringLiteral("An invoice is made from the order it closes.");
    // The order is handed over as source, so the invoice may carry its round records if they are
    // equal.
    if (Refusal r = fiscalMembersUnchanged(c, order->stored)) return r;
    if (c.after().contains(QStringLiteral("total"))) return QStringLiteral("\"total\" is written by the fiscal service only.");
    if (c.after().value(QStringLiteral("operatorUid")) != order->stored->value(QStringLiteral("operatorUid")))
        return QStringLiteral("An invoice keeps the order's operator.");
    if (Refusal r = completionAllowed(c, c.after())) return r;
    // Invoices the commit makes for the same table are judged together: an order of 5 pieces may
    // close as one invoice of 2 and one of 3, but one of 2 alone is refused.
    std::vector<store::Map> parts{c.after()};
    for (const BatchDoc& d : batchIn(c, unitCollection(c, QStringLiteral("invoices"))))
        if (!d.stored && d.after && d.after->value(QStringLiteral("tableId")) == store::Value(table)) parts.push_back(*d.after);
    return partsOf(c, *order->stored, parts);
}

// A copy of an order that the same commit removes, by an operator with the right, with its
// audit record.
Refusal cancelledOrderRules(const Context& c) {
    if (c.req.operation != Operation::Create) return std::nullopt;
    if (!c.right(QStringLiteral("canCancelOrders"), true)) return QStringLiteral("This operator may not cancel orders.");
    const QString table = c.after().value(QStringLiteral("originalTableId")).toString();
    const std::optional<BatchDoc> order =
        table.isEmpty() ? std::nullopt : removedIn(c, unitCollection(c, QStringLiteral("orders")), table);
    // The copy must have equal lines in the same order and the same sale discount.
    if (!order || linesOf(*order->stored) != linesOf(c.after()) || !sameDiscount(*order->stored, c.after()))
        return QStringLiteral("A cancelled order is the copy of the order it removes.");
    if (Refusal r = fiscalMembersUnchanged(c, order->stored)) return r;
    if (c.after().value(QStringLiteral("cancelledByUid")) != store::Value(c.req.authUid))
        return QStringLiteral("A cancelled order names the operator who cancels it.");
    // The target is the id of this cancelled order's document, not the table's id that
    // originalTableId holds.
    if (!auditedInBatch(c, "order.cancelled", lastSegment(c.req.path)))
        return QStringLiteral("An order is cancelled together with its audit record.");
    return std::nullopt;
}

// A return of a completed sale: with the other returns of that sale, no more of an item
// than was sold, at no more than its price, and no more money than the sale took.
Refusal returnRules(const Context& c) {
    if (c.req.operation != Operation::Create) return std::nullopt;
    // The default is false, unlike the right to cancel: a user document without this field may not
    // record returns.
    if (!c.right(QStringLiteral("canVoidInvoices"), false)) return QStringLiteral("This operator may not record returns.");
    if (Refusal r = noFiscalMembers(c)) return r;
    if (Refusal r = ownOperator(c, std::nullopt)) return r;
    const QString collection = c.after().value(QStringLiteral("sourceCollection")).toString();
    const QString sourceId = c.after().value(QStringLiteral("sourceId")).toString();
    std::optional<store::Map> sale;
    // Only these two collections and an id without a slash may form the path that is read. The
    // reader needs no test, because unitMember has passed, which takes a user document read
    // through it.
    if ((collection == QLatin1String("invoices") || collection == QLatin1String("tickets")) && !sourceId.isEmpty() &&
        !sourceId.contains(QLatin1Char('/')))
        sale = c.req.read(unitCollection(c, collection) + QLatin1Char('/') + sourceId);
    if (!sale || (collection == QLatin1String("tickets") && !isText(*sale, QStringLiteral("status"), "completed")))
        return QStringLiteral("A return names a completed sale of this business unit.");
    if (sale->contains(QStringLiteral("fiscal")))
        return QStringLiteral("A fiscalised sale is returned through its correction invoice.");

    // Gathers the returns to count together: this one, those the commit writes and those already
    // stored. The limits below apply to their sum, so several small returns cannot exceed the
    // sale.
    std::vector<store::Map> returns{c.after()};
    const store::Value& sourceKey = c.after().value(QStringLiteral("sourceId"));
    QSet<QString> counted{c.req.path};
    for (const BatchDoc& d : batchIn(c, collectionOf(c.req.path))) {
        // Noted even when the document does not match: the commit's version replaces the stored
        // one, so the query below must not add the old state again.
        counted.insert(d.path);
        if (d.after && d.after->value(QStringLiteral("sourceId")) == sourceKey) returns.push_back(*d.after);
    }
    if (c.req.query)
        for (const auto& [id, doc] : c.req.query(collectionOf(c.req.path), QStringLiteral("sourceId"), sourceKey))
            if (!counted.contains(collectionOf(c.req.path) + QLatin1Char('/') + id)) returns.push_back(doc);
    // The query matches by sourceId alone, and an invoice and a ticket may share an id. A return
    // of the other collection is emptied, after which it adds no lines and a total of 0.
    for (store::Map& r : returns)
        if (r.value(QStringLiteral("sourceCollection")) != c.after().value(QStringLiteral("sourceCollection"))) r = {};

    for (const store::Map& line : linesOf(c.after())) {
        const double qty = numberOr0(line, QStringLiteral("qty"));
        const store::Value& price = line.value(QStringLiteral("unitPrice"));
        // The comparisons are written negated so that NaN, for which each of them is false, is
        // refused as well.
        if (!(qty > 0) || !std::isfinite(qty) || !price.isNumber() || !(price.toDouble() >= 0))
            return QStringLiteral("A returned line needs a positive quantity and a price.");
        // An item may have been sold at several prices, and the highest is the limit. An item the
        // sale lacks leaves 0 here, and its quantity then fails covers below.
        double highest = 0;
        for (const store::Map& sold : linesOf(*sale))
            if (itemOf(sold) == itemOf(line)) highest = std::max(highest, numberOr0(sold, QStringLiteral("unitPrice")));
        if (price.toDouble() > highest + 1e-6) return QStringLiteral("A returned line costs more than it was sold for.");
    }
    // If 3 were sold and 2 came back earlier, a return of 1 passes, while a return of 2 makes 4
    // and is refused.
    if (!covers(quantities({*sale}), quantities(returns))) return QStringLiteral("More is returned than was sold.");
    const store::Value& total = c.after().value(QStringLiteral("total"));
    if (!total.isNumber() || !(total.toDouble() >= 0)) return QStringLiteral("A return needs its total.");
    double refunded = 0;
    for (const store::Map& r : returns) refunded += numberOr0(r, QStringLiteral("total"));
    // A sale worth 36 with 20 refunded before leaves 16 for this return. The allowance of half a
    // cent absorbs rounding.
    if (refunded > saleValue(*sale) + 0.005) return QStringLiteral("More is refunded than the sale took.");
    return std::nullopt;
}

// The audit log's row allows creates only, so after() is the new record. auditedInBatch tests the
// same field when a cancellation looks for its record.
Refusal auditActorIsCaller(const Context& c) {
    if (c.after().value(QStringLiteral("actorUid")).toString() != c.req.authUid)
        return QStringLiteral("An audit record names its own author.");
    return std::nullopt;
}

// --- the table

struct Rule {
    QString path;     // segments; "{name}" takes any id, "A|B" one of these, "**" the rest
    unsigned access;  // what the rule allows; everything else on its path is refused
    // Order matters: the membership check comes first, and the later ones count on the user
    // document it has found.
    std::vector<Check> checks;
};

// Set during the program's static initialisation, while rules() builds its table from it on first
// call. evaluate must therefore not be called from another file's static initialiser.
const QString kBu = QStringLiteral("companies/{c}/businessUnits/{bu}");

// The first row whose path matches decides, so the row ending in ** must stay last; placed earlier
// it would take orders and tickets away from their own checks. A new collection under a business
// unit falls to that row until it gets one of its own.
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
        {kBu + "/orders/{table}",                                   All,                 {unitMember, orderHeldByCaller, orderRules}},
        {kBu + "/tickets/{id}",                                     Read|Create|Update,  {unitMember, ticketRules}},
        {kBu + "/invoices/{id}",                                    Read|Create,         {unitMember, invoiceRules}},
        {kBu + "/cancelledOrders/{id}",                             Read|Create,         {unitMember, cancelledOrderRules}},
        {kBu + "/returns/{id}",                                     Read|Create,         {unitMember, returnRules}},
        {kBu + "/**",                                               All,                 {unitMember, noFiscalMembers}},
    };
    // clang-format on
    return table;
}

// Fills vars while it walks, so a pattern that fails late leaves entries behind; evaluate passes a
// fresh map for each rule.
bool matches(const QString& pattern, const QStringList& path, QHash<QString, QString>& vars) {
    const QStringList parts = pattern.split(QLatin1Char('/'));
    int i = 0;
    for (; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Needs at least one segment in its place, so the business unit's own document is left to
        // the row that only allows Get.
        if (part == QLatin1String("**")) return i < path.size();
        if (i >= path.size()) return false;
        if (part.startsWith(QLatin1Char('{'))) {
            // Cuts off the braces: {bu} against the segment 12 stores 12 under bu.
            vars.insert(part.mid(1, part.size() - 2), path[i]);
        } else if (!part.split(QLatin1Char('|')).contains(path[i])) {
            return false;
        }
    }
    // A path with segments left over does not match: companies/1/users/2/x is not covered by the
    // users row.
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
        // Refuses at once without trying later rows. Deleting a ticket therefore ends here and
        // never reaches the broader ** row, which allows deletes.
        if (!(rule.access & accessOf(request.operation))) return QStringLiteral("Tills may not do this here.");
        const Context context(request, std::move(vars));
        for (Check check : rule.checks)
            if (Refusal refusal = check(context)) return refusal;
        return std::nullopt;
    }
    // No row matched, so access is refused by default; a new top-level collection needs a row
    // before tills can use it.
    return QStringLiteral("Tills may not reach this path.");
}

}  // namespace tolv::store_rules
