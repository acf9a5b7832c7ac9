#pragma once
// The arguments the sales functions take, checked before anything is read or written
// (a failed check throws CallError INVALID_ARGUMENT naming the argument), and the sale
// amounts as the till computes them.
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "cloud/server/call_args.h"
#include "platform/store/value.h"

namespace cloud::fiscal {

// A document id or path segment: non-empty text, at most 128 characters, no slash.
QString requireId(const CallArgs& args, const QString& key);
// The operation id that makes a fiscal call idempotent: 1 to 64 of [A-Za-z0-9_-].
QString requireOpId(const CallArgs& args);
// The bounds of a venue's amounts: what a line may hold and what a total may reach.
inline constexpr double kMinQuantity = 0.001;
inline constexpr double kMaxQuantity = 10000;
inline constexpr double kMaxUnitPrice = 10000000;
inline constexpr double kMaxTotal = 1000000000;
// How far a split's quantities and discount shares may stray from the sale's.
inline constexpr double kSplitTolerance = 0.005;

// Whole cents, halves away from zero; only for checked amounts (finite, within kMaxTotal).
qint64 centsOf(double amount);
// An amount made at the service, rounded once to whole cents; INVALID_ARGUMENT naming the
// field when it is not finite or beyond kMaxTotal either way.
double checkedTotal(double amount, const QString& field);

// A finite number from 0 to kMaxTotal.
double requireAmount(const CallArgs& args, const QString& key);
// A text that is one of the allowed values.
QString requireOneOf(const CallArgs& args, const QString& key, const QStringList& allowed);
// A text that may be empty, at most maxLength characters.
QString requireText(const CallArgs& args, const QString& key, int maxLength = 1000);

// The seven payment method codes and the six return reason codes.
const QStringList& paymentMethodCodes();
const QStringList& returnReasonCodes();

// The buyer of an e-invoice as the service takes it ("buyerIDNum", "buyerName", ...),
// turned into the buyer map of sale documents ("nipt", "name", "address", "town",
// "country"); none when the call has no "buyer".
std::optional<store::Map> optionalBuyer(const CallArgs& args);

struct SplitGroup {
    store::List lines;  // line maps in the documents' key order
    double discountShare = 0;
    QString paymentMethod;
};
// "groups": 1 to 20 maps, each with at least one line, a discount share and one of the
// payment method codes.
std::vector<SplitGroup> requireGroups(const CallArgs& args);

// Checks the groups against the stored sale: together they hold exactly its lines
// (item, round, note, unit price and quantity, FAILED_PRECONDITION when not: the sale
// changed or the split is not of it), every discount is shared out to its amount and no
// group's share exceeds its lines (INVALID_ARGUMENT), each within kSplitTolerance. Gives
// the groups with their lines rebuilt from the stored lines, so that descriptions and VAT
// are the sale's, with the groups' quantities and line discounts.
std::vector<SplitGroup> matchGroupsToSale(const store::Map& sale, const std::vector<SplitGroup>& groups);

// Sets a group's lines, payment method and discount share (as a "value" discount, or
// none) on a sale document.
void applyGroup(store::Map& sale, const SplitGroup& group);

// The document form of a JSON value; whole numbers become integers.
store::Value valueFromJson(const QJsonValue& json);

// Amounts as the till computes them from a document's values: a line's gross less its
// discount, the lines' sum, and that sum less the whole-sale discount, rounded once to
// whole cents. Entries that are not maps are skipped. Every amount read is checked as an
// argument would be (INVALID_ARGUMENT naming the field and the line), so that a stored
// sale with a price of text, below 0, NaN or beyond the bounds is never fiscalised.
double lineNet(const store::Map& line);
double linesSubtotal(const store::List& lines);
double saleTotal(const store::Map& sale);
// The lines of a sale document ("lines"; none when absent or not a list).
store::List linesOf(const store::Map& sale);

}  // namespace cloud::fiscal
