// A clock that only moves when told to: by a sleep, by advance(), by the
// fake devices that charge time for each request, or by a wait that ran out.
// Its timers run out as its time passes them, in the order of their
// deadlines, each with the clock showing its deadline: on the spot when the
// time moves on the timer's thread, else queued to that thread.
// A wait gives what it waits for a real grace (a twentieth of the time asked
// for, within 50..250 ms, the whole time when that is shorter) before its
// time runs out: enough for a fake on a pseudo-terminal to answer on a
// normally loaded machine, far less than a device time-out. A test whose
// fake can say when it has answered makes each wait a barrier on that
// answer first (settleOn), so that a starved fake thread is waited for
// instead of timing out. Thread-safe.
#pragma once

#include "core/monotonicclock.h"

#include <QList>
#include <QMutex>
#include <functional>

class QObject;

class FakeClock : public MonotonicClock {
public:
    qint64 nowMs() const override;
    void sleepMs(int ms) override; // advances the clock at once
    bool waitFor(int ms, const std::function<bool(int realMs)> &ready) override;

    void advance(qint64 ms);
    QList<int> sleeps() const; // every sleep asked for, in order
    // Moves the clock on in steps of `stepMs` while the event loop runs, until
    // `done` holds (true) or `realTimeoutMs` of real time have passed (false):
    // for what waits on timers of this clock and on the event loop in turn.
    bool advanceUntil(const std::function<bool()> &done, int stepMs = 10, int realTimeoutMs = 10000);

    // Every wait first waits in real time, up to SettleLimitMs, until
    // `answered` holds (the fake has answered all it was sent); only then
    // does the grace begin. Null: no such barrier. Set before the waits start.
    void settleOn(std::function<bool()> answered);
    // Every wait gives a real grace of `ms` (at most the time asked for)
    // instead of the scaled one: for a test whose fakes are not silent on
    // purpose, where an answer the system delivers late must not count as
    // none. 0: the scaled grace. Set before the waits start.
    void setFixedGraceMs(int ms);

    static constexpr int WaitSpeedUp = 20;
    static constexpr int MinWaitGraceMs = 50;
    static constexpr int MaxWaitGraceMs = 250;
    static constexpr int SettleLimitMs = 30000;

protected:
    bool scheduleTimer(ClockTimer *timer) override;
    void cancelTimer(ClockTimer *timer) override;

private:
    struct Scheduled {
        ClockTimer *timer;
        qint64 deadlineMs;
        quint64 arming;
        quint64 order; // among equal deadlines, the one started first runs first
    };
    // Moves the clock to `target`, running out the timers it passes.
    void moveTo(qint64 target);

    mutable QMutex mutex;
    qint64 now = 0;
    QList<Scheduled> timers;
    quint64 scheduledCount = 0;
    QList<int> slept;
    std::function<bool()> settled;
    int fixedGraceMs = 0;
};
