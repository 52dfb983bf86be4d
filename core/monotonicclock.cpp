/*
 * Provides the real clock and a timer that runs either on its clock or on a QTimer. start() offers
 * the timer to the clock and falls back to Qt if it is declined; both paths end in expire(), which
 * sends timeout(). Each start or stop raises the arming count, which makes earlier expiries void.
 */
#include "core/monotonicclock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

class SystemClock : public MonotonicClock {
public:
    SystemClock() { timer.start(); }
    qint64 nowMs() const override { return timer.elapsed(); }
    void sleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(ulong(ms));
    }

private:
    QElapsedTimer timer;
};

} // namespace

MonotonicClock::~MonotonicClock() = default;

bool MonotonicClock::waitFor(int ms, const std::function<bool(int realMs)> &ready)
{
    return ready(qMax(ms, 0));
}

MonotonicClock *MonotonicClock::system()
{
    // Built on the first call, from which its time counts; callers must not delete it.
    static SystemClock clock;
    return &clock;
}

bool MonotonicClock::scheduleTimer(ClockTimer *)
{
    return false;
}

void MonotonicClock::cancelTimer(ClockTimer *)
{
}

ClockTimer::ClockTimer(MonotonicClock *clock, QObject *parent)
    : QObject(parent),
      m_clock(clock ? clock : MonotonicClock::system())
{
}

ClockTimer::~ClockTimer()
{
    if (m_active)
        m_clock->cancelTimer(this);
}

void ClockTimer::start()
{
    ++m_arming;
    m_active = true;
    m_deadlineMs = m_clock->nowMs() + m_interval;
    // No delay means the next turn of the event loop, on any clock.
    if (m_interval > 0 && m_clock->scheduleTimer(this)) {
        // An earlier start may have used Qt's timer; left running, it would fire as well.
        if (m_realTimer)
            m_realTimer->stop();
        return;
    }
    // Withdraws an earlier arming the clock may still hold, for instance after the interval was
    // set to 0.
    m_clock->cancelTimer(this);
    if (!m_realTimer) {
        m_realTimer = new QTimer(this);
        connect(m_realTimer, &QTimer::timeout, this, [this] { expire(m_arming); });
    }
    m_realTimer->setSingleShot(m_singleShot);
    m_realTimer->start(m_interval);
}

void ClockTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void ClockTimer::stop()
{
    ++m_arming;
    if (!m_active)
        return;
    m_active = false;
    if (m_realTimer)
        m_realTimer->stop();
    m_clock->cancelTimer(this);
}

void ClockTimer::expire(quint64 armed)
{
    if (!m_active || armed != m_arming)
        return;
    if (m_singleShot) {
        m_active = false;
    } else if (m_realTimer && m_realTimer->isActive()) {
        // Qt repeats by itself here, so only the deadline is renewed.
        m_deadlineMs = m_clock->nowMs() + m_interval;
    } else {
        // Only timers with an interval run on their clock.
        m_deadlineMs += m_interval;
        // Advancing from the old deadline avoids drift: 1000 plus 100 is 1100, however late this
        // call came.
        m_clock->scheduleTimer(this);
    }
    // Sent last, once the state is settled, so a slot may stop or restart the timer.
    emit timeout();
}

void ClockTimer::singleShot(MonotonicClock *clock, int ms, QObject *context, std::function<void()> action)
{
    auto *timer = new ClockTimer(clock, context);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, context, [timer, action = std::move(action)] {
        // Deferred deletion keeps the timer alive while its own signal is still running.
        timer->deleteLater();
        action();
    });
    timer->start(ms);
}
