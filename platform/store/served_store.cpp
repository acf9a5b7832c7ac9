/*
 * Runs commits, change pages, resyncs and queries off the event loop and hands the answers back on
 * it. Commits go to a writer thread and reads to a reader thread, each with its own engine on the
 * same database file, while resync pages run on the global thread pool with an engine per resync.
 * Waiting commits are applied in groups; a group that applied something raises a generation number
 * that makes the cached change pages stale, then wakes the observers. Failures travel as a code
 * and a message, and an answer is dropped when its context object has gone.
 */
#include "platform/store/served_store.h"

#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/async/event_loop.h"
#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/wire.h"

namespace store::detail {

// One thread over a connection of its own, running its jobs one at a time in the order
// given. The connection is made on the thread, at the first job, and again at a later
// job when making it failed, so that a database that does not answer holds up this
// thread alone.
class ServedWorker {
public:
    // The thread starts in the body, not in the initialiser list, so the mutex, the queue and the
    // stop flag exist before run() touches them.
    ServedWorker(QString file, Engine::Settings settings) : file_(std::move(file)), settings_(std::move(settings)) {
        thread_ = std::thread([this] { run(); });
    }
    // The job under way ends; those waiting are dropped unrun.
    ~ServedWorker() {
        // Holds the unrun jobs until the destructor ends, so what they captured is destroyed
        // outside the lock. Their done callbacks are never called.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            dropped.swap(jobs_);
        }
        wake_.notify_one();
        // Waits for the job under way, so a long job holds up whoever destroys the worker.
        thread_.join();
    }
    ServedWorker(const ServedWorker&) = delete;
    ServedWorker& operator=(const ServedWorker&) = delete;

    // Callable from any thread, also from within a job. Once stopping has begun the job is
    // discarded without a sign to the caller.
    void add(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    // Whether it is being stopped: a job that loops ends early.
    bool stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    // On the worker's thread only: its engine, opened now when it is not yet.
    Engine& engine() {
        // When opening throws, engine_ stays empty and the exception reaches the calling job; the
        // next job that asks tries again.
        if (!engine_) engine_ = std::make_unique<Engine>(file_, settings_);
        return *engine_;
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The predicate is tested before sleeping, so a job added while the thread was
                // busy is not missed though its notify found no one waiting.
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                // Tested ahead of the queue: stopping wins over jobs that still wait.
                if (stop_) break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the lock, so a job may call add() or stopping() itself. A job has to
            // catch its own exceptions, as one that left run() would terminate the process.
            job();
        }
        // The engine is destroyed on the thread that opened it, before join() returns.
        engine_.reset();
    }

    const QString file_;
    const Engine::Settings settings_;
    std::unique_ptr<Engine> engine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace store::detail

namespace store {

using detail::DocPtr;
using detail::ServedWorker;
namespace wire = detail::wire;

namespace {

QByteArray toJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray toJson(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// What a failed job answers: the store's code and message, "internal" for any other
// std::exception; anything else thrown passes on.
void describeFailure(const std::exception_ptr& e, QString& code, QString& message) {
    try {
        // Rethrowing is how the type of a stored exception is found. The store's own type is tried
        // first so that it keeps its code.
        std::rethrow_exception(e);
    } catch (const StoreException& x) {
        code = x.code();
        message = x.message();
    } catch (const std::exception& x) {
        code = QStringLiteral("internal");
        message = QString::fromUtf8(x.what());
    }
}

// Runs work(engine, value) on worker and hands the value, and what it threw, to done on
// the loop while context lives.
template <class T, class Work>
void runOn(ServedWorker& worker, QObject* context, ServedStore::Done<T> done, Work work) {
    // Tested only in the posted function, on the loop. If context is also destroyed on the loop,
    // it cannot vanish between the test and the call.
    QPointer<QObject> receiver(context);
    worker.add([&worker, receiver, done = std::move(done), work = std::move(work)]() mutable {
        // On failure done still receives whatever work had filled in, so a receiver looks at code
        // first. If changes() throws at its third till, two finished pages arrive together with a
        // code.
        T value{};
        QString code, message;
        try {
            work(worker.engine(), value);
        } catch (...) {
            describeFailure(std::current_exception(), code, message);
        }
        async::post([receiver, done = std::move(done), value = std::move(value), code, message]() mutable {
            if (receiver) done(std::move(value), code, message);
        });
    });
}

// Turns a refusal, thrown as a StoreException, into false, so that a page leaves the document out
// instead of failing. Other exceptions pass on and fail the job. data is nullptr for a deleted
// document.
bool mayReadOn(detail::Engine& engine, const RulesFn& rules, const QString& uid, const QString& parent,
               const QString& id, const Map* data) {
    try {
        engine.checkRuleFor(rules, uid, RuleRequest::Operation::Get, parent + QLatin1Char('/') + id, data, nullptr);
        return true;
    } catch (const StoreException&) {
        return false;
    }
}

// A page is read again after this even with no change noticed, for what other connections commit.
constexpr auto kSharedPageFor = std::chrono::milliseconds(100);
// When this many are held, the next request drops them all, not just the oldest, even if its own
// page is among them.
constexpr size_t kSharedPagesKept = 64;

}  // namespace

// What changed after one seq, as read once.
struct ServedStore::SharedPage {
    // One changed document, encoded once and then copied into the page of each till that may read
    // it.
    struct Entry {
        QString parent, id;
        DocPtr doc;  // nullptr: deleted
        QByteArray encoded;
    };
    std::vector<Entry> entries;
    // The seq this page reaches, whether or not a given till may read the entries.
    std::int64_t upTo = 0;
    bool more = false;
    std::chrono::steady_clock::time_point readAt;
};

// The reader's pages of changes: this generation's, by since and size.
struct ServedStore::Reading {
    // The store's generation the pages belong to; they are used only while the two are equal.
    std::uint64_t generation = 0;
    // The size is part of the key: since 120 with 50 documents and since 120 with 100 are two
    // pages. The uid is not, as rules are applied after the lookup. Only the reader's thread
    // touches this, so it has no lock.
    std::map<std::pair<std::int64_t, int>, std::shared_ptr<const SharedPage>> pages;
};

ServedStore::ServedStore(Database db, RulesFn rules)
    : db_(std::move(db)),
      rules_(std::move(rules)),
      generation_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      observers_(std::make_shared<std::vector<std::function<void()>>>()),
      reading_(std::make_unique<Reading>()),
      commits_(std::make_unique<Commits>()) {
    detail::Engine::Settings settings = db_.engine_->settings();
    // Has to come before the workers are made, since each copies the settings. Their engines open
    // the same file with no server set.
    settings.server = QUrl();
    writer_ = std::make_unique<ServedWorker>(db_.engine_->file(), settings);
    reader_ = std::make_unique<ServedWorker>(db_.engine_->file(), settings);
    // Connected before the first commit needs it (a database not there yet: at that commit).
    writer_->add([writer = writer_.get()] {
        try {
            writer->engine().headSeq();
        } catch (const std::exception&) {
        }
    });
    // Weak, because the engine is shared and can outlive this store, and the observer added below
    // is not taken off again. Once the store has gone, both locks fail and the call does nothing.
    std::weak_ptr<std::atomic<std::uint64_t>> generation = generation_;
    std::weak_ptr<std::vector<std::function<void()>>> observers = observers_;
    db_.engine_->addChangeObserver([generation, observers] {
        if (auto g = generation.lock()) ++*g;
        // Loops over a copy, so that an observer may call onChange() without upsetting the
        // iteration.
        if (auto o = observers.lock())
            for (const auto& fn : std::vector(*o)) fn();
    });
}

// The workers first: they use the rules and the pages until they stop.
ServedStore::~ServedStore() {
    writer_.reset();
    reader_.reset();
}

// Commits waiting for the writer, in the order they came.
struct ServedStore::Commits {
    // One commit as it was handed in. chain may be null, and the commit then does not depend on
    // earlier ones; reads is empty when the client sent none.
    struct Waiting {
        QString uid, writeId;
        QJsonValue writes;
        std::optional<QJsonValue> reads;
        std::shared_ptr<CommitChain> chain;
        QPointer<QObject> receiver;
        Done<Ack> done;
    };
    std::mutex mutex;
    std::deque<Waiting> waiting;
    bool draining = false;  // the writer has a job that takes them
};

namespace {
// At most this many commits share a transaction, so that the first of them waits little.
constexpr size_t kCommitsTogether = 64;
}  // namespace

// Queues the commit and gives the writer a job only when none is draining the queue. If three
// commits come while the writer is idle, the first adds the job and the other two just wait to be
// taken by it.
void ServedStore::commit(const QString& uid, const QString& writeId, const QJsonValue& writes,
                         std::optional<QJsonValue> reads, std::shared_ptr<CommitChain> chain, QObject* context,
                         Done<Ack> done) {
    bool start = false;
    {
        std::lock_guard lock(commits_->mutex);
        commits_->waiting.push_back({uid, writeId, writes, std::move(reads), std::move(chain), QPointer<QObject>(context),
                                     std::move(done)});
        // Set under the same lock as the push, and cleared in applyWaiting() under that lock when
        // the queue is found empty. Without this a commit could be queued just as the job ends and
        // wait with nobody to take it.
        start = !std::exchange(commits_->draining, true);
    }
    if (start) writer_->add([this, writer = writer_.get()] { applyWaiting(*writer); });
}

// Takes group after group until the queue is empty, so commits that arrive during one transaction
// share the next. With 100 waiting, the groups are 64 and 36.
void ServedStore::applyWaiting(detail::ServedWorker& writer) {
    for (;;) {
        std::vector<Commits::Waiting> group;
        {
            std::lock_guard lock(commits_->mutex);
            // When the worker is stopping, the commits still queued stay there unanswered.
            if (commits_->waiting.empty() || writer.stopping()) {
                commits_->draining = false;
                return;
            }
            while (!commits_->waiting.empty() && group.size() < kCommitsTogether) {
                group.push_back(std::move(commits_->waiting.front()));
                commits_->waiting.pop_front();
            }
        }
        struct Answer {
            Ack ack;
            QString code, message;
        };
        // One per commit in the group, in its order; an empty code means success.
        std::vector<Answer> answers(group.size());
        auto failed = [](Answer& a, const std::exception_ptr& e) { describeFailure(e, a.code, a.message); };
        std::vector<detail::Engine::ClientCommit> commits;
        // Needed because a commit that fails to decode is left out. If the second of three fails,
        // at is {0, 2}, and outcomes[1] belongs to answers[2].
        std::vector<size_t> at;  // each commit's place in group
        for (size_t i = 0; i < group.size(); ++i) {
            const Commits::Waiting& w = group[i];
            // What throws in here fails this one commit and keeps it out of the transaction; the
            // rest of the group goes on.
            try {
                if (w.chain && w.chain->broken)
                    detail::fail("unavailable", QStringLiteral("An earlier commit of this connection was not applied"));
                detail::Engine::ClientCommit c{w.writeId, wire::decodeWrites(w.writes), std::nullopt, w.uid};
                if (w.reads) c.reads = wire::decodeReads(*w.reads);
                commits.push_back(std::move(c));
                at.push_back(i);
            } catch (...) {
                failed(answers[i], std::current_exception());
            }
        }
        bool applied = false;
        try {
            detail::Engine& engine = writer.engine();
            const auto outcomes = engine.commitFromClients(std::move(commits), rules_);
            for (size_t k = 0; k < outcomes.size(); ++k) {
                Answer& a = answers[at[k]];
                if (outcomes[k].error) {
                    failed(a, outcomes[k].error);
                } else {
                    // The head stays 0 for a success and is filled in below for failures. A
                    // repeated commit changed nothing now, so a group of repeats alone neither
                    // makes pages stale nor wakes observers.
                    a.ack = Ack{outcomes[k].done.seq, outcomes[k].done.time, outcomes[k].done.repeated, 0};
                    applied = applied || !a.ack.repeated;
                }
            }
            // A conflict is run again once the till's cache has what it conflicted with.
            for (size_t k : at) {
                Answer& a = answers[k];
                if (a.code.isEmpty() || a.code == QLatin1String("unavailable")) continue;
                try {
                    a.ack.headSeq = engine.headSeq();
                } catch (const StoreException& e) {
                    // Without the head the client could not tell how far its cache must get, so
                    // "unavailable" replaces the first failure, and the chain is broken below as
                    // well.
                    if (e.code() == QLatin1String("unavailable")) a = Answer{Ack{}, e.code(), e.message()};
                }
            }
        } catch (...) {
            // The engine did not open or the whole call threw: all commits handed to it get this
            // failure, while those refused at decoding keep their own.
            for (size_t k : at) failed(answers[k], std::current_exception());
        }
        for (size_t i = 0; i < group.size(); ++i) {
            // Not applied for want of the database: nothing after it from that till goes before it is sent again.
            if (answers[i].code == QLatin1String("unavailable") && group[i].chain) group[i].chain->broken = true;
        }
        if (applied) ++*generation_;  // stale before anyone hears of it: a page read after the news holds these
        for (size_t i = 0; i < group.size(); ++i) {
            async::post([receiver = group[i].receiver, done = std::move(group[i].done), answer = std::move(answers[i])] {
                if (receiver) done(answer.ack, answer.code, answer.message);
            });
        }
        if (applied) {
            // Weak, as the store may be gone by the time the loop runs this.
            std::weak_ptr<std::vector<std::function<void()>>> observers = observers_;
            async::post([observers] {
                if (auto o = observers.lock())
                    for (const auto& fn : std::vector(*o)) fn();
            });
        }
    }
}

// For the reader's thread only. The reference is good until the next call, which may clear the
// map, so a caller finishes with one page before asking for another.
const ServedStore::SharedPage& ServedStore::sharedChanges(detail::Engine& engine, std::int64_t since, int maxDocs) {
    Reading& r = *reading_;
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t generation = *generation_;
    if (r.generation != generation || r.pages.size() >= kSharedPagesKept) {
        r.pages.clear();
        r.generation = generation;
    }
    const auto key = std::make_pair(since, maxDocs);
    // A page read at 0 ms still serves at 99 ms and is read again at 100 ms.
    if (auto it = r.pages.find(key); it != r.pages.end() && now - it->second->readAt < kSharedPageFor) return *it->second;
    auto page = std::make_shared<SharedPage>();
    int seen = 0;
    page->upTo = engine.changesAfter(since, maxDocs, [&](const QString& parent, const QString& id, const DocPtr& doc) {
        ++seen;
        // A deletion has no document: it is encoded with version 0 and null data, so that the
        // client hears of it too.
        const Map* data = doc ? doc->data.get() : nullptr;
        page->entries.push_back({parent, id, doc, toJson(wire::encodeDocument(parent, id, doc ? doc->version : 0, data))});
    });
    // A full page alone does not mean more. With maxDocs 50, 50 seen, upTo 170 and the head at 180
    // it is true; with the head at 170 it is false, which spares the client an empty request.
    page->more = seen >= maxDocs && page->upTo < engine.headSeq();
    // The time from before the read, so that a slow read counts towards the page's age.
    page->readAt = now;
    // Raised meanwhile: what was read may hold the newer commits, and is of their generation.
    if (*generation_ != r.generation) {
        r.pages.clear();
        r.generation = *generation_;
    }
    // Also replaces a page under the same key that had grown too old.
    return *(r.pages[key] = std::move(page));
}

// Answers many tills in one job, with one page per till in the order given. Tills at the same
// since share one database read, and only the rules are run for each of them.
void ServedStore::changes(std::vector<Place> tills, int maxDocs, QObject* context, Done<std::vector<Page>> done) {
    runOn<std::vector<Page>>(
        *reader_, context, std::move(done),
        [this, tills = std::move(tills), maxDocs, rules = rules_](detail::Engine& engine, std::vector<Page>& pages) {
            for (const Place& till : tills) {
                const SharedPage& shared = sharedChanges(engine, till.since, maxDocs);
                Page page;
                // Taken from the shared page unfiltered. A till that may read none of the entries
                // gets "[]" and docCount 0 but still the full upTo, so it can move past them.
                page.upTo = shared.upTo;
                page.more = shared.more;
                page.docsJson = "[";
                for (const auto& e : shared.entries) {
                    if (!mayReadOn(engine, rules, till.uid, e.parent, e.id, e.doc ? e.doc->data.get() : nullptr))
                        continue;
                    // Counts only the entries let through, so a refused first entry leaves no
                    // stray comma.
                    if (page.docCount++ > 0) page.docsJson += ',';
                    page.docsJson += e.encoded;
                }
                page.docsJson += ']';
                pages.push_back(std::move(page));
            }
        });
}

// Tells whether a client can go on from since by change pages; false covers another epoch as well
// as a since outside the kept range.
void ServedStore::canContinue(std::int64_t since, const QString& epoch, QObject* context, Done<bool> done) {
    runOn<bool>(*reader_, context, std::move(done), [since, epoch](detail::Engine& engine, bool& goOn) {
        // The head first: a database not reached yet has no epoch to compare.
        const std::int64_t head = engine.headSeq();
        // Both ends are included. Trimmed up to 100 with the head at 180, a since of 100 or 180
        // will do, while 99 or 181 will not.
        goOn = epoch == engine.epoch() && since >= engine.trimmedUpTo() && since <= head;
    });
}

// One resync's reader: touched by one worker task at a time.
class ServedStore::Resync {
public:
    QString file;
    detail::Engine::Settings settings;
    RulesFn rules;
    QString uid;
    // Opened by the first page, kept between pages and released after the last one.
    std::unique_ptr<detail::Engine> reader;
    QString afterParent, afterId;  // the last document read
    // The same for all pages of the resync: changes after it may or may not be in the pages
    // already read, so the client continues from here.
    std::int64_t seq = 0;
    QString epoch;
};

// Opens nothing; the connection is made on a pool thread with the first page.
std::shared_ptr<ServedStore::Resync> ServedStore::startResync(const QString& uid) {
    auto r = std::make_shared<Resync>();
    r->file = db_.engine_->file();
    r->settings = db_.engine_->settings();
    r->settings.server = QUrl();
    r->rules = rules_;
    r->uid = uid;
    return r;
}

// Ask for the next page only once the last has been answered: the Resync has no lock, and the pool
// could otherwise run two pages at the same time.
void ServedStore::nextResyncPage(const std::shared_ptr<Resync>& resync, int maxDocs, QObject* context,
                                 ResyncPageDone done) {
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([resync, maxDocs, receiver, done = std::move(done)] {
        ResyncPage page;
        QString code, message;
        QJsonArray docs;
        try {
            Resync& r = *resync;
            if (!r.reader) {
                r.reader = std::make_unique<detail::Engine>(r.file, r.settings);
                r.seq = r.reader->headSeq();  // before the first read: nothing later is missed
                r.epoch = r.reader->epoch();
            }
            const int n = r.reader->documentsAfter(
                r.afterParent, r.afterId, maxDocs, [&](const QString& parent, const QString& id, const DocPtr& doc) {
                    // Moved on before the rule is asked, so that a refused document is passed over
                    // and not read again by the next page.
                    r.afterParent = parent;
                    r.afterId = id;
                    if (mayReadOn(*r.reader, r.rules, r.uid, parent, id, doc->data.get()))
                        docs.append(wire::encodeDocument(parent, id, doc->version, doc->data.get()));
                });
            page.docCount = static_cast<int>(docs.size());
            page.docsJson = QJsonDocument(docs).toJson(QJsonDocument::Compact);
            page.seq = r.seq;
            page.epoch = r.epoch;
            // Judged by documents read, not by those sent. With maxDocs 100 and 30 refused,
            // docCount is 70 but n is 100, so another page follows. When exactly 100 were left,
            // the last page is an empty one.
            page.last = n < maxDocs;
            if (page.last) r.reader.reset();
        } catch (...) {
            describeFailure(std::current_exception(), code, message);
        }
        if (!receiver) return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, done, page = std::move(page), code, message]() mutable {
                if (receiver) done(std::move(page), code, message);
            },
            Qt::QueuedConnection);
    });
}

void ServedStore::get(const QString& uid, const QString& path, QObject* context, Done<QByteArray> done) {
    runOn<QByteArray>(*reader_, context, std::move(done),
                      [uid, path, rules = rules_](detail::Engine& engine, QByteArray& json) {
                          const auto [parent, id] = wire::splitDocumentPath(path);
                          DocPtr doc = engine.getDocument(parent, id);
                          const Map* data = doc ? doc->data.get() : nullptr;
                          // Comes after the read because the rule may judge the document's
                          // content, and before the encoding, so a refusal leaves json empty. A
                          // missing document that passes is encoded with version 0 and null data.
                          engine.checkRuleFor(rules, uid, RuleRequest::Operation::Get, path, data, nullptr);
                          json = toJson(wire::encodeDocument(parent, id, doc ? doc->version : 0, data));
                      });
}

void ServedStore::query(const QString& uid, const QJsonValue& wireQuery, QObject* context, Done<QByteArray> done) {
    runOn<QByteArray>(*reader_, context, std::move(done),
                      [uid, wireQuery, rules = rules_](detail::Engine& engine, QByteArray& json) {
                          const detail::QueryShape q = wire::decodeQuery(wireQuery);
                          // Asked once for the collection, before any document is read; a refusal
                          // ends the job here.
                          engine.checkRuleFor(rules, uid, RuleRequest::Operation::List, q.collection, nullptr, nullptr);
                          // The writer commits over another connection, so this engine takes in
                          // what others wrote before it runs the query.
                          engine.syncFromOthers();
                          QJsonArray out;
                          for (const DocPtr& d : engine.runQuery(q))
                              out.append(wire::encodeDocument(q.collection, d->id, d->version, d->data.get()));
                          json = toJson(out);
                      });
}

// Takes the same steps as query(), in the same order, but answers the number alone and encodes no
// documents.
void ServedStore::count(const QString& uid, const QJsonValue& wireQuery, QObject* context, Done<std::int64_t> done) {
    runOn<std::int64_t>(*reader_, context, std::move(done),
                        [uid, wireQuery, rules = rules_](detail::Engine& engine, std::int64_t& n) {
                            const detail::QueryShape q = wire::decodeQuery(wireQuery);
                            engine.checkRuleFor(rules, uid, RuleRequest::Operation::List, q.collection, nullptr, nullptr);
                            engine.syncFromOthers();
                            n = engine.countQuery(q);
                        });
}

// Waits its turn behind the reads already queued on the reader.
void ServedStore::headSeq(QObject* context, Done<std::int64_t> done) {
    runOn<std::int64_t>(*reader_, context, std::move(done),
                        [](detail::Engine& engine, std::int64_t& seq) { seq = engine.headSeq(); });
}

// The list has no lock and is read on the loop after a commit, so add to it there. There is no
// removal: fn has to stay callable for as long as the store lives.
void ServedStore::onChange(std::function<void()> fn) { observers_->push_back(std::move(fn)); }

}  // namespace store
