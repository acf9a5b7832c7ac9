/*
 * Applies a group of client commits in one storage transaction, and reads the change log and the
 * documents back out. A savepoint surrounds each commit, so a refused one is undone alone, while
 * an "unavailable" error or an exception of another type fails the whole group. Records go into
 * the cache as commits are applied, but lastSeq_ takes the group's seq and observers are notified
 * only after the storage commit has gone through. Reads go either through the log and lookup(), or
 * straight to stored records that are decoded on the way.
 */
#include <QHash>

#include "platform/store/internal/engine_parts.h"

namespace store::detail {
namespace {

// How long a write id is remembered: a till sends a write again on its next connection,
// so a lost answer is asked for again within this, unless the till stays cut off longer.
constexpr std::int64_t kWriteIdKeepSeconds = 14 * 24 * 3600;
constexpr int kTrimWriteIdsEvery = 1024;

}  // namespace

// What the server's database does for the tills it serves: their numbered commits, the
// change log read from a seq on, and the whole set for a till that must start over.

std::vector<Engine::ClientOutcome> Engine::commitFromClients(std::vector<ClientCommit> commits, const RulesFn& rules) {
    std::vector<ClientOutcome> out(commits.size());
    // Indices of the commits that passed validation. A malformed commit gets its own error here
    // and never enters the transaction.
    std::vector<size_t> todo;
    for (size_t i = 0; i < commits.size(); ++i) {
        try {
            const QString& writeId = commits[i].writeId;
            if (writeId.isEmpty() || writeId.size() > 64)
                fail("invalid-argument", QStringLiteral("A commit needs a write id"));
            for (const auto& w : commits[i].writes) validateWrite(w);
            todo.push_back(i);
        } catch (...) {
            out[i].error = std::current_exception();
        }
    }
    if (todo.empty()) return out;
    syncFromOthers();
    std::vector<Key> keys;  // what the applied ones wrote, in the cache before the transaction ends
    std::int64_t seq = 0;
    storage_.begin();
    try {
        catchUp();
        // Read after catchUp() and inside the transaction, then carried from commit to commit in a
        // local, so a rollback need not restore lastSeq_.
        seq = lastSeq_;
        for (size_t i : todo) {
            ClientCommit& c = commits[i];
            // A repeated id is answered with the seq and time recorded for it; this comes before
            // the rules and the savepoint, so its writes are neither checked nor applied again.
            if (auto seen = storage_.findWriteId(c.writeId)) {
                out[i].done = ServedCommit{seen->seq, seen->time, true};
                continue;
            }
            const Timestamp now = commitTime();
            WriteCheck check;
            if (rules)
                check = [&](RuleRequest::Operation op, const QString& path, const Map* before, const Map* after,
                            const BatchView* batch) { checkRuleFor(rules, c.uid, op, path, before, after, batch); };
            storage_.savepoint();
            try {
                const Stored stored = applyInTransaction(
                    c.writes, c.reads ? &*c.reads : nullptr, now, check,
                    [&](std::int64_t at) {
                        // Runs inside the savepoint: if the commit fails after this, its id is
                        // undone with its writes, and sending it again is not mistaken for a
                        // repeat.
                        storage_.recordWriteId(c.writeId, at, now);
                        if (++servedCommits_ % kTrimWriteIdsEvery == 0)
                            storage_.trimWriteIdsBefore(now.seconds - kWriteIdKeepSeconds);
                    },
                    seq);
                storage_.releaseSavepoint();
                seq = stored.seq;
                // The later commits of the group read what this one left.
                for (const auto& [key, record] : stored.docs) {
                    storeInCache(key.first, key.second, record);
                    keys.push_back(key);
                }
                out[i].done = ServedCommit{stored.seq, now, false};
            } catch (const StoreException& e) {
                if (e.code() == QLatin1String("unavailable")) throw;  // the transaction is gone with the connection
                storage_.rollbackToSavepoint();
                out[i].error = std::current_exception();
            }
        }
        trimLogAfterCommit(seq);
        storage_.commit();
    } catch (...) {
        storage_.rollback();
        // The cache already holds records of commits that have just been undone, so each of their
        // keys is overwritten with null.
        for (const auto& [parent, id] : keys) storeInCache(parent, id, nullptr);
        const std::exception_ptr error = std::current_exception();
        // Say commit 0 was refused by a rule, 1 was applied and 2 met "unavailable": 0 keeps its
        // refusal, while 1 loses its result and gets the same error as 2.
        for (size_t i : todo) out[i] = ClientOutcome{ServedCommit{}, out[i].error ? out[i].error : error};
        return out;
    }
    lastSeq_ = seq;
    markChanged(keys);
    notifyObservers();
    return out;
}

std::int64_t Engine::changesAfter(std::int64_t seq, int maxDocs,
                                  const std::function<void(const QString&, const QString&, const DocPtr&)>& fn) {
    syncFromOthers();
    std::vector<Key> order;
    QHash<QString, int> seen;
    std::int64_t upTo = seq;
    bool full = false;
    // With maxDocs 2 and the log A at 5, B at 6, A at 7, C at 8, this lists A and B and returns 7.
    // Once full, even rows of listed documents are ignored, or upTo would move past C.
    storage_.changesSince(seq, [&](std::int64_t s, QString parent, QString id) {
        if (full) return;
        const QString path = parent + QLatin1Char('/') + id;
        if (!seen.contains(path)) {
            if (static_cast<int>(order.size()) >= maxDocs) {
                full = true;
                return;
            }
            seen.insert(path, static_cast<int>(order.size()));
            order.emplace_back(std::move(parent), std::move(id));
        }
        upTo = s;
    });
    // Looked up after the scan, so a document logged several times is passed once, in the order of
    // its first change.
    for (const auto& [parent, id] : order) fn(parent, id, lookup(parent, id));
    return upTo;
}

std::int64_t Engine::headSeq() { return storage_.headSeq(); }
std::int64_t Engine::trimmedUpTo() { return storage_.trimmedUpTo(); }

void Engine::forEachDocument(const std::function<void(const QString&, const QString&, const DocPtr&)>& fn) {
    storage_.forEachDocument([&](const QString& parent, const QString& id, std::int64_t version, const char* body, int size) {
        // Decoded from the stored bytes, without going through lookup().
        fn(parent, id, decodeRecord(id, body, size, version));
    });
}

int Engine::documentsAfter(const QString& parent, const QString& id, int limit,
                           const std::function<void(const QString&, const QString&, const DocPtr&)>& fn) {
    return storage_.documentsAfter(parent, id, limit,
                                   [&](const QString& p, const QString& i, std::int64_t version, const char* body, int size) {
                                       fn(p, i, decodeRecord(i, body, size, version));
                                   });
}

}  // namespace store::detail
