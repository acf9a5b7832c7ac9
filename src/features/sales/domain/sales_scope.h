#pragma once
// Where a sale operation works: one business unit of one company. Plain record, no I/O.
#include <QString>
#include <type_traits>
#include <utility>

#include "features/pairing/domain/paired_device.h"

namespace tolv {

struct SalesScope {
    // A constructor, not an aggregate: GCC 12 destroys a braced aggregate temporary twice
    // when it is an argument of an awaited call ("co_await repo->op({co, bu}, …)").
    SalesScope() = default;
    SalesScope(QString companyId, QString businessUnitId)
        : companyId(std::move(companyId)), businessUnitId(std::move(businessUnitId)) {}

    // The unit the till is paired with.
    static SalesScope of(const PairedDevice& device) { return {device.companyId, device.businessUnitId}; }

    bool operator==(const SalesScope&) const = default;

    QString companyId;
    QString businessUnitId;
};
static_assert(!std::is_aggregate_v<SalesScope>);

}  // namespace tolv
