#include "platform/store/internal/engine_parts.h"

namespace store::detail {

// The memory cache: decoded documents by path, evicted least recently used first once
// their decoded size passes the budget. A document a listener's results still hold is
// not evicted: dropping it would free nothing.

DocPtr Engine::lookup(const QString& parent, const QString& id) {
    auto it = cache_.find(Key{parent, id});
    if (it != cache_.end()) {
        useOrder_.splice(useOrder_.end(), useOrder_, it->second.use);
        return it->second.doc;
    }
    DocPtr doc = storage_.load(parent, id);
    if (doc) storeInCache(parent, id, doc);
    return doc;
}

DocPtr Engine::recordFor(const QString& parent, const QString& id, std::int64_t version, const char* body, int size) {
    // A cold read of a large collection is mostly this: one lookup per row.
    auto [it, added] = cache_.try_emplace(Key{parent, id});
    if (added) {
        try {
            it->second.doc = decodeRecord(id, body, size, version);
        } catch (...) {
            cache_.erase(it);
            throw;
        }
        useOrder_.push_back(it->first);
        it->second.use = std::prev(useOrder_.end());
    } else {
        useOrder_.splice(useOrder_.end(), useOrder_, it->second.use);
        if (it->second.doc->version == version) return it->second.doc;
        DocPtr doc = decodeRecord(id, body, size, version);
        cachedBytes_ -= it->second.doc->bytes;
        it->second.doc = std::move(doc);
    }
    cachedBytes_ += it->second.doc->bytes;
    DocPtr doc = it->second.doc;
    evictIfNeeded();
    return doc;
}

void Engine::storeInCache(const QString& parent, const QString& id, DocPtr doc) {
    Key key{parent, id};
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        cachedBytes_ -= it->second.doc->bytes;
        if (!doc) {
            useOrder_.erase(it->second.use);
            cache_.erase(it);
            return;
        }
        it->second.doc = std::move(doc);
        useOrder_.splice(useOrder_.end(), useOrder_, it->second.use);
    } else {
        if (!doc) return;
        useOrder_.push_back(key);
        it = cache_.emplace(std::move(key), Cached{std::move(doc), std::prev(useOrder_.end())}).first;
    }
    cachedBytes_ += it->second.doc->bytes;
    evictIfNeeded();
}

void Engine::evictIfNeeded() {
    // Each held document seen moves to the recent end, so a walk ends after one lap.
    size_t steps = useOrder_.size();
    while (cachedBytes_ > settings_.memoryCacheBytes && steps-- > 0) {
        auto it = cache_.find(useOrder_.front());
        if (it->second.doc.use_count() > 1) {
            useOrder_.splice(useOrder_.end(), useOrder_, useOrder_.begin());
            continue;
        }
        cachedBytes_ -= it->second.doc->bytes;
        useOrder_.pop_front();
        cache_.erase(it);
    }
}

void Engine::invalidateAll() {
    cache_.clear();
    useOrder_.clear();
    cachedBytes_ = 0;
    for (auto& [id, l] : listeners_) {
        l->full = true;
        l->dirty = true;
    }
    scheduleFlush();
}

}  // namespace store::detail
