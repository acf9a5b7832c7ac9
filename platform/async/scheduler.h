#pragma once
// "Now" and every timer of the application. RealScheduler runs on QTimer and the system
// clock; ManualScheduler is advanced by hand so that a 45 s or 900 s rule is tested in
// microseconds.
#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace async {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;
using TimerId = std::uint64_t;

class Scheduler {
public:
    Scheduler() = default;
    virtual ~Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Expires when this scheduler is destroyed; a Timer that outlives it does nothing more.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    virtual TimePoint now() const = 0;
    QDateTime nowDateTime() const;
    qint64 nowMs() const;  // milliseconds since the epoch

    // Starts a timer; fn runs on the event loop after d (and every d when periodic).
    // The timer lives until it fires (one-shot) or is cancelled.
    virtual TimerId start(Duration d, std::function<void()> fn, bool periodic = false) = 0;
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;

    // The process-wide scheduler: a RealScheduler unless a test installed another.
    static Scheduler& instance();
    static void setInstance(Scheduler* scheduler);  // nullptr restores the real one

private:
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

class RealScheduler final : public Scheduler {
public:
    RealScheduler();
    ~RealScheduler() override;
    TimePoint now() const override;
    TimerId start(Duration d, std::function<void()> fn, bool periodic = false) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(TimePoint start = TimePoint(std::chrono::seconds(1'800'000'000)));
    TimePoint now() const override { return now_; }
    TimerId start(Duration d, std::function<void()> fn, bool periodic = false) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    // Moves the clock forward by d, firing due timers in order of their due time (then
    // of their start order), running posted callbacks before and after each one.
    void advance(Duration d);
    // Moves the clock without firing anything (a wall-clock jump).
    void setNow(TimePoint t) { now_ = t; }
    int activeTimers() const { return static_cast<int>(timers_.size()); }

private:
    struct Entry {
        TimePoint due;
        Duration period;
        bool periodic;
        std::shared_ptr<std::function<void()>> fn;
    };
    TimePoint now_;
    TimerId nextId_ = 1;
    std::map<TimerId, Entry> timers_;
};

// Installs a scheduler as Scheduler::instance() for the scope (tests).
class ScopedScheduler {
public:
    explicit ScopedScheduler(Scheduler& s) { Scheduler::setInstance(&s); }
    ~ScopedScheduler() { Scheduler::setInstance(nullptr); }
    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;
};

// A timer owned by an object: cancelled when the owner goes away.
// A timer on one scheduler. The scheduler may go first (a test's): the timer then counts
// as inactive and cancel does nothing; starting it again fails with std::logic_error.
class Timer {
public:
    explicit Timer(Scheduler& s = Scheduler::instance()) : scheduler_(&s), schedulerAlive_(s.lifetime()) {}
    ~Timer() { cancel(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(Duration d, std::function<void()> fn);          // restarts when running
    void startPeriodic(Duration d, std::function<void()> fn);  // restarts when running
    void cancel();
    bool isActive() const;

private:
    Scheduler* live() const { return schedulerAlive_.expired() ? nullptr : scheduler_; }

    Scheduler* scheduler_;
    std::weak_ptr<const void> schedulerAlive_;
    TimerId id_ = 0;
};

// Runs fn once, d after the last trigger().
class Debouncer {
public:
    Debouncer(Duration d, std::function<void()> fn, Scheduler& s = Scheduler::instance())
        : timer_(s), delay_(d), fn_(std::move(fn)) {}
    void trigger();
    void cancel() { timer_.cancel(); }
    bool isPending() const { return timer_.isActive(); }
    void flush();  // runs fn now when a trigger is pending

private:
    Timer timer_;
    Duration delay_;
    std::function<void()> fn_;
};

}  // namespace async
