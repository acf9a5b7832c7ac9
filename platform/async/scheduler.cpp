/*
 * Supplies the clock and timers in two forms, one on QTimer and one on a map stepped by hand, plus
 * the owning wrappers built on them. Both schedulers hand out ids from 1 and drop a one-shot's
 * entry before its callback runs, so the callback already sees it as inactive. Timer keeps just an
 * id and reaches its scheduler through live(); Debouncer does its waiting through a Timer.
 */
#include "platform/async/scheduler.h"

#include <QTimer>
#include <stdexcept>
#include <unordered_map>

#include "platform/async/event_loop.h"

namespace async {

QDateTime Scheduler::nowDateTime() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

qint64 Scheduler::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

namespace {
Scheduler* g_override = nullptr;
}

Scheduler& Scheduler::instance() {
    if (g_override) return *g_override;
    static RealScheduler real;
    return real;
}

void Scheduler::setInstance(Scheduler* scheduler) { g_override = scheduler; }

// ---- RealScheduler

struct RealScheduler::Impl {
    TimerId nextId = 1;
    std::unordered_map<TimerId, QTimer*> timers;
};

RealScheduler::RealScheduler() : impl_(std::make_unique<Impl>()) {}

RealScheduler::~RealScheduler() {
    // A timer's callback may own what cancels or starts timers as it goes: each round
    // takes the timers out first.
    while (!impl_->timers.empty()) {
        auto timers = std::move(impl_->timers);
        impl_->timers.clear();
        for (auto& [id, t] : timers) delete t;
    }
}

TimePoint RealScheduler::now() const { return std::chrono::system_clock::now(); }

TimerId RealScheduler::start(Duration d, std::function<void()> fn, bool periodic) {
    const TimerId id = impl_->nextId++;
    auto* timer = new QTimer();
    timer->setSingleShot(!periodic);
    timer->setTimerType(Qt::PreciseTimer);
    // Negative delays become 0, so the callback still waits for the event loop.
    timer->setInterval(static_cast<int>(std::max<Duration::rep>(0, d.count())));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, periodic, fn = std::move(fn)] {
        if (!periodic) {
            // The entry goes before the callback runs so that it may start new timers.
            auto it = impl_->timers.find(id);
            if (it != impl_->timers.end()) {
                // This runs inside the timer's own timeout signal, and the connection holds the
                // lambda being executed; deleting the timer at once could destroy fn before the
                // call below.
                it->second->deleteLater();
                impl_->timers.erase(it);
            }
        }
        fn();
    });
    impl_->timers.emplace(id, timer);
    timer->start();
    return id;
}

void RealScheduler::cancel(TimerId id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return;
    it->second->stop();
    // Deferred because a periodic callback may cancel its own timer while it runs.
    it->second->deleteLater();
    impl_->timers.erase(it);
}

bool RealScheduler::isActive(TimerId id) const { return impl_->timers.count(id) > 0; }

// ---- ManualScheduler

ManualScheduler::ManualScheduler(TimePoint start) : now_(start) {}

TimerId ManualScheduler::start(Duration d, std::function<void()> fn, bool periodic) {
    const TimerId id = nextId_++;
    const Duration delay = std::max(Duration(0), d);
    timers_.emplace(id, Entry{now_ + delay, delay, periodic,
                              std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

void ManualScheduler::cancel(TimerId id) { timers_.erase(id); }

bool ManualScheduler::isActive(TimerId id) const { return timers_.count(id) > 0; }

// Fires the earliest timer due by the target, then searches anew, since callbacks may add or
// cancel timers. A 10 ms periodic timer started at 0 fires at 10 and 20 on advance(25), and is
// next due at 30.
void ManualScheduler::advance(Duration d) {
    const TimePoint target = now_ + d;
    drainPosted();
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > target) continue;
            // Strictly earlier, so on equal due times the lower id, which the map yields first,
            // wins.
            if (next == timers_.end() || it->second.due < next->second.due) next = it;
        }
        if (next == timers_.end()) break;
        // setNow may have put the clock past this due time; firing the timer must not turn it
        // back.
        now_ = std::max(now_, next->second.due);
        // Sharing the callback keeps it alive when the entry is erased below or cancelled by the
        // callback itself.
        auto fn = next->second.fn;
        if (next->second.periodic) {
            // A zero period would never let the clock move on.
            next->second.due += std::max(next->second.period, Duration(1));
        } else {
            timers_.erase(next);
        }
        (*fn)();
        drainPosted();
    }
    now_ = target;
    drainPosted();
}

// ---- Timer, Debouncer

namespace {
Scheduler& require(Scheduler* s) {
    if (!s) throw std::logic_error("Timer started on a scheduler that no longer exists");
    return *s;
}
}  // namespace

void Timer::start(Duration d, std::function<void()> fn) {
    cancel();
    id_ = require(live()).start(d, std::move(fn), false);
}

void Timer::startPeriodic(Duration d, std::function<void()> fn) {
    cancel();
    id_ = require(live()).start(d, std::move(fn), true);
}

void Timer::cancel() {
    // Ids start at 1, so 0 stands for no timer.
    if (Scheduler* s = live(); s && id_ != 0) s->cancel(id_);
    id_ = 0;
}

bool Timer::isActive() const {
    const Scheduler* s = live();
    return s && id_ != 0 && s->isActive(id_);
}

void Debouncer::trigger() {
    // Each trigger replaces the running timer: with a 100 ms delay, triggers at 0 and 60 run fn_
    // once, at 160.
    timer_.start(delay_, [this] { fn_(); });
}

void Debouncer::flush() {
    if (!timer_.isActive()) return;
    // Cancelled first, so that a trigger() made by fn_ itself stays pending.
    timer_.cancel();
    fn_();
}

}  // namespace async
