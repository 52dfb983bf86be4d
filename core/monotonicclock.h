// A monotonic millisecond clock with a sleep and timers, so that waits and
// time-outs of seconds can run on an injected clock in tests. The system
// clock is shared by all threads.
#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class ClockTimer;
class QTimer;

class MonotonicClock {
public:
    virtual ~MonotonicClock();
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(int ms) = 0;
    // Waits until `ready` reports what it waited for, or until `ms` have
    // passed on this clock. `ready` blocks for at most the real milliseconds
    // it is given: the whole time by default; a test clock may give it a
    // shorter real grace and then let its own time run out at once.
    virtual bool waitFor(int ms, const std::function<bool(int realMs)> &ready);

    // The process's real clock (QElapsedTimer and QThread::msleep).
    static MonotonicClock *system();

protected:
    friend class ClockTimer;
    // A timer of this clock was started (it runs out at its deadlineMs()) or
    // stopped. A clock that runs its own timers takes them and returns true;
    // by default they run on Qt's timers in real time.
    virtual bool scheduleTimer(ClockTimer *timer);
    virtual void cancelTimer(ClockTimer *timer);
};

// A timer on a MonotonicClock, used like a QTimer (single shot or repeating)
// on the thread it lives in. A zero interval runs at the next turn of the
// event loop whatever the clock.
class ClockTimer : public QObject {
    Q_OBJECT

public:
    // Null clock: the system clock, which outlives every timer; another clock
    // must outlive its timers.
    explicit ClockTimer(MonotonicClock *clock, QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(int ms) { m_interval = qMax(ms, 0); }
    int interval() const { return m_interval; }
    bool isActive() const { return m_active; }
    // When the running timer runs out, on its clock.
    qint64 deadlineMs() const { return m_deadlineMs; }

    void start();
    void start(int ms);
    void stop();

    // Runs `action` once, `ms` from now on the clock, on the thread of
    // `context`, unless the context is gone by then.
    static void singleShot(MonotonicClock *clock, int ms, QObject *context, std::function<void()> action);

    // For a clock that runs its own timers. Counts the starts and stops, so
    // that a clock can tell the timer it picked from one started since.
    quint64 arming() const { return m_arming; }
    // The time of the arming `armed` ran out, on the timer's thread: the timer
    // sends timeout(), and a repeating one runs again. Nothing when the timer
    // was stopped or started again since.
    void expire(quint64 armed);

signals:
    void timeout();

private:
    MonotonicClock *m_clock;
    QTimer *m_realTimer = nullptr; // where the clock leaves the timer to Qt
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
    qint64 m_deadlineMs = 0;
    quint64 m_arming = 0;
};
