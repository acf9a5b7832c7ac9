#include <QDebug>
#include <QHash>
#include <algorithm>
#include <chrono>

#include "platform/async/event_loop.h"
#include "platform/store/internal/engine_parts.h"

namespace store::detail {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

int Engine::listenDocument(const QString& parent, const QString& id, bool includeMetadata,
                           async::Handlers<DocumentSnapshot> handlers) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->isDocument = true;
    l->includeMetadata = includeMetadata;
    l->parent = parent;
    l->docId = id;
    l->onDocument = std::move(handlers);
    listeners_.emplace(l->id, l);
    scheduleFlush();
    updatePollTimer();
    return l->id;
}

int Engine::listenQuery(std::shared_ptr<const QuerySpec> shape, bool includeMetadata,
                        async::Handlers<QuerySnapshot> handlers) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->includeMetadata = includeMetadata;
    l->shape = std::move(shape);
    l->onQuery = std::move(handlers);
    listeners_.emplace(l->id, l);
    scheduleFlush();
    updatePollTimer();
    return l->id;
}

void Engine::unlisten(int listenerId) {
    listeners_.erase(listenerId);
    updatePollTimer();
}

void Engine::updatePollTimer() {
    if (listeners_.empty()) {
        pollTimer_.reset();
        return;
    }
    if (pollTimer_) return;
    pollTimer_ = std::make_unique<async::Timer>(async::Scheduler::instance());
    std::weak_ptr<Engine> weak = weak_from_this();
    pollTimer_->startPeriodic(kPollInterval, [weak] {
        if (auto e = weak.lock()) {
            try {
                e->syncFromOthers();
            } catch (...) {
                e->failAllListeners(std::current_exception());
            }
        }
    });
}

void Engine::markChanged(const std::vector<Key>& keys) {
    if (keys.empty() || listeners_.empty()) return;
    for (auto& [id, l] : listeners_) {
        if (l->isDocument) {
            for (const auto& k : keys)
                if (k.second == l->docId && k.first == l->parent) {
                    l->dirty = true;
                    break;
                }
        } else {
            for (const auto& k : keys)
                if (k.first == l->shape->collection) {
                    l->changedIds.insert(k.second);
                    l->dirty = true;
                }
        }
    }
    scheduleFlush();
}

void Engine::markAllMetadata() {
    for (auto& [id, l] : listeners_) l->dirty = true;
    scheduleFlush();
}

void Engine::scheduleFlush() {
    if (flushPosted_ || listeners_.empty()) return;
    flushPosted_ = true;
    std::weak_ptr<Engine> weak = weak_from_this();
    async::post([weak] {
        if (auto e = weak.lock()) e->flush();
    });
}

void Engine::flush() {
    flushPosted_ = false;
    try {
        syncFromOthers();
    } catch (...) {
        failAllListeners(std::current_exception());
        return;
    }
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, l] : listeners_)
        if (l->dirty) ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;  // cancelled by an earlier handler
        std::shared_ptr<Listener> l = it->second;
        l->dirty = false;
        try {
            if (l->isDocument)
                refreshDocument(*l);
            else
                refreshQuery(*l);
        } catch (...) {
            failListener(*l, std::current_exception());
        }
    }
}

void Engine::failListener(Listener& l, std::exception_ptr e) {
    const int id = l.id;
    auto onError = l.isDocument ? l.onDocument.onError : l.onQuery.onError;
    listeners_.erase(id);
    updatePollTimer();
    if (onError) onError(e);
}

// Snapshots that can no longer be brought up to date end with the error (a listener
// error ends that listener, as every other one does), so no screen stays silently stale.
void Engine::failAllListeners(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        qWarning().noquote() << "Database" << file_ << "cannot be read; its listeners end:" << x.what();
    } catch (...) {
        qWarning().noquote() << "Database" << file_ << "cannot be read; its listeners end";
    }
    std::vector<int> ids;
    for (const auto& [id, l] : listeners_) ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;  // cancelled by an earlier handler
        std::shared_ptr<Listener> l = it->second;
        failListener(*l, e);
    }
}

void Engine::refreshDocument(Listener& l) {
    DocPtr doc = lookup(l.parent, l.docId);
    const QString path = l.parent + QLatin1Char('/') + l.docId;
    checkRule(RuleRequest::Operation::Get, path, doc ? doc->data.get() : nullptr, nullptr);
    const SnapshotMetadata meta = metadataFor(l.parent, l.docId);
    bool changed = !l.started;
    if (!changed) {
        const bool had = l.lastDoc != nullptr, has = doc != nullptr;
        if (had != has)
            changed = true;
        else if (has && l.lastDoc->version != doc->version && !(*l.lastDoc->data == *doc->data))
            changed = true;
    }
    const bool metaChanged = meta != l.lastMeta;
    l.lastDoc = doc;
    if (!changed && !(metaChanged && l.includeMetadata)) {
        l.lastMeta = meta;
        return;
    }
    l.started = true;
    l.lastMeta = meta;
    if (l.onDocument.onData)
        l.onDocument.onData(Access::snapshot(shared_from_this(), l.parent, l.docId, doc ? doc->data : nullptr, meta));
}

void Engine::refreshQuery(Listener& l) {
    const QuerySpec& q = *l.shape;
    checkRule(RuleRequest::Operation::List, q.collection, nullptr, nullptr);
    struct Change {
        DocumentChange::Type type;
        DocPtr oldDoc;
        Entry next;
    };
    std::vector<Change> changes;
    std::vector<Entry> silent;  // same content, new record or pending flag: no change reported
    auto classify = [&](const Entry* old, const Entry* now) {
        if (old && !now) {
            changes.push_back(Change{DocumentChange::Type::Removed, old->doc, Entry{}});
        } else if (!old && now) {
            changes.push_back(Change{DocumentChange::Type::Added, nullptr, *now});
        } else if (old && now) {
            const bool contentChanged = old->doc->version != now->doc->version && !(*old->doc->data == *now->doc->data);
            if (contentChanged || (old->pending != now->pending && l.includeMetadata))
                changes.push_back(Change{DocumentChange::Type::Modified, old->doc, *now});
            else if (old->doc != now->doc || old->pending != now->pending)
                silent.push_back(*now);
        }
    };

    std::optional<std::vector<Entry>> fresh;
    if (l.full || !l.started || q.limit) {
        q.validateForRun();
        const auto docs = detail::runQuery(q, ensureCollection(q.collection).docs);
        fresh.emplace();
        fresh->reserve(docs.size());
        for (const auto& d : docs) fresh->push_back(Entry{d, isPending(q.collection, d->id)});
        QHash<QString, int> oldIndex, newIndex;
        for (int i = 0; i < static_cast<int>(l.results.size()); ++i) oldIndex.insert(l.results[i].doc->id, i);
        for (int i = 0; i < static_cast<int>(fresh->size()); ++i) newIndex.insert((*fresh)[i].doc->id, i);
        for (const auto& e : l.results)
            if (!newIndex.contains(e.doc->id)) classify(&e, nullptr);
        for (const auto& e : *fresh) {
            auto it = oldIndex.find(e.doc->id);
            classify(it == oldIndex.end() ? nullptr : &l.results[*it], &e);
        }
    } else {
        Collection& c = ensureCollection(q.collection);
        for (const QString& id : l.changedIds) {
            const Entry* old = nullptr;
            for (const auto& e : l.results)
                if (e.doc->id == id) {
                    old = &e;
                    break;
                }
            DocPtr doc;
            auto it = std::lower_bound(c.docs.begin(), c.docs.end(), id, idLess);
            if (it != c.docs.end() && (*it)->id == id && matches(q, **it)) doc = *it;
            Entry now{doc, doc ? isPending(q.collection, id) : false};
            classify(old, doc ? &now : nullptr);
        }
    }
    l.changedIds.clear();
    l.full = false;

    // Removals first, then additions, then modifications, each in query order; the
    // indexes follow the list as each change is applied in turn.
    auto less = [&q](const DocPtr& a, const DocPtr& b) { return compareInQuery(q, *a, *b) < 0; };
    std::stable_sort(changes.begin(), changes.end(), [&](const Change& a, const Change& b) {
        auto rank = [](DocumentChange::Type t) { return t == DocumentChange::Type::Removed ? 0 : (t == DocumentChange::Type::Added ? 1 : 2); };
        if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type);
        const DocPtr& da = a.type == DocumentChange::Type::Removed ? a.oldDoc : a.next.doc;
        const DocPtr& db = b.type == DocumentChange::Type::Removed ? b.oldDoc : b.next.doc;
        return less(da, db);
    });
    for (const auto& s : silent)
        for (auto& e : l.results)
            if (e.doc->id == s.doc->id) {
                e = s;
                break;
            }
    std::vector<DocumentChange> out;
    out.reserve(changes.size());
    auto self = shared_from_this();
    for (auto& c : changes) {
        int oldIdx = -1, newIdx = -1;
        if (c.type != DocumentChange::Type::Added) {
            for (size_t i = 0; i < l.results.size(); ++i)
                if (l.results[i].doc->id == c.oldDoc->id) {
                    oldIdx = static_cast<int>(i);
                    break;
                }
            if (oldIdx >= 0) l.results.erase(l.results.begin() + oldIdx);
        }
        if (c.type != DocumentChange::Type::Removed) {
            auto pos = std::lower_bound(l.results.begin(), l.results.end(), c.next.doc,
                                        [&](const Entry& e, const DocPtr& d) { return less(e.doc, d); });
            newIdx = static_cast<int>(pos - l.results.begin());
            l.results.insert(pos, c.next);
        }
        const Entry& shown = c.type == DocumentChange::Type::Removed ? Entry{c.oldDoc, false} : c.next;
        DocumentChange dc;
        dc.type = c.type;
        dc.doc = Access::snapshot(self, q.collection, shown.doc->id, shown.doc->data,
                                  SnapshotMetadata{!online_, c.type == DocumentChange::Type::Removed ? false : shown.pending});
        dc.oldIndex = oldIdx;
        dc.newIndex = newIdx;
        out.push_back(std::move(dc));
    }
    if (fresh) l.results = std::move(*fresh);

    SnapshotMetadata meta{!online_, false};
    for (const auto& e : l.results)
        if (e.pending) {
            meta.hasPendingWrites = true;
            break;
        }
    const bool metaChanged = meta != l.lastMeta;
    if (l.started && out.empty() && !(metaChanged && l.includeMetadata)) {
        l.lastMeta = meta;
        return;
    }
    l.started = true;
    l.lastMeta = meta;
    QuerySnapshot snap;
    snap.metadata = meta;
    snap.docChanges = std::move(out);
    snap.docs.reserve(l.results.size());
    for (const auto& e : l.results)
        snap.docs.push_back(Access::snapshot(self, q.collection, e.doc->id, e.doc->data, SnapshotMetadata{!online_, e.pending}));
    if (l.onQuery.onData) l.onQuery.onData(snap);
}

}  // namespace store::detail
