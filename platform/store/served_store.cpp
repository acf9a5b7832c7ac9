#include "platform/store/served_store.h"

#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <chrono>

#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/wire.h"

namespace store {

using detail::DocPtr;
namespace wire = detail::wire;

// What changed after one seq, as read once.
struct ServedStore::SharedPage {
    struct Entry {
        QString parent, id;
        DocPtr doc;  // nullptr: deleted
        QJsonObject encoded;
    };
    std::vector<Entry> entries;
    std::int64_t upTo = 0;
    bool more = false;
    std::chrono::steady_clock::time_point readAt;
};

namespace {
// A page is read again after this even with no change noticed, for what other connections commit.
constexpr auto kSharedPageFor = std::chrono::milliseconds(100);
constexpr size_t kSharedPagesKept = 64;
}  // namespace

ServedStore::ServedStore(Database db, RulesFn rules)
    : db_(std::move(db)), rules_(std::move(rules)), generation_(std::make_shared<std::uint64_t>(0)) {
    std::weak_ptr<std::uint64_t> generation = generation_;
    db_.engine_->addChangeObserver([generation] {
        if (auto g = generation.lock()) ++*g;
    });
}

ServedStore::Ack ServedStore::commit(const QString& uid, const QString& writeId, const QJsonValue& writes,
                                     const QJsonValue* reads) {
    std::vector<detail::Write> decoded = wire::decodeWrites(writes);
    std::optional<std::vector<detail::ReadVersion>> readVersions;
    if (reads) readVersions = wire::decodeReads(*reads);
    const auto done = db_.engine_->commitFromClient(writeId, std::move(decoded), readVersions ? &*readVersions : nullptr,
                                                    rules_, uid);
    return Ack{done.seq, done.time, done.repeated};
}

namespace {

bool mayReadOn(detail::Engine& engine, const RulesFn& rules, const QString& uid, const QString& parent,
               const QString& id, const Map* data) {
    try {
        engine.checkRuleFor(rules, uid, RuleRequest::Operation::Get, parent + QLatin1Char('/') + id, data, nullptr);
        return true;
    } catch (const StoreException&) {
        return false;
    }
}

}  // namespace

bool ServedStore::mayRead(const QString& uid, const QString& parent, const QString& id, const Map* data) const {
    return mayReadOn(*db_.engine_, rules_, uid, parent, id, data);
}

const ServedStore::SharedPage& ServedStore::sharedChanges(std::int64_t since, int maxDocs) {
    const auto now = std::chrono::steady_clock::now();
    if (pagesGeneration_ != *generation_ || pages_.size() >= kSharedPagesKept) {
        pages_.clear();
        pagesGeneration_ = *generation_;
    }
    const auto key = std::make_pair(since, maxDocs);
    if (auto it = pages_.find(key); it != pages_.end() && now - it->second->readAt < kSharedPageFor) return *it->second;
    auto page = std::make_shared<SharedPage>();
    int seen = 0;
    page->upTo = db_.engine_->changesAfter(since, maxDocs, [&](const QString& parent, const QString& id, const DocPtr& doc) {
        ++seen;
        const Map* data = doc ? doc->data.get() : nullptr;
        page->entries.push_back({parent, id, doc, wire::encodeDocument(parent, id, doc ? doc->version : 0, data)});
    });
    page->more = seen >= maxDocs && page->upTo < db_.engine_->headSeq();
    page->readAt = now;
    // The read may have noticed others' commits: what it read is of the generation after them.
    if (pagesGeneration_ != *generation_) {
        pages_.clear();
        pagesGeneration_ = *generation_;
    }
    return *(pages_[key] = std::move(page));
}

ServedStore::Page ServedStore::changes(const QString& uid, std::int64_t since, int maxDocs) {
    const SharedPage& shared = sharedChanges(since, maxDocs);
    Page page;
    page.upTo = shared.upTo;
    page.more = shared.more;
    for (const auto& e : shared.entries)
        if (mayRead(uid, e.parent, e.id, e.doc ? e.doc->data.get() : nullptr)) page.docs.append(e.encoded);
    return page;
}

bool ServedStore::canContinue(std::int64_t since, const QString& epoch) {
    // The head first: a database not reached yet has no epoch to compare.
    const std::int64_t head = db_.engine_->headSeq();
    if (epoch != db_.engine_->epoch()) return false;
    return since >= db_.engine_->trimmedUpTo() && since <= head;
}

// One resync's reader: touched by one worker task at a time.
class ServedStore::Resync {
public:
    QString file;
    detail::Engine::Settings settings;
    RulesFn rules;
    QString uid;
    std::unique_ptr<detail::Engine> reader;
    QString afterParent, afterId;  // the last document read
    std::int64_t seq = 0;
    QString epoch;
};

std::shared_ptr<ServedStore::Resync> ServedStore::startResync(const QString& uid) {
    auto r = std::make_shared<Resync>();
    r->file = db_.engine_->file();
    r->settings = db_.engine_->settings();
    r->settings.server = QUrl();
    r->rules = rules_;
    r->uid = uid;
    return r;
}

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
                    r.afterParent = parent;
                    r.afterId = id;
                    if (mayReadOn(*r.reader, r.rules, r.uid, parent, id, doc->data.get()))
                        docs.append(wire::encodeDocument(parent, id, doc->version, doc->data.get()));
                });
            page.docCount = static_cast<int>(docs.size());
            page.docsJson = QJsonDocument(docs).toJson(QJsonDocument::Compact);
            page.seq = r.seq;
            page.epoch = r.epoch;
            page.last = n < maxDocs;
            if (page.last) r.reader.reset();
        } catch (const StoreException& e) {
            code = e.code();
            message = e.message();
        } catch (const std::exception& e) {
            code = QStringLiteral("internal");
            message = QString::fromUtf8(e.what());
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

QJsonObject ServedStore::get(const QString& uid, const QString& path) {
    const auto [parent, id] = wire::splitDocumentPath(path);
    DocPtr doc = db_.engine_->getDocument(parent, id);
    const Map* data = doc ? doc->data.get() : nullptr;
    db_.engine_->checkRuleFor(rules_, uid, RuleRequest::Operation::Get, path, data, nullptr);
    return wire::encodeDocument(parent, id, doc ? doc->version : 0, data);
}

QJsonArray ServedStore::query(const QString& uid, const QJsonValue& wireQuery) {
    const detail::QueryShape q = wire::decodeQuery(wireQuery);
    db_.engine_->checkRuleFor(rules_, uid, RuleRequest::Operation::List, q.collection, nullptr, nullptr);
    db_.engine_->syncFromOthers();
    QJsonArray out;
    for (const DocPtr& d : db_.engine_->runQuery(q))
        out.append(wire::encodeDocument(q.collection, d->id, d->version, d->data.get()));
    return out;
}

std::int64_t ServedStore::count(const QString& uid, const QJsonValue& wireQuery) {
    const detail::QueryShape q = wire::decodeQuery(wireQuery);
    db_.engine_->checkRuleFor(rules_, uid, RuleRequest::Operation::List, q.collection, nullptr, nullptr);
    db_.engine_->syncFromOthers();
    return db_.engine_->countQuery(q);
}

std::int64_t ServedStore::headSeq() { return db_.engine_->headSeq(); }
QString ServedStore::epoch() const { return db_.engine_->epoch(); }
void ServedStore::onChange(std::function<void()> fn) { db_.engine_->addChangeObserver(std::move(fn)); }

}  // namespace store
