#pragma once
// The till's fiscal queue: one list of PendingFiscalOp per business unit, kept as JSON
// text in the preferences so that it survives a lost connection and a restart.
//
// Every operation, reads included, runs through one chain: each is applied completely, in
// the order requested, before the next one reads the list, so that the repository
// appending while the processor updates or removes never loses or revives an operation.
//
// An element that cannot be read is never allowed to take the valid operations down with
// it: it is skipped, written to the debug log, and its text moved to the business unit's
// "unreadable" key beside the queue, where it stays.
#include <QString>
#include <memory>
#include <vector>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "platform/async/future.h"

namespace prefs {
class Preferences;
}

namespace tolv {

class FiscalQueueRepository {
public:
    // scheduler: the clock of the set-aside records; nullptr uses Scheduler::instance().
    explicit FiscalQueueRepository(std::shared_ptr<prefs::Preferences> prefs, async::Scheduler* scheduler = nullptr);

    // The stored operations, oldest first; empty when nothing was ever stored.
    async::Future<std::vector<PendingFiscalOp>> list(const QString& businessUnitId);
    // Appends at the end.
    async::Future<void> enqueue(const QString& businessUnitId, PendingFiscalOp op);
    // Appends unless an operation with the same function name and the same entity id
    // (present on both) is queued; test and append are one change. True when appended.
    async::Future<bool> enqueueUnlessQueued(const QString& businessUnitId, PendingFiscalOp op);
    // Replaces every stored operation with op's id in place; no match stores the list back.
    async::Future<void> update(const QString& businessUnitId, PendingFiscalOp op);
    // Removes every stored operation with that id.
    async::Future<void> remove(const QString& businessUnitId, QString id);

    // "pending_fiscal_ops_" + the business unit id.
    static QString _key(const QString& businessUnitId);
    // Where unreadable queue text is kept: "unreadable_fiscal_ops_" + the business unit id.
    // A JSON array of {"setAsideAt": local ISO time, "reason": text, "text": the raw text}.
    static QString unreadableKey(const QString& businessUnitId);

    // True when a and b concern the same call for the same table, ticket or sale.
    static bool isDuplicate(const PendingFiscalOp& a, const PendingFiscalOp& b);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tolv
