/*
 * Plays a driver whose behaviour is read from the shared DeviceScript at each call, while counters
 * and recorded calls go back the same way. open() binds the device to the calling thread, and
 * later calls that note their thread are checked against it. sweep() picks its outcome from the
 * call's index and the failure setting, then either returns early or builds a grid point by point.
 */
#include "tests/support/scriptedvnadevice.h"

#include <QElapsedTimer>
#include <mutex>

namespace {

// Upper bound of a blocked sweep, so that a failing test cannot hang.
constexpr int BlockLimitMs = 20000;

} // namespace

QList<DeviceScript::Call> DeviceScript::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int DeviceScript::callCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_calls.size());
}

void DeviceScript::recordCall(const Call &call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.append(call);
}

ScriptedVnaDevice::ScriptedVnaDevice(std::shared_ptr<DeviceScript> script) : m_script(std::move(script))
{
    m_info.name = QStringLiteral("Scripted");
}

ScriptedVnaDevice::~ScriptedVnaDevice()
{
    noteThread();
    ++m_script->destroyed;
}

void ScriptedVnaDevice::noteThread() const
{
    // Before open() there is no thread to compare with, so nothing is counted.
    if (m_thread && QThread::currentThread() != m_thread)
        ++m_script->offWorkerCalls;
}

bool ScriptedVnaDevice::open(const QString &, QString *)
{
    m_thread = QThread::currentThread();
    // Kind and maximum points are taken over here only; a change in the script shows after the
    // next open.
    kind = m_script->kind.load();
    m_info.maxPoints = m_script->maxPoints.load();
    ++m_script->opens;
    m_script->open.store(true);
    return true;
}

void ScriptedVnaDevice::close()
{
    noteThread();
    ++m_script->closes;
    m_script->open.store(false);
}

bool ScriptedVnaDevice::isOpen() const
{
    noteThread();
    return m_script->open.load();
}

const DeviceInfo &ScriptedVnaDevice::info() const
{
    noteThread();
    return m_info;
}

QList<SweepPoint> ScriptedVnaDevice::sweep(double startHz, double stopHz, int points, QString *error)
{
    noteThread();
    DeviceScript &s = *m_script;
    // Read before the call is recorded, so the first sweep has index 0.
    const int call = s.callCount();
    s.recordCall({startHz, stopHz, points});
    s.inSweep.store(true);
    // Clears inSweep on every way out, including the early returns below.
    struct Done {
        DeviceScript &s;
        ~Done() { s.inSweep.store(false); }
    } done{s};

    // With failFromCall at 2, calls 0 and 1 succeed and call 2 is the first to fail.
    const int failure = call >= s.failFromCall.load() ? s.failure.load() : DeviceScript::NoFailure;
    if (failure == DeviceScript::Block) {
        QElapsedTimer t;
        t.start();
        // Cancel, unblock and the time limit all end in an empty list without a message; only a
        // cancel is counted.
        while (t.elapsed() < BlockLimitMs && !s.unblock.load()) {
            if (!s.ignoreCancel.load() && cancelRequested()) {
                ++s.cancelled;
                return {};
            }
            QThread::msleep(1);
        }
        return {};
    }
    if (failure == DeviceScript::ErrorNoData || failure == DeviceScript::Unplugged) {
        if (failure == DeviceScript::Unplugged)
            s.lost.store(true);
        if (error)
            *error = QStringLiteral("Timeout: received 0 of 32 bytes");
        return {};
    }
    if (failure == DeviceScript::NoPoints)
        return {};

    const double shift = call > 0 ? s.gridShiftHz.load() : 0.0;
    const int count = failure == DeviceScript::ShortResult ? points - 1 : points;
    // From 0 to 1000 Hz with 5 points the step is 250. ShortResult keeps that step and just leaves
    // out the last point; a single point has step 0 and sits at the start.
    const double step = points >= 2 ? (stopHz - startHz) / (points - 1) : 0.0;
    const int chunk = s.chunkPoints.load() > 0 ? s.chunkPoints.load() : qMax(count, 1);
    QList<SweepPoint> out;
    out.reserve(qMax(count, 0));
    for (int i = 0; i < count; ++i) {
        SweepPoint p;
        p.frequency = startHz + i * step + shift;
        // Only the last point repeats its neighbour, so a one-point sweep stays intact.
        if (failure == DeviceScript::BadGrid && i == count - 1 && i > 0)
            p.frequency = out.last().frequency;
        p.s11 = ScriptedVnaDevice::s11ForCall(call);
        // Both values depend on the call number alone: call 0 gives S21 = -1i and call 1 gives
        // -2i, which tells a test which sweep a point came from.
        p.s21 = {0.0, -double(call + 1)};
        out.append(p);
        // With 10 points in chunks of 4, this holds after points 4 and 8 but not after 10, since
        // the return value delivers the complete list.
        const bool chunkDone = (i + 1) % chunk == 0 && i + 1 < count;
        if (chunkDone) {
            if (s.chunkDelayMs.load() > 0)
                QThread::msleep(s.chunkDelayMs.load());
            if (!s.ignoreCancel.load() && cancelRequested()) {
                ++s.cancelled;
                return {};
            }
            // The sink gets all points so far, not just the newest chunk, and only when
            // reportProgress returns true.
            if (reportProgress(int(out.size())))
                partialSink(out);
        }
    }
    // Reached only by sweeps that return their list, so cancelled and empty ones leave the
    // statistics alone.
    ++stats.records;
    stats.lastSweepMs = s.sweepMs.load();
    if (failure == DeviceScript::ErrorWithData && error)
        *error = QStringLiteral("Bad checksum in record 3");
    return out;
}

bool ScriptedVnaDevice::isTwoPort() const
{
    return m_script->twoPort.load();
}

void ScriptedVnaDevice::pauseDeviceSweep()
{
    noteThread();
    ++m_script->pauses;
}

void ScriptedVnaDevice::resumeDeviceSweep()
{
    noteThread();
    ++m_script->resumes;
}

double ScriptedVnaDevice::batteryVoltage()
{
    noteThread();
    return m_script->battery.load();
}

bool ScriptedVnaDevice::screenshot(Screenshot *, QString *)
{
    noteThread();
    return false; // refused without a message of its own
}

bool ScriptedVnaDevice::setClock(qint64, QString *error)
{
    noteThread();
    if (error)
        *error = QStringLiteral("Clock not supported");
    return false;
}

QString ScriptedVnaDevice::serialNumber() const
{
    return QStringLiteral("SCRIPT-1");
}

bool ScriptedVnaDevice::isLost()
{
    noteThread();
    return m_script->lost.load();
}
