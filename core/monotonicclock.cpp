#include "core/monotonicclock.h"

#include <QElapsedTimer>
#include <QThread>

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
    static SystemClock clock;
    return &clock;
}
