#include <algorithm>
#include <set>

#include "platform/store/internal/engine_parts.h"

namespace store::detail {

// The memory cache: decoded collections, evicted least recently used first once
// their stored size passes the budget; collections with query listeners stay.

DocPtr Engine::loadDocument(const QString& parent, const QString& id) { return storage_.load(parent, id); }

Engine::Collection* Engine::cachedCollection(const QString& parent) {
    auto it = collections_.find(parent);
    return it == collections_.end() ? nullptr : &it->second;
}

Engine::Collection& Engine::ensureCollection(const QString& parent) {
    if (Collection* c = cachedCollection(parent)) {
        c->lastUse = ++useClock_;
        return *c;
    }
    Collection c;
    c.docs = storage_.loadCollection(parent, c.bytes);
    c.lastUse = ++useClock_;
    cachedBytes_ += c.bytes;
    auto& slot = collections_[parent];
    slot = std::move(c);
    evictIfNeeded(parent);
    return collections_[parent];
}

void Engine::evictIfNeeded(const QString& keep) {
    if (cachedBytes_ <= settings_.memoryCacheBytes) return;
    std::set<QString> pinned{keep};
    for (const auto& [id, l] : listeners_)
        if (!l->isDocument) pinned.insert(l->shape->collection);
    std::vector<std::pair<quint64, QString>> byAge;
    for (const auto& [name, c] : collections_)
        if (!pinned.count(name)) byAge.emplace_back(c.lastUse, name);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [use, name] : byAge) {
        if (cachedBytes_ <= settings_.memoryCacheBytes) break;
        auto it = collections_.find(name);
        cachedBytes_ -= it->second.bytes;
        collections_.erase(it);
    }
}

void Engine::storeInCache(const QString& parent, const QString& id, DocPtr doc) {
    Collection* c = cachedCollection(parent);
    if (!c) return;
    auto it = std::lower_bound(c->docs.begin(), c->docs.end(), id, idLess);
    const bool found = it != c->docs.end() && (*it)->id == id;
    if (found) {
        c->bytes -= (*it)->bytes;
        cachedBytes_ -= (*it)->bytes;
    }
    if (doc) {
        c->bytes += doc->bytes;
        cachedBytes_ += doc->bytes;
        if (found)
            *it = std::move(doc);
        else
            c->docs.insert(it, std::move(doc));
    } else if (found) {
        c->docs.erase(it);
    }
}

DocPtr Engine::lookup(const QString& parent, const QString& id) {
    if (Collection* c = cachedCollection(parent)) {
        auto it = std::lower_bound(c->docs.begin(), c->docs.end(), id, idLess);
        return it != c->docs.end() && (*it)->id == id ? *it : nullptr;
    }
    return loadDocument(parent, id);
}

}  // namespace store::detail
