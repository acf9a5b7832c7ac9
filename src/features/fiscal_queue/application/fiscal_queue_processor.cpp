/*
 * Drains the stored fiscal queue one call at a time. Timer ticks, the return to online and
 * processQueue all go through startRun, which lets one run exist at a time; runPasses repeats
 * runPass while requests arrived during a pass, and runPass sends the operations, sorts each
 * failure with classify and republishes the list to pendingFiscalOpsProvider. The shared state
 * lives in State, which the coroutines hold by shared_ptr and so can still use once the processor
 * is gone. Disposal can happen while they are suspended, so disposed is tested again after a
 * co_await before the container is used.
 */
#include "features/fiscal_queue/application/fiscal_queue_processor.h"

#include <QDebug>
#include <QSet>

#include "core/errors/failure_text.h"
#include <algorithm>

#include "core/functions/functions_provider.h"
#include "core/i18n/tr.h"
#include "core/json/json_text.h"
#include "features/auth/application/auth_providers.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/auth/auth_exception.h"

namespace tolv {

const state::NotifierProvider<PendingFiscalOpsNotifier> pendingFiscalOpsProvider("pendingFiscalOps");

std::chrono::seconds fiscalRetryBackoff(int failures) {
    // The inner clamp keeps the shift between 0 and 6: one failure waits 30 s, four wait 30 << 3 =
    // 240 s, and seven give 1920 s, which the outer clamp cuts to 1800 s.
    const int e = std::clamp(failures - 1, 0, 6);
    return std::chrono::seconds(std::clamp(30 << e, 30, 1800));
}

struct FiscalQueueProcessor::State {
    explicit State(state::ProviderContainer& c) : container(&c), timer(async::Scheduler::instance()) {}
    // Not owned, so it must not be touched once disposed is set.
    state::ProviderContainer* container;
    async::Timer timer;
    // Set by startRun and cleared by runPasses on both of its ways out; while it is set, startRun
    // only leaves a request.
    bool running = false;
    // Several requests during one pass collapse into a single further pass.
    bool rerunRequested = false;
    bool rerunManual = false;
    bool disposed = false;
};

namespace {

using State = FiscalQueueProcessor::State;
using Ops = std::vector<PendingFiscalOp>;

// The service's answer when the order or ticket a call concerns is gone.
const QString kNoActiveOrder = QStringLiteral("s'ka porosi aktive");

// Gives nullopt for a pairing that failed, one that has no value yet and one that says the till is
// not paired; callers then do nothing.
std::optional<QString> businessUnitOf(state::ProviderContainer& c) {
    const auto& pairing = c.read(pairedDeviceProvider);
    const std::optional<PairedDevice>* device = pairing.hasError() ? nullptr : pairing.value();
    if (!device || !device->has_value()) return std::nullopt;
    return (*device)->businessUnitId;
}

// The disposed test sits here because the list usually arrives after a suspension, when the
// container may no longer be usable.
void publish(const std::shared_ptr<State>& s, Ops ops) {
    if (!s->disposed) s->container->notifier(pendingFiscalOpsProvider).setOps(std::move(ops));
}

// Parameters are taken by value, as in the other coroutines here: a reference could dangle while
// list() is awaited.
async::Future<void> republish(std::shared_ptr<State> s, std::shared_ptr<FiscalQueueRepository> queue, QString bu) {
    Ops ops = co_await queue->list(bu);
    publish(s, std::move(ops));
}


std::shared_ptr<FiscalQueueHooks> hooksOf(const std::shared_ptr<State>& s) {
    return s->container->read(fiscalQueueHooksProvider);
}

// The operation leaves the store before the bar is shown, so a removal that fails shows no message
// that it was removed.
async::Future<void> drop(std::shared_ptr<State> s, std::shared_ptr<FiscalQueueRepository> queue, QString bu,
                         PendingFiscalOp op, QString reason) {
    co_await queue->remove(bu, op.id);
    if (s->disposed) co_return;
    hooksOf(s)->showError(
        tolv::tr("{0}: removed from the fiscal queue, it can no longer succeed ({1})", hooksOf(s)->labelOf(op), reason));
}

async::Future<void> recordFailure(std::shared_ptr<State> s, std::shared_ptr<FiscalQueueRepository> queue, QString bu,
                                  PendingFiscalOp op, QString text) {
    // For a first failure attemptCount goes from 0 to 1 and the next attempt is due 30 s from now.
    const int n = op.attemptCount + 1;
    const QDateTime next = async::Scheduler::instance().nowDateTime().addSecs(fiscalRetryBackoff(n).count());
    // The update replaces by id and adds nothing, so an operation discarded while its call was
    // under way does not come back.
    co_await queue->update(bu, op.copyWith(n, text, next));
    // Only the first counted failure is shown; later ones are in the pending list.
    if (op.attemptCount == 0 && !s->disposed) hooksOf(s)->showError(hooksOf(s)->labelOf(op) + QStringLiteral(": ") + text);
}

std::optional<PendingFiscalOp> findOp(const Ops& ops, const QString& id) {
    for (const auto& op : ops)
        if (op.id == id) return op;
    return std::nullopt;
}

// What becomes of an operation after its call: keep leaves the stored record untouched, count
// stores one more failure with a later due time, and drop removes it.
enum class Verdict { done, keep, drop, count };

struct Outcome {
    Verdict verdict = Verdict::done;
    // The reason to store or show; empty for keep, which reports nothing.
    QString text;
};

Outcome classify(const std::exception_ptr& failure) {
    try {
        // Rethrowing lets the catch clauses sort the failure by type. They are tried in order, so
        // the specific ones stand before std::exception.
        std::rethrow_exception(failure);
    } catch (const CallableException& c) {
        // No answer from the service says nothing about the operation itself, so it costs no
        // attempt.
        if (c.code() == QLatin1String("unavailable") || c.code() == QLatin1String("deadline-exceeded"))
            return {Verdict::keep, {}};
        // The code stands in for an empty message, so that the bar and the stored error still give
        // a reason.
        const QString text = c.message().isEmpty() ? c.code() : c.message();
        if (c.code() == QLatin1String("not-found") || c.message().toLower().contains(kNoActiveOrder))
            return {Verdict::drop, text};
        return {Verdict::count, text};
    } catch (const auth::AuthException&) {
        return {Verdict::keep, {}};  // the sign-in gave no ID token
    } catch (const std::exception& e) {
        return {Verdict::count, QString::fromUtf8(e.what())};
    } catch (...) {
        return {Verdict::count, QStringLiteral("unknown failure")};
    }
}

async::Future<void> runPass(std::shared_ptr<State> s, std::shared_ptr<FiscalQueueRepository> queue,
                            std::shared_ptr<Callables> callables, QString bu, bool manual) {
    // Cleared before the first suspension, so a request made during this pass is seen by the loop
    // in runPasses.
    s->rerunRequested = false;
    const Ops ops = co_await queue->list(bu);
    if (s->disposed) co_return;
    publish(s, ops);
    // A sale's operations are fiscalised in the order they were queued: while one stays in
    // the queue, the later ones of the same table or ticket wait (an invoice never goes
    // before the rounds it follows).
    QSet<QString> heldBack;
    // An operation without an entity id holds nothing back, since there is no table or ticket to
    // match.
    const auto holdBack = [&heldBack](const PendingFiscalOp& op) {
        if (const auto id = op.entityId()) heldBack.insert(*id);
    };
    for (const PendingFiscalOp& listed : ops) {
        // Read again: an operation discarded (or changed) since the pass began is not sent.
        const std::optional<PendingFiscalOp> current = findOp(co_await queue->list(bu), listed.id);
        if (s->disposed) co_return;
        if (!current) continue;
        const PendingFiscalOp& op = *current;

        // A stored error of this kind already settles the matter, so no call is spent on it. The
        // test comes before the hold-back and waiting tests and therefore applies even to an
        // operation that would otherwise wait.
        if (op.lastError && op.lastError->toLower().contains(kNoActiveOrder)) {
            co_await drop(s, queue, bu, op, *op.lastError);
            if (s->disposed) co_return;
            co_await republish(s, queue, bu);
            continue;
        }
        // With A and B queued for one table and C for another, an A that has to wait makes B wait
        // too, while C is still sent. Manual passes keep this order as well.
        if (const auto id = op.entityId(); id && heldBack.contains(*id)) continue;
        // A manual pass ignores both the attempt limit and the due time, which is how an operation
        // with 10 failures gets tried again.
        if (!manual) {
            const bool stopped = op.attemptCount >= kFiscalAttemptLimit;
            const bool waiting = op.nextAttemptAt && *op.nextAttemptAt > async::Scheduler::instance().nowDateTime();
            if (stopped || waiting) {
                // A stopped operation also blocks the later ones of its table or ticket, until a
                // manual pass settles it or it is discarded.
                holdBack(op);
                continue;
            }
        }

        const store::Map arguments = op.callArguments();
        // The failure is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and dealing with it needs several.
        std::exception_ptr failure;
        QJsonObject result;
        try {
            // Converted inside the try, so an exception from the conversion is classified like a
            // failed call and does not end the pass.
            const QJsonObject json = toQJsonObject(arguments);
            result = (co_await callables->httpsCallable(op.functionName, kQueuedCallTimeout).call(json)).data;
        } catch (...) {
            failure = std::current_exception();
        }
        if (s->disposed) co_return;

        if (!failure) {
            // Out of the queue first: printing can never bring it back or fail it.
            co_await queue->remove(bu, op.id);
            if (s->disposed) co_return;
            hooksOf(s)->afterFiscal(op.functionName, arguments, result);
        } else {
            const Outcome outcome = classify(failure);
            if (outcome.verdict == Verdict::keep) {
                // The count and the due time stay as they were, so the next pass tries again;
                // operations of other tables still go out in this one.
                holdBack(op);
                continue;
            }
            if (outcome.verdict == Verdict::drop) {
                // No holdBack here: the operation is gone from the queue, so the later ones of its
                // table or ticket may go ahead.
                co_await drop(s, queue, bu, op, outcome.text);
            } else {
                holdBack(op);
                co_await recordFailure(s, queue, bu, op, outcome.text);
            }
            if (s->disposed) co_return;
        }
        co_await republish(s, queue, bu);
        if (s->disposed) co_return;
    }
}

async::Future<void> runPasses(std::shared_ptr<State> s, QString bu, bool manual) {
    try {
        // The store, the callables and the business unit are fixed for the whole run, including
        // its repeated passes.
        const auto queue = s->container->read(fiscalQueueRepositoryProvider);
        const auto callables = s->container->read(functionsProvider);
        do {
            co_await runPass(s, queue, callables, bu, manual);
            // The manual wish is used up by one pass: a manual request during an automatic pass
            // makes the second pass manual, and a third is automatic unless asked for again.
            manual = std::exchange(s->rerunManual, false);
        } while (s->rerunRequested && !s->disposed);
        if (!s->disposed) co_await republish(s, queue, bu);
    } catch (...) {
        // Without this reset a single failed run would make startRun turn every later one into a
        // mere request.
        s->running = false;
        qWarning().noquote() << QStringLiteral("Fiscal queue run failed: ") + failureText(std::current_exception());
        throw;
    }
    s->running = false;
}

async::Future<void> refreshNow(std::shared_ptr<State> s) {
    if (s->disposed) co_return;
    const std::optional<QString> bu = businessUnitOf(*s->container);
    if (!bu) co_return;
    co_await republish(s, s->container->read(fiscalQueueRepositoryProvider), *bu);
}

async::Future<void> discardNow(std::shared_ptr<State> s, PendingFiscalOp op) {
    if (s->disposed) co_return;
    const std::optional<QString> bu = businessUnitOf(*s->container);
    if (!bu) co_return;
    co_await s->container->read(fiscalQueueRepositoryProvider)->remove(*bu, op.id);
    // Tests disposed and the pairing afresh, as both may have changed while the removal was
    // awaited.
    co_await refreshNow(s);
}

// A plain function, not a coroutine: the tests and the setting of running happen within the call,
// and runPasses takes its own copy of the shared pointer.
async::Future<void> startRun(const std::shared_ptr<State>& s, bool manual) {
    if (s->disposed) return async::makeReady();
    if (s->running) {
        // A call may take up to 60 s and the timer ticks every 45 s, so a tick can well land in a
        // run; it then asks for one more pass.
        s->rerunRequested = true;
        if (manual) s->rerunManual = true;
        return async::makeReady();
    }
    const std::optional<QString> bu = businessUnitOf(*s->container);
    if (!bu) return async::makeReady();
    // Nobody signed in: every call would be refused and counted against the operation.
    if (!s->container->read(signedInUidProvider)) return async::makeReady();
    s->running = true;
    return runPasses(s, *bu, manual);
}

}  // namespace

FiscalQueueProcessor::FiscalQueueProcessor(state::ProviderContainer& container)
    : state_(std::make_shared<State>(container)) {
    // Weak, because the timer belongs to State: a shared pointer in its callback would let State
    // keep itself alive.
    std::weak_ptr<State> weak = state_;
    state_->timer.startPeriodic(kFiscalQueueTick, [weak] {
        if (auto s = weak.lock()) startRun(s, false).ignore();  // a failed run is logged by the run itself
    });
    // After the provider that makes this processor has been built.
    async::post([weak] {
        if (auto s = weak.lock()) refreshNow(s).ignore();
    });
}

// A run still suspended holds State itself and ends when it next finds disposed set.
FiscalQueueProcessor::~FiscalQueueProcessor() { dispose(); }

async::Future<void> FiscalQueueProcessor::processQueue(bool manual) { return startRun(state_, manual); }

async::Future<void> FiscalQueueProcessor::refresh() { return refreshNow(state_); }

async::Future<void> FiscalQueueProcessor::discard(const PendingFiscalOp& op) { return discardNow(state_, op); }

void FiscalQueueProcessor::onlineChanged(std::optional<bool> previous, std::optional<bool> next) {
    // An unknown previous state (nullopt) is not equal to false, so the first report of being
    // online starts no run.
    if (previous == false && next == true) processQueue().ignore();
}

void FiscalQueueProcessor::dispose() {
    // Reached from the provider's onDispose and again from the destructor; the flag is never
    // cleared.
    state_->disposed = true;
    state_->timer.cancel();
}

bool FiscalQueueProcessor::isRunning() const { return state_->running; }

const state::Provider<std::shared_ptr<FiscalQueueProcessor>> fiscalQueueProcessorProvider(
    "fiscalQueueProcessor", [](state::Ref& ref) {
        auto processor = std::make_shared<FiscalQueueProcessor>(ref.container());
        // The listeners hold it weakly, so they do not prolong the processor's life.
        std::weak_ptr<FiscalQueueProcessor> weak = processor;
        ref.listen(isOnlineProvider, [weak](const state::AsyncValue<bool>* previous, const state::AsyncValue<bool>& next) {
            auto p = weak.lock();
            if (!p) return;
            // A missing previous value, or one without data, becomes nullopt, and so does a next
            // that is not data; onlineChanged starts nothing for either.
            const std::optional<bool> before =
                previous && previous->hasValue() ? std::optional<bool>(*previous->value()) : std::nullopt;
            const std::optional<bool> after = next.isData() ? std::optional<bool>(*next.value()) : std::nullopt;
            p->onlineChanged(before, after);
        });
        ref.onDispose([weak] {
            if (auto p = weak.lock()) p->dispose();
        });
        return processor;
    });

}  // namespace tolv
