#pragma once
// The deployment's rules for what a till may read and write in the document database,
// as one table (deployment_rules.cpp). The database asks them on every client read and
// write; the local cloud writes as administrator and is not asked.
//
// In short: nobody signed in reads or writes nothing; an operator reaches only the
// companies whose user document it has and, below a business unit, only the units that
// document lists; a table's order held by another operator is refused; cancelling a
// ticket or an order, a discount, marking a sale non-fiscal and recording a return need
// the right in the user document; the fiscal members of a sale are the cloud's alone.
#include <QString>
#include <optional>

#include "platform/store/types.h"

namespace tolv::store_rules {

// None to allow, or the reason of the refusal ("permission-denied" carries it).
std::optional<QString> evaluate(const store::RuleRequest& request);

}  // namespace tolv::store_rules
