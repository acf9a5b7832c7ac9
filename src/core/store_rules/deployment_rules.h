#pragma once
// The deployment's rules for what a till may read and write in the document database,
// as one table (deployment_rules.cpp). The database asks them on every client read and
// write; the local cloud writes as administrator and is not asked.
//
// In short: nobody signed in reads or writes nothing; an operator reaches only the
// companies whose user document it has and, below a business unit, only the units that
// document lists; a table's order held by another operator is refused. Each document is
// judged once per commit, on what the whole commit leaves of it, and may look at the
// other documents of the same commit: an order leaves its table only when invoiced,
// moved, merged or cancelled (with the right and its audit record) in that commit; a
// sale names its own operator; lines sell a positive quantity at a catalogue price (or
// the price they had); a discount, a non-fiscal sale and a return need the right in the
// user document; a completion is fiscal or non-fiscal by flag and right; returns of a sale
// add up to no more than it sold; the fiscal members of a sale are the cloud's alone.
#include <QString>
#include <optional>

#include "platform/store/types.h"

namespace tolv::store_rules {

// None to allow, or the reason of the refusal ("permission-denied" carries it).
std::optional<QString> evaluate(const store::RuleRequest& request);

}  // namespace tolv::store_rules
