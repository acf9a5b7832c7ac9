#pragma once
// The server's side of the store protocol, over the server's own database (opened as
// administrator): a till's numbered commits, reads and queries, and the change stream,
// each checked by the deployment's rules for the till's signed-in user, all of them on
// workers. Messages are the protocol's JSON forms (platform/store/internal/wire.h);
// failures carry the database's codes (StoreException).
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/store/database.h"

namespace store {
namespace detail {
class ServedWorker;
}

class ServedStore {
public:
    ServedStore(Database db, RulesFn rules);
    // Stops the workers: a call under way ends first, the ones waiting never run.
    ~ServedStore();
    ServedStore(const ServedStore&) = delete;
    ServedStore& operator=(const ServedStore&) = delete;

    // Every call below runs on a worker over a connection of its own, so that no read,
    // write or lock of the database holds up the caller's loop: done(value, code,
    // message) runs on context's thread (code empty on success), not at all once
    // context is gone. Commits are applied in the order called, on one writer (those
    // that came while it was busy together, in one transaction and one flush of the
    // disk); reads in the order called, on one reader, beside the writer.
    template <class T>
    using Done = std::function<void(T value, QString code, QString message)>;

    struct Ack {
        std::int64_t seq = 0;
        Timestamp time;
        bool repeated = false;   // applied before under this write id: its first answer
        std::int64_t headSeq = 0;  // on a refusal: the head, past what the commit conflicted with
    };
    // One till's commits, for their order: once one of them could not be applied for want
    // of the database, the later ones fail "unavailable" unapplied, so that none of them
    // lands before the one the till sends again.
    struct CommitChain {
        std::atomic<bool> broken{false};
    };
    // Durable when done runs. reads: the versions a transaction read, or none.
    void commit(const QString& uid, const QString& writeId, const QJsonValue& writes, std::optional<QJsonValue> reads,
                std::shared_ptr<CommitChain> chain, QObject* context, Done<Ack> done);

    struct Page {
        QByteArray docsJson;  // the documents uid may read, as they are now: a JSON array
        int docCount = 0;
        std::int64_t upTo = 0;
        bool more = false;
    };
    // For each till (its user, and its place: since), the changes after since, at most
    // maxDocs documents, in one job for them all. What changed is read (and encoded)
    // once for every till at the same place, until the next change, so that a commit
    // costs the store one read whatever the number of tills; each till's rules are
    // checked on its own.
    struct Place {
        QString uid;
        std::int64_t since = 0;
    };
    void changes(std::vector<Place> tills, int maxDocs, QObject* context, Done<std::vector<Page>> done);
    // Whether a till synced to since on epoch can go on from there (else it starts over).
    void canContinue(std::int64_t since, const QString& epoch, QObject* context, Done<bool> done);
    // A read's answer as JSON text: get's document, query's array of them, count's
    // number, head's seq.
    void get(const QString& uid, const QString& path, QObject* context, Done<QByteArray> done);
    void query(const QString& uid, const QJsonValue& wireQuery, QObject* context, Done<QByteArray> done);
    void count(const QString& uid, const QJsonValue& wireQuery, QObject* context, Done<std::int64_t> done);
    void headSeq(QObject* context, Done<std::int64_t> done);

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

    // fn runs on the loop after a commit made here, or one the database's handle (db)
    // made or noticed.
    void onChange(std::function<void()> fn);

private:
    struct SharedPage;
    struct Reading;
    struct Commits;
    // On the writer: applies what waits, a group at a time.
    void applyWaiting(detail::ServedWorker& writer);
    // On the reader.
    const SharedPage& sharedChanges(detail::Engine& engine, std::int64_t since, int maxDocs);
    Database db_;
    RulesFn rules_;
    // Raised by every change made or noticed; read by the reader to know its pages stale.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
    std::shared_ptr<std::vector<std::function<void()>>> observers_;
    std::unique_ptr<Reading> reading_;  // the reader's pages, touched on the reader only
    std::unique_ptr<Commits> commits_;  // waiting for the writer
    std::unique_ptr<detail::ServedWorker> writer_;
    std::unique_ptr<detail::ServedWorker> reader_;
};

}  // namespace store
