#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <chrono>

#include "platform/async/event_loop.h"
#include "platform/store/internal/engine_parts.h"

namespace store::detail {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A change of the WAL file is seen as the writer writes, before its commit is synced
// and published: looks again every millisecond for a while catch the commit itself.
constexpr auto kRecheckInterval = std::chrono::milliseconds(1);
constexpr int kRechecks = 25;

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

int Engine::listenQuery(std::shared_ptr<const QueryShape> shape, bool includeMetadata,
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
        watcher_.reset();
        recheckTimer_.reset();
        return;
    }
    if (pollTimer_) return;
    // A networked till's cache has no other writer: changes come over the stream.
    if (net_) return;
    watchFile();
    pollTimer_ = std::make_unique<async::Timer>(async::Scheduler::instance());
    std::weak_ptr<Engine> weak = weak_from_this();
    pollTimer_->startPeriodic(kPollInterval, [weak] {
        if (auto e = weak.lock()) {
            try {
                e->syncFromOthers();
                if (e->unreachable_) {
                    e->unreachable_ = false;
                    qInfo().noquote() << e->storage_.location() << "can be reached again";
                    e->markAllMetadata();  // what waited for it is brought up to date
                }
            } catch (...) {
                e->failAllListeners(std::current_exception());
            }
        }
    });
}

// Other connections' commits land in the WAL file first: a watch on it notices them at
// once. The poll stays for what a watch can miss (a file system without notifications,
// the WAL file replaced).
void Engine::watchFile() {
    if (file_.isEmpty()) return;  // PostgreSQL: the poll alone
    const QString wal = file_ + QStringLiteral("-wal");
    watcher_ = std::make_unique<QFileSystemWatcher>();
    if (QFileInfo::exists(wal)) watcher_->addPath(wal);
    std::weak_ptr<Engine> weak = weak_from_this();
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(), [weak, wal](const QString&) {
        if (auto e = weak.lock()) {
            // A WAL file removed and made again is watched anew.
            if (e->watcher_ && !e->watcher_->files().contains(wal) && QFileInfo::exists(wal)) e->watcher_->addPath(wal);
            e->fileChanged();
        }
    });
}

void Engine::fileChanged() {
    const std::int64_t before = lastDataVersion_;
    try {
        syncFromOthers();
    } catch (...) {
        failAllListeners(std::current_exception());
        return;
    }
    if (lastDataVersion_ != before) return;
    rechecksLeft_ = kRechecks;
    if (!recheckTimer_) recheckTimer_ = std::make_unique<async::Timer>(async::Scheduler::instance());
    if (recheckTimer_->isActive()) return;
    std::weak_ptr<Engine> weak = weak_from_this();
    recheckTimer_->startPeriodic(kRecheckInterval, [weak] {
        auto e = weak.lock();
        if (!e) return;
        const std::int64_t seen = e->lastDataVersion_;
        try {
            e->syncFromOthers();
        } catch (...) {
            if (e->recheckTimer_) e->recheckTimer_->cancel();
            e->failAllListeners(std::current_exception());
            return;
        }
        if ((e->lastDataVersion_ != seen || --e->rechecksLeft_ <= 0) && e->recheckTimer_) e->recheckTimer_->cancel();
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
    // A server that cannot be reached for a while ends nothing: the poll tries again.
    if (!settings_.postgres.isEmpty()) {
        try {
            std::rethrow_exception(e);
        } catch (const StoreException& x) {
            if (x.code() == QLatin1String("unavailable")) {
                if (!unreachable_) qWarning().noquote() << x.message() << "- trying again";
                unreachable_ = true;
                return;
            }
        } catch (...) {
        }
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        qWarning().noquote() << "Database" << storage_.location() << "cannot be read; its listeners end:" << x.what();
    } catch (...) {
        qWarning().noquote() << "Database" << storage_.location() << "cannot be read; its listeners end";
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

}  // namespace store::detail
