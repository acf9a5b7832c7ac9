#pragma once
// The networked engine's state (engine_net.cpp), for the files that destroy it.
#include <deque>
#include <map>

#include "platform/sqlite/connection.h"

#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/net_link.h"
#include "platform/store/internal/wire.h"

namespace store::detail {

struct Engine::NetWrite {
    std::int64_t ord = 0;
    QString writeId;
    std::vector<Write> writes;
    std::optional<std::vector<ReadVersion>> reads;  // a transaction's: not applied locally
    Timestamp localTime;
    std::int64_t ackSeq = 0;  // 0: not acknowledged
    std::vector<Key> keys;
    std::shared_ptr<async::Promise<void>> promise;  // none after a restart
    bool optimistic() const { return !reads; }
    bool touches(const Key& k) const { return std::find(keys.begin(), keys.end(), k) != keys.end(); }
};

struct Engine::NetState {
    QUrl server;
    sqlite::Connection* cache = nullptr;  // the file's connection
    std::unique_ptr<NetLink> link;
    std::deque<NetWrite> writes;
    std::set<Key> baseKeys;
    std::int64_t seq = 0;
    QString epoch;
    QString syncedUid;
    QString connectionUid;
    bool listening = false;  // a listen sent on this connection for connectionUid
    bool live = false;
    std::int64_t nextView = -1;
    bool resyncStaging = false;  // pages of a resync wait in _net_resync for its last one
    struct AfterSeq {
        std::shared_ptr<async::Promise<void>> promise;
        std::exception_ptr outcome;  // nullptr: success
        void complete() const { outcome ? promise->setError(outcome) : promise->setValue(); }
    };
    std::multimap<std::int64_t, AfterSeq> afterSeq;  // what waits for the stream to reach a seq
    std::map<qint64, async::Promise<QJsonObject>> requests;
    std::vector<async::Promise<void>> syncWaiters;  // whenSynced calls waiting to be online
    std::vector<async::Promise<void>> readWaiters;  // reads waiting for the cache to be current
    async::Timer readWait;
    bool unreachable = false;  // the last connection was lost or never made
    qint64 nextRequest = 1;
};

}  // namespace store::detail
