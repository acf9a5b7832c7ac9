#include <QHash>
#include <chrono>

#include "platform/async/event_loop.h"

#include "platform/store/internal/codec.h"
#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/index_key.h"

namespace store::detail {
namespace {

constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
// Changes kept for connections that fall behind; one further behind reloads everything.
constexpr std::int64_t kChangeLogKeep = 20000;

}  // namespace

Timestamp Engine::commitTime() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(async::Scheduler::instance().now().time_since_epoch()).count();
    std::int64_t s = us / 1'000'000;
    std::int64_t rem = us % 1'000'000;
    if (rem < 0) {
        rem += 1'000'000;
        --s;
    }
    return Timestamp{s, static_cast<std::int32_t>(rem * 1000)};
}

async::Future<void> Engine::commit(std::vector<Write> writes, const std::vector<ReadVersion>* reads) {
    struct Touched {
        QString parent;
        QString id;
        DocPtr before;                     // as stored before this commit
        std::shared_ptr<const Map> after;  // nullptr: deleted
    };
    std::vector<Touched> touched;
    std::vector<Key> keys;
    try {
        for (const auto& w : writes) validateWrite(w);
        if (writes.empty() && !reads) return async::makeReady();
        const Timestamp now = commitTime();
        storage_.begin();
        try {
            catchUp();
            if (reads) {
                for (const auto& r : *reads) {
                    const DocPtr current = lookup(r.parent, r.id);
                    if ((current ? current->version : 0) != r.version)
                        fail("aborted", QStringLiteral("%1/%2 changed during the transaction").arg(r.parent, r.id));
                }
            }
            QHash<QString, int> index;
            for (const auto& w : writes) {
                const QString path = w.path();
                auto it = index.find(path);
                Touched* t;
                if (it == index.end()) {
                    DocPtr stored = lookup(w.parent, w.id);
                    touched.push_back(Touched{w.parent, w.id, stored, stored ? stored->data : nullptr});
                    index.insert(path, static_cast<int>(touched.size()) - 1);
                    t = &touched.back();
                } else {
                    t = &touched[*it];
                }
                const Map* before = t->after.get();
                std::optional<Map> after = applyWrite(w, before, now);
                if (!settings_.admin && rules_) {
                    RuleRequest::Operation op = RuleRequest::Operation::Delete;
                    if (after) op = before ? RuleRequest::Operation::Update : RuleRequest::Operation::Create;
                    checkRule(op, path, before, after ? &*after : nullptr);
                }
                t->after = after ? std::make_shared<const Map>(std::move(*after)) : nullptr;
            }
            std::int64_t seq = lastSeq_;
            for (auto& t : touched) {
                seq = storage_.logChange(t.parent, t.id);
                if (t.after) {
                    const QByteArray body = encodeDocument(*t.after);
                    if (body.size() > kMaxDocumentBytes)
                        fail("invalid-argument",
                             QStringLiteral("%1/%2 exceeds the maximum document size").arg(t.parent, t.id));
                    storage_.put(t.parent, t.id, body, seq, *t.after);
                    auto rec = std::make_shared<DocRecord>();
                    rec->id = t.id;
                    rec->data = t.after;
                    rec->version = seq;
                    rec->bytes = decodedSize(*t.after);
                    t.before = rec;  // from here on: the record to cache
                } else {
                    storage_.remove(t.parent, t.id);
                    t.before = nullptr;
                }
            }
            if (++commitCount_ % 256 == 0) storage_.trimChangesUpTo(seq - kChangeLogKeep);
            storage_.commit();
            lastSeq_ = seq;
        } catch (...) {
            storage_.rollback();
            throw;
        }
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }

    PendingWrite pw;
    for (auto& t : touched) {
        storeInCache(t.parent, t.id, t.before);
        ++pendingCount_[t.parent][t.id];
        keys.emplace_back(t.parent, t.id);
    }
    pw.keys = keys;
    async::Future<void> done = pw.promise.future();
    pending_.push_back(std::move(pw));
    markChanged(keys);
    if (online_) scheduleAck();
    return done;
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
                if (it->second.empty()) pendingCount_.erase(it);
            }
            keys.push_back(k);
        }
    }
    markChanged(keys);
    for (auto& pw : acked) pw.promise.setValue();
}

void Engine::setNetworkEnabled(bool enabled) {
    if (online_ == enabled) return;
    online_ = enabled;
    markAllMetadata();
    if (online_) scheduleAck();
}

}  // namespace store::detail
