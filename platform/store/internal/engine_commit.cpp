/*
 * Turns a list of writes into one atomic, logged commit and later acknowledges it. Inside a
 * storage transaction the engine catches up, compares the read versions, works out and checks the
 * final state of each document, then logs and stores it. The cache and lastSeq_ take in the new
 * records only after the transaction succeeds. Acknowledgement is a separate step: pending_ holds
 * the promises and pendingCount_ the documents they cover until a later loop turn, or for as long
 * as the engine is offline.
 */
#include <QHash>
#include <chrono>

#include "platform/async/event_loop.h"

#include "platform/store/internal/codec.h"
#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/index_key.h"

namespace store::detail {
namespace {

// Limits the encoded body, not the decoded size; exactly 1,048,576 bytes still passes.
constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
// Changes kept for connections that fall behind; one further behind reloads everything.
constexpr std::int64_t kChangeLogKeep = 20000;

}  // namespace

Timestamp Engine::commitTime() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(async::Scheduler::instance().now().time_since_epoch()).count();
    std::int64_t s = us / 1'000'000;
    std::int64_t rem = us % 1'000'000;
    // Division truncates toward zero, so times before the epoch need a borrow: -1 µs gives s = 0
    // and rem = -1, corrected to s = -1 and rem = 999,999. The nanosecond part thus stays within 0
    // to 999,999,000.
    if (rem < 0) {
        rem += 1'000'000;
        --s;
    }
    return Timestamp{s, static_cast<std::int32_t>(rem * 1000)};
}

// Writes to storage but leaves the cache alone, since the surrounding transaction may still roll
// back. An oversized document throws, which undoes the whole commit.
DocPtr Engine::putDocument(const Key& key, const std::shared_ptr<const Map>& data, std::int64_t version) {
    if (!data) {
        storage_.remove(key.first, key.second);
        return nullptr;
    }
    const QByteArray body = encodeDocument(*data);
    if (body.size() > kMaxDocumentBytes)
        fail("invalid-argument", QStringLiteral("%1/%2 exceeds the maximum document size").arg(key.first, key.second));
    storage_.put(key.first, key.second, body, version, *data);
    auto rec = std::make_shared<DocRecord>();
    rec->id = key.second;
    rec->data = data;
    rec->version = version;
    // The decoded size is what the cache budget counts, not the length of the stored body.
    rec->bytes = decodedSize(*data);
    return rec;
}

// Works only in memory: nothing is stored until every write has been applied and every check
// passed. touched and stored run in parallel, and index gives a path's position in both.
Engine::Applied Engine::applyAll(const std::vector<Write>& writes, Timestamp now, const WriteCheck& check) {
    Applied touched;
    std::vector<std::shared_ptr<const Map>> stored;  // as before the commit, by position in touched
    QHash<QString, int> index;
    for (const auto& w : writes) {
        const QString path = w.path();
        // Positions are kept rather than pointers, because touched may reallocate as it grows.
        auto it = index.find(path);
        std::pair<Key, std::shared_ptr<const Map>>* t;
        if (it == index.end()) {
            DocPtr record = lookup(w.parent, w.id);
            touched.emplace_back(Key{w.parent, w.id}, record ? record->data : nullptr);
            stored.push_back(touched.back().second);
            index.insert(path, static_cast<int>(touched.size()) - 1);
            t = &touched.back();
        } else {
            t = &touched[*it];
        }
        // A second write to the same document builds on the first one's result, not on the stored
        // state.
        std::optional<Map> after = applyWrite(w, t->second.get(), now);
        t->second = after ? std::make_shared<const Map>(std::move(*after)) : nullptr;
    }
    // The rules judge what the commit leaves, so that a delete and a re-create, or one
    // member written twice, are judged as the one change they make together.
    if (check) {
        const BatchView batch{&touched, &index};
        for (std::size_t i = 0; i < touched.size(); ++i) {
            const Map* before = stored[i].get();
            const Map* after = touched[i].second.get();
            if (!before && !after) continue;  // made and removed again: nothing is left
            // The operation follows from the first and last states: deleting a stored document and
            // setting it again counts as one Update, and setting a missing one twice as one
            // Create.
            RuleRequest::Operation op = RuleRequest::Operation::Delete;
            if (after) op = before ? RuleRequest::Operation::Update : RuleRequest::Operation::Create;
            check(op, touched[i].first.first + QLatin1Char('/') + touched[i].first.second, before, after, &batch);
        }
    }
    return touched;
}

Engine::Stored Engine::applyInTransaction(const std::vector<Write>& writes, const std::vector<ReadVersion>* reads,
                                          Timestamp now, const WriteCheck& check,
                                          const std::function<void(std::int64_t)>& extra, std::int64_t lastSeq) {
    Stored out;
    if (reads) {
        for (const auto& r : *reads) {
            const DocPtr current = lookup(r.parent, r.id);
            // Version 0 stands for a missing document, so a transaction that read "not there"
            // aborts if the document has been created since.
            if ((current ? current->version : 0) != r.version)
                fail("aborted", QStringLiteral("%1/%2 changed during the transaction").arg(r.parent, r.id));
        }
    }
    Applied touched = applyAll(writes, now, check);
    std::int64_t seq = lastSeq;
    // Each touched document, deleted ones included, gets its own log entry, whose number becomes
    // its version. If the log goes on from 40 with three documents, they get 41, 42 and 43, and
    // the commit's seq is 43. With none touched, seq stays at lastSeq.
    for (auto& [key, after] : touched) {
        seq = storage_.logChange(key.first, key.second);
        out.docs.emplace_back(key, putDocument(key, after, seq));
    }
    // Runs inside the transaction, so an exception from it undoes the commit too.
    if (extra) extra(seq);
    out.seq = seq;
    return out;
}

void Engine::trimLogAfterCommit(std::int64_t seq) {
    // Trims on every 256th call: at seq 50000, entries up to 30000 go. A connection that had not
    // read that far finds a gap and reloads everything.
    if (++commitCount_ % 256 == 0) storage_.trimChangesUpTo(seq - kChangeLogKeep);
}

Engine::Stored Engine::storeCommit(const std::vector<Write>& writes, const std::vector<ReadVersion>* reads,
                                   Timestamp now, const WriteCheck& check,
                                   const std::function<void(std::int64_t)>& extra) {
    Stored out;
    storage_.begin();
    try {
        // Must come before the version checks: lookup trusts the cache, so without this a read
        // version could be compared with a record another connection has already replaced.
        catchUp();
        out = applyInTransaction(writes, reads, now, check, extra, lastSeq_);
        trimLogAfterCommit(out.seq);
        storage_.commit();
        // Moves past this commit's own entries, so the next catch-up doesn't take them for someone
        // else's changes.
        lastSeq_ = out.seq;
    } catch (...) {
        storage_.rollback();
        throw;
    }
    // Only now, since a rollback would otherwise leave records in the cache that were never
    // stored. A nullptr record removes the document from it.
    for (const auto& [key, record] : out.docs) storeInCache(key.first, key.second, record);
    notifyObservers();
    return out;
}

// Failures come back through the future, not as exceptions. Success means acknowledged, which is
// later than stored: the data is already committed when the future is handed out.
async::Future<void> Engine::commit(std::vector<Write> writes, const std::vector<ReadVersion>* reads) {
    if (closed_) return async::makeFailed<void>(closedError());
    if (net_) return netCommit(std::move(writes), reads);
    std::vector<Key> keys;
    try {
        for (const auto& w : writes) validateWrite(w);
        // Reads without writes still go on, as their versions have to be checked.
        if (writes.empty() && !reads) return async::makeReady();
        WriteCheck check;
        if (!settings_.admin && rules_)
            check = [this](RuleRequest::Operation op, const QString& path, const Map* before, const Map* after,
                           const BatchView* batch) { checkRule(op, path, before, after, batch); };
        const Stored stored = storeCommit(writes, reads, commitTime(), check, nullptr);
        for (const auto& [key, record] : stored.docs) {
            // A count, not a flag: two unacknowledged commits to one document make 2, and it stays
            // pending until both are acknowledged.
            ++pendingCount_[key.first][key.second];
            keys.push_back(key);
        }
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }

    PendingWrite pw;
    pw.keys = keys;
    async::Future<void> done = pw.promise.future();
    pending_.push_back(std::move(pw));
    markChanged(keys);
    // While offline, the write waits in pending_ until setNetworkEnabled(true) schedules the
    // acknowledgement.
    if (online_) scheduleAck();
    return done;
}

void Engine::notifyObservers() {
    // Several commits in one loop turn share a single posted call.
    if (changeObservers_.empty() || observersPosted_) return;
    observersPosted_ = true;
    // A weak pointer, so the posted task doesn't keep the engine alive.
    std::weak_ptr<Engine> weak = weak_from_this();
    async::post([weak] {
        auto e = weak.lock();
        if (!e) return;
        // Cleared before the observers run, so a commit made by one of them posts a new round. The
        // list is copied because an observer may add another while it is being walked.
        e->observersPosted_ = false;
        const auto observers = e->changeObservers_;
        for (const auto& fn : observers) fn();
    });
}

void Engine::scheduleAck() {
    if (ackPosted_) return;
    ackPosted_ = true;
    std::weak_ptr<Engine> weak = weak_from_this();
    async::post([weak] {
        if (auto e = weak.lock()) e->acknowledgeAll();
    });
}

void Engine::acknowledgeAll() {
    ackPosted_ = false;
    // The engine may have gone offline, or been closed, between the post and this turn; the writes
    // then aren't acknowledged here.
    if (!online_ || pending_.empty()) return;
    auto acked = std::move(pending_);
    pending_.clear();
    std::vector<Key> keys;
    for (auto& pw : acked) {
        for (const auto& k : pw.keys) {
            auto it = pendingCount_.find(k.first);
            if (it != pendingCount_.end()) {
                auto jt = it->second.find(k.second);
                if (jt != it->second.end() && --jt->second <= 0) it->second.erase(jt);
                // Empty inner maps are removed, so the counts don't grow with each collection ever
                // written to.
                if (it->second.empty()) pendingCount_.erase(it);
            }
            keys.push_back(k);
        }
    }
    markChanged(keys);
    // Completed last, so code waiting on a commit finds its documents no longer counted for it.
    for (auto& pw : acked) pw.promise.setValue();
}

void Engine::setNetworkEnabled(bool enabled) {
    if (closed_) return;
    if (net_) {
        netSetEnabled(enabled);
        return;
    }
    if (online_ == enabled) return;
    online_ = enabled;
    // Going on or offline changes the metadata of every snapshot, even where no document changed.
    markAllMetadata();
    if (online_) scheduleAck();
}

}  // namespace store::detail
