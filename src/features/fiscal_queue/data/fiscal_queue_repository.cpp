/*
 * Keeps each business unit's queue as one JSON array in the preferences and rewrites it whole on
 * every change. The public methods only wrap a step (listNow, appendNow, updateNow, removeNow) in
 * serialised, which starts it when the step before has ended. Each step loads and decodes the
 * list; text that cannot be decoded is stored under the side key before the queue is written
 * again.
 */
#include "features/fiscal_queue/data/fiscal_queue_repository.h"

#include <QDebug>
#include <functional>

#include "core/json/json_text.h"
#include "core/records/record_format_error.h"
#include "platform/prefs/preferences.h"

namespace tolv {

// Shared with the steps by shared_ptr, so one already queued can finish after the repository
// object is gone.
struct FiscalQueueRepository::State {
    std::shared_ptr<prefs::Preferences> prefs;
    async::Scheduler* scheduler = nullptr;
    // The end of the chain: completes when the last requested step has ended. It starts out ready,
    // so the first step does not wait.
    async::Future<void> tail = async::makeReady();

    async::Scheduler& clock() const { return scheduler ? *scheduler : async::Scheduler::instance(); }
};

namespace {

using State = FiscalQueueRepository::State;
using Ops = std::vector<PendingFiscalOp>;

// Text taken out of a queue: the whole stored text when that is no JSON array, otherwise one
// element encoded again.
struct Unreadable {
    QString text;
    QString reason;
};

struct Loaded {
    Ops ops;
    std::vector<Unreadable> unreadable;
};

// Sorts the stored text into operations and unreadable parts. An array of one valid operation and
// the number 5 gives one of each; absent or blank text gives neither.
Loaded decodeQueue(const std::optional<QString>& stored) {
    Loaded out;
    if (!stored || stored->trimmed().isEmpty()) return out;
    QString error;
    const auto parsed = decodeJsonText(*stored, &error);
    if (!parsed) {
        out.unreadable.push_back({*stored, QStringLiteral("not JSON: ") + error});
        return out;
    }
    if (!parsed->isList()) {
        out.unreadable.push_back({*stored, QStringLiteral("not a JSON array")});
        return out;
    }
    for (const store::Value& element : parsed->toList()) {
        if (!element.isMap()) {
            out.unreadable.push_back({encodeJsonText(element), QStringLiteral("not a JSON object")});
            continue;
        }
        // Only a RecordFormatError sets the element aside; another exception leaves this function
        // and fails the step.
        try {
            out.ops.push_back(PendingFiscalOp::fromJson(element.toMap()));
        } catch (const RecordFormatError& e) {
            out.unreadable.push_back({encodeJsonText(element), QString::fromUtf8(e.what())});
        }
    }
    return out;
}

// An empty queue is stored as an empty array; the key is not removed.
QString encodeQueue(const Ops& ops) {
    store::List list;
    list.reserve(ops.size());
    for (const auto& op : ops) list.emplace_back(op.toJson());
    return encodeJsonText(store::Value(std::move(list)));
}

async::Future<Loaded> load(std::shared_ptr<State> s, QString businessUnitId) {
    const auto stored = co_await s->prefs->get(FiscalQueueRepository::_key(businessUnitId));
    co_return decodeQueue(stored);
}

// Appends the unreadable texts to the side key; the queue's own key is written after it,
// so a failure here leaves the queue text as it was and nothing is lost.
async::Future<void> setAside(std::shared_ptr<State> s, QString businessUnitId, std::vector<Unreadable> unreadable) {
    const QString key = FiscalQueueRepository::unreadableKey(businessUnitId);
    const QString now = localIsoText(s->clock().nowDateTime());
    store::List kept;
    // Earlier records are kept and the new ones follow. If the old text is itself not a JSON
    // array, it is wrapped as a record of its own, as the write below would otherwise erase it.
    if (const auto old = co_await s->prefs->get(key); old && !old->isEmpty()) {
        const auto parsed = decodeJsonText(*old);
        if (parsed && parsed->isList())
            kept = parsed->toList();
        else
            kept.emplace_back(store::Map{{QStringLiteral("setAsideAt"), now},
                                         {QStringLiteral("reason"), QStringLiteral("unreadable set-aside record")},
                                         {QStringLiteral("text"), *old}});
    }
    for (const auto& u : unreadable) {
        // The log gets at most 200 characters of the text; the record below holds all of it.
        qWarning().noquote() << QStringLiteral("Fiscal queue %1: unreadable entry set aside under \"%2\" (%3): %4")
                                    .arg(businessUnitId, key, u.reason, u.text.left(200));
        kept.emplace_back(store::Map{{QStringLiteral("setAsideAt"), now},
                                     {QStringLiteral("reason"), u.reason},
                                     {QStringLiteral("text"), u.text}});
    }
    co_await s->prefs->set(key, encodeJsonText(store::Value(std::move(kept))));
}

async::Future<void> save(std::shared_ptr<State> s, QString businessUnitId, Ops ops) {
    return s->prefs->set(FiscalQueueRepository::_key(businessUnitId), encodeQueue(ops));
}

// Reads the list for a change: unreadable parts go aside first (failing the change when
// that cannot be stored).
async::Future<Ops> loadForChange(std::shared_ptr<State> s, QString businessUnitId) {
    Loaded loaded = co_await load(s, businessUnitId);
    // Must come before the caller's save, which writes only the decoded operations and would wipe
    // out the unreadable text.
    if (!loaded.unreadable.empty()) co_await setAside(s, businessUnitId, std::move(loaded.unreadable));
    co_return std::move(loaded.ops);
}

// The step is held by value in the coroutine, so what it captured lives until its future has
// completed.
template <class T>
async::Future<T> runAfter(async::Future<void> previous, std::function<async::Future<T>()> step) {
    co_await previous;  // never fails: the chain's links only complete with a value
    if constexpr (std::is_void_v<T>)
        co_await step();
    else
        co_return co_await step();
}

// Puts a step at the end of the chain. A step must not wait for one of the repository's public
// methods: that call would queue behind the very step waiting for it, and neither would end.
template <class T>
async::Future<T> serialised(const std::shared_ptr<State>& s, std::function<async::Future<T>()> step) {
    async::Promise<void> done;
    // The tail is replaced before the step can start, so a request made from now on lines up
    // behind this one.
    async::Future<void> previous = std::exchange(s->tail, done.future());
    async::Future<T> result = runAfter<T>(std::move(previous), std::move(step));
    // Done is set whether the step succeeded or failed, so a failure reaches its own caller but
    // neither blocks nor fails the steps after it.
    result.onComplete([done](const async::Future<T>&) mutable { done.setValue(); });
    return result;
}

async::Future<Ops> listNow(std::shared_ptr<State> s, QString businessUnitId) {
    Loaded loaded = co_await load(s, businessUnitId);
    if (loaded.unreadable.empty()) co_return std::move(loaded.ops);
    // A read that found unreadable text repairs the queue once, so the log is not
    // repeated on every pass; the valid operations are returned even when that fails.
    try {
        // If this fails the save is skipped, the queue text stays as it was and the next read
        // tries again.
        co_await setAside(s, businessUnitId, std::move(loaded.unreadable));
        // Passes a copy, because the operations are still needed for the result.
        co_await save(s, businessUnitId, loaded.ops);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Fiscal queue %1: could not set unreadable entries aside: %2")
                                    .arg(businessUnitId, QString::fromUtf8(e.what()));
    }
    co_return std::move(loaded.ops);
}

// With dedupe, a match ends the step with false before anything is appended or saved.
async::Future<bool> appendNow(std::shared_ptr<State> s, QString businessUnitId, PendingFiscalOp op, bool dedupe) {
    Ops ops = co_await loadForChange(s, businessUnitId);
    if (dedupe)
        for (const auto& queued : ops)
            if (FiscalQueueRepository::isDuplicate(queued, op)) co_return false;
    ops.push_back(std::move(op));
    co_await save(s, businessUnitId, std::move(ops));
    co_return true;
}

async::Future<void> updateNow(std::shared_ptr<State> s, QString businessUnitId, PendingFiscalOp op) {
    Ops ops = co_await loadForChange(s, businessUnitId);
    // An id that is no longer stored matches nothing and is not added, so a late update cannot
    // revive a removed operation.
    for (auto& queued : ops)
        if (queued.id == op.id) queued = op;
    co_await save(s, businessUnitId, std::move(ops));
}

async::Future<void> removeNow(std::shared_ptr<State> s, QString businessUnitId, QString id) {
    Ops ops = co_await loadForChange(s, businessUnitId);
    // An unknown id removes nothing, and the same operations are stored again.
    std::erase_if(ops, [&](const PendingFiscalOp& queued) { return queued.id == id; });
    co_await save(s, businessUnitId, std::move(ops));
}

}  // namespace

FiscalQueueRepository::FiscalQueueRepository(std::shared_ptr<prefs::Preferences> prefs, async::Scheduler* scheduler)
    : state_(std::make_shared<State>()) {
    state_->prefs = std::move(prefs);
    state_->scheduler = scheduler;
}

QString FiscalQueueRepository::_key(const QString& businessUnitId) {
    return QStringLiteral("pending_fiscal_ops_") + businessUnitId;
}

QString FiscalQueueRepository::unreadableKey(const QString& businessUnitId) {
    return QStringLiteral("unreadable_fiscal_ops_") + businessUnitId;
}

bool FiscalQueueRepository::isDuplicate(const PendingFiscalOp& a, const PendingFiscalOp& b) {
    if (a.functionName != b.functionName) return false;
    // Two operations without an entity id are never duplicates, even for the same function, since
    // nothing shows that they concern the same sale.
    const auto ea = a.entityId();
    return ea && ea == b.entityId();
}

async::Future<std::vector<PendingFiscalOp>> FiscalQueueRepository::list(const QString& businessUnitId) {
    auto s = state_;
    // The lambda keeps its own copies of the state and the id, as it may run long after this call
    // has returned.
    return serialised<Ops>(s, [s, businessUnitId] { return listNow(s, businessUnitId); });
}

async::Future<void> FiscalQueueRepository::enqueue(const QString& businessUnitId, PendingFiscalOp op) {
    auto s = state_;
    // Without dedupe the step yields true whenever it succeeds, so the value is dropped and only
    // completion or failure is passed on.
    return serialised<bool>(s, [s, businessUnitId, op = std::move(op)] {
               return appendNow(s, businessUnitId, op, false);
           })
        .then([](bool) {});
}

async::Future<bool> FiscalQueueRepository::enqueueUnlessQueued(const QString& businessUnitId, PendingFiscalOp op) {
    auto s = state_;
    return serialised<bool>(s, [s, businessUnitId, op = std::move(op)] { return appendNow(s, businessUnitId, op, true); });
}

async::Future<void> FiscalQueueRepository::update(const QString& businessUnitId, PendingFiscalOp op) {
    auto s = state_;
    return serialised<void>(s, [s, businessUnitId, op = std::move(op)] { return updateNow(s, businessUnitId, op); });
}

async::Future<void> FiscalQueueRepository::remove(const QString& businessUnitId, QString id) {
    auto s = state_;
    return serialised<void>(s, [s, businessUnitId, id = std::move(id)] { return removeNow(s, businessUnitId, id); });
}

}  // namespace tolv
