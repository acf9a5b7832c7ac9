/*
 * Compares what a listener was last shown with the documents as they are now, and calls its data
 * handler on the first run or when something it asked for differs. Both refresh methods ask
 * listenerMayRead first, then compare, store the new state in the Listener and call the handler
 * last. A document listener remembers lastDoc; a query listener remembers results, the ordered
 * list from which its next change list is worked out. For a query, changedIds and full decide
 * whether it runs again or only the named documents are looked at.
 */
#include <QHash>
#include <algorithm>

#include "platform/store/internal/engine_parts.h"

namespace store::detail {

// What each listener is told: a document's new snapshot, or a query's change list
// (removals, additions, modifications, with the indexes as each applies in turn).

void Engine::refreshDocument(Listener& l) {
    DocPtr doc = lookup(l.parent, l.docId);
    const QString path = l.parent + QLatin1Char('/') + l.docId;
    if (!listenerMayRead(RuleRequest::Operation::Get, path, doc ? doc->data.get() : nullptr)) return;
    const SnapshotMetadata meta = metadataFor(l.parent, l.docId);
    bool changed = !l.started;
    if (!changed) {
        const bool had = l.lastDoc != nullptr, has = doc != nullptr;
        // Appearing or vanishing counts as a change. Otherwise the version is the cheap test and
        // the data the deciding one: a record stored again under another version with equal data
        // is no change.
        if (had != has)
            changed = true;
        else if (has && l.lastDoc->version != doc->version && !(*l.lastDoc->data == *doc->data))
            changed = true;
    }
    const bool metaChanged = meta != l.lastMeta;
    // Stored even when nothing is reported, so the next comparison is made against the newest
    // record.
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
    const QueryShape& q = *l.shape;
    if (!listenerMayRead(RuleRequest::Operation::List, q.collection, nullptr)) return;
    struct Change {
        DocumentChange::Type type;
        DocPtr oldDoc;
        Entry next;
    };
    std::vector<Change> changes;
    std::vector<Entry> silent;  // same content, new record or pending flag: no change reported
    // Sorts one document into the change list by its entry before and now; a null pointer means it
    // was not, or is no longer, in the result. A changed pending flag is a modification only for a
    // listener that asked for metadata.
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
    // A limited query runs again in full, since one document leaving the window can let in another
    // that is not in changedIds.
    if (l.full || !l.started || q.limit) {
        const auto docs = runQuery(q);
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
        QHash<QString, int> oldIndex;
        for (int i = 0; i < static_cast<int>(l.results.size()); ++i) oldIndex.insert(l.results[i].doc->id, i);
        for (const QString& id : l.changedIds) {
            auto it = oldIndex.find(id);
            const Entry* old = it == oldIndex.end() ? nullptr : &l.results[*it];
            DocPtr doc = lookup(q.collection, id);
            // A document that no longer matches is treated as gone, so it is reported as removed
            // if the listener had it and skipped if not.
            if (doc && !matches(q, *doc)) doc = nullptr;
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
    // Silent entries carry equal content, so they can be replaced in place without disturbing the
    // order that lower_bound needs below.
    for (const auto& s : silent)
        for (auto& e : l.results)
            if (e.doc->id == s.doc->id) {
                e = s;
                break;
            }
    std::vector<DocumentChange> out;
    out.reserve(changes.size());
    auto self = shared_from_this();
    // Replays the changes on results to get the indexes. From [a, b, c], removing a gives old 0,
    // new -1; if c then moves before b, it is found at 1 in [b, c], taken out, and put back at 0.
    for (auto& c : changes) {
        int oldIdx = -1, newIdx = -1;
        if (c.type != DocumentChange::Type::Added) {
            for (size_t i = 0; i < l.results.size(); ++i)
                if (l.results[i].doc->id == c.oldDoc->id) {
                    oldIdx = static_cast<int>(i);
                    break;
                }
            // The old entry goes before the new position is searched, so newIndex counts the list
            // without it.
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
    // After a full run the fresh list replaces the replayed one, which served for the indexes.
    if (fresh) l.results = std::move(*fresh);

    SnapshotMetadata meta{!online_, false};
    for (const auto& e : l.results)
        if (e.pending) {
            meta.hasPendingWrites = true;
            break;
        }
    const bool metaChanged = meta != l.lastMeta;
    // The first run reports even an empty result, so a new listener learns that there is nothing.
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
