#pragma once
// The server's side of the store protocol, over the server's own database (opened as
// administrator): a till's numbered commits, reads and queries, and the change stream,
// each checked by the deployment's rules for the till's signed-in user. Messages are
// the protocol's JSON forms (platform/store/internal/wire.h); failures are
// StoreException with the database's codes.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "platform/store/database.h"

namespace store {

class ServedStore {
public:
    ServedStore(Database db, RulesFn rules);

    struct Ack {
        std::int64_t seq = 0;
        Timestamp time;
        bool repeated = false;  // applied before under this write id: its first answer
    };
    // Durable when it returns. reads: the versions a transaction read, or nullptr.
    Ack commit(const QString& uid, const QString& writeId, const QJsonValue& writes, const QJsonValue* reads);

    struct Page {
        QJsonArray docs;  // the documents uid may read, as they are now
        std::int64_t upTo = 0;
        bool more = false;
    };
    // The changes after since, at most maxDocs documents. What changed is read (and
    // encoded) once for every till at the same place, until the next change, so that a
    // commit costs the store one read whatever the number of tills; each till's rules
    // are checked on its own.
    Page changes(const QString& uid, std::int64_t since, int maxDocs);
    // Whether a till synced to since on epoch can go on from there (else it starts over).
    bool canContinue(std::int64_t since, const QString& epoch);
    // Every document uid may read, as of the head seq when it starts, read page by page
    // on a worker thread over a connection of its own, so that a large set holds up no
    // other till and is never in memory whole. Documents written meanwhile may come
    // newer than seq; the stream from seq on sends them again.
    class Resync;
    std::shared_ptr<Resync> startResync(const QString& uid);
    struct ResyncPage {
        QByteArray docsJson;  // the page's documents uid may read: a JSON array, encoded on the worker
        int docCount = 0;
        std::int64_t seq = 0;
        QString epoch;
        bool last = false;
    };
    // The next page, from at most maxDocs stored documents: done(page, code, message)
    // runs on context's thread (code empty on success), not at all once context is gone.
    // One page at a time per resync.
    using ResyncPageDone = std::function<void(ResyncPage page, QString code, QString message)>;
    void nextResyncPage(const std::shared_ptr<Resync>& resync, int maxDocs, QObject* context, ResyncPageDone done);

    QJsonObject get(const QString& uid, const QString& path);
    QJsonArray query(const QString& uid, const QJsonValue& wireQuery);
    std::int64_t count(const QString& uid, const QJsonValue& wireQuery);

    std::int64_t headSeq();
    QString epoch() const;
    // fn runs on a later loop turn after any commit to the database.
    void onChange(std::function<void()> fn);

private:
    struct SharedPage;
    const SharedPage& sharedChanges(std::int64_t since, int maxDocs);
    bool mayRead(const QString& uid, const QString& parent, const QString& id, const Map* data) const;
    Database db_;
    RulesFn rules_;
    std::shared_ptr<std::uint64_t> generation_;  // raised by every change the database notices
    std::uint64_t pagesGeneration_ = 0;
    std::map<std::pair<std::int64_t, int>, std::shared_ptr<SharedPage>> pages_;  // by since and size, this generation's
};

}  // namespace store
