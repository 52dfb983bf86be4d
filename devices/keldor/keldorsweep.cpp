// The Keldor sweep: settings, the trigger or the pick-up of a free-running
// device, and the stream of datapoints placed by index.
#include "devices/keldor/keldordevice.h"

#include "core/monotonicclock.h"

#include <cmath>

namespace {

void setMessage(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// Success means the packet went out, not that the device accepted it; streamSweep looks for the
// acknowledgement. The settings are remembered only after a successful send, since later sweeps
// skip sending when theirs are equal.
bool KeldorDevice::sendSweepSettings(const KeldorSweepSettings &settings, QString *error)
{
    if (idle) {
        // An idle device needs a moment before it takes settings; what it
        // sent meanwhile belongs to no sweep of ours.
        clock->sleepMs(SettleBeforeSettingsMs);
        // Both places must be emptied: bytes already taken from the link wait in rxBuffer, later
        // ones still in the link.
        rxBuffer.clear();
        link.drain(SettingsDrainSliceMs, DrainTotalMs);
    }
    // Checked after the waiting and before the send, so a cancel in that time starts nothing on
    // the device.
    if (cancelRequested()) {
        setMessage(error, QStringLiteral("Sweep cancelled."));
        return false;
    }
    if (!sendPacket(KeldorPacketType::SweepSettings, encodeKeldorSweepSettings(settings), error))
        return false;
    idle = false;
    lastSettings = settings;
    lastSettingsValid = true;
    return true;
}

// Waits for the first datapoint as proof that the trigger worked. That packet is already consumed
// by then, so it is handed to the caller, or its point would be lost.
bool KeldorDevice::triggerSweep(KeldorPacket *firstDatapoint, QString *error)
{
    if (!sendPacket(KeldorPacketType::TriggerSweep, QByteArray(), error))
        return false;
    // The device sweeps now even when its settings were not sent again, so
    // a cancel or a failure must stop it.
    idle = false;
    const qint64 start = now();
    // The time left is computed from the start each round, so status packets and the like cannot
    // prolong the wait.
    for (qint64 left = TriggerWaitMs; left > 0; left = TriggerWaitMs - (now() - start)) {
        KeldorPacket packet;
        QString readError;
        if (readPacket(&packet, int(qMin<qint64>(left, TriggerSliceMs)), &readError, true)) {
            if (packet.type == KeldorPacketType::Datapoint) {
                *firstDatapoint = packet;
                return true;
            }
            if (packet.type == KeldorPacketType::Nack) {
                setMessage(error, QStringLiteral("Keldor rejected packet %1.").arg(KeldorPacketType::TriggerSweep));
                return false;
            }
            if (packet.type == KeldorPacketType::Status)
                parseStatus(packet.payload);
            continue;
        }
        // A failed read is usually just a slice without a packet, and the loop goes on; only a
        // cancel or a lost link ends the wait early.
        if (cancelRequested()) {
            setMessage(error, QStringLiteral("Sweep cancelled."));
            return false;
        }
        if (lost) {
            setMessage(error, readError);
            return false;
        }
    }
    setMessage(error, QStringLiteral("Keldor did not start a triggered sweep."));
    return false;
}

// How a sweep was started: a datapoint already read while starting it, and
// whether the collection waits for point 0 and starts again there.
struct KeldorDevice::SweepStart {
    KeldorPacket first;
    bool firstPending = false;
    bool restartAtZero = false;
};

namespace {

// The points of one sweep as they arrive, placed by index.
struct SweepCollection {
    explicit SweepCollection(int n) : result(n), seen(n, false) {}

    // Takes the point at `index`; false when it does not count (before the
    // first point 0 of a restarting sweep, or already held there).
    bool place(int index, const SweepPoint &point, bool restartAtZero)
    {
        // The result must come from one pass that begins at point 0. After points 0, 1, 2 and then
        // 0 again, the count drops back and stands at 1. Old values stay in `result`, but each is
        // overwritten before the count can reach the full number. The index must be within the
        // list, which streamSweep checks.
        if (restartAtZero) {
            if (index == 0 && started) {
                // The device began a new sweep: start the collection again.
                seen.fill(false);
                received = 0;
                prefix = 0;
            }
            if (index == 0)
                started = true;
            else if (!started)
                return false;
            if (seen.at(index))
                return false;
            result[index] = point;
            seen[index] = true;
            ++received;
        } else {
            // Here a sweep may begin anywhere and wrap around: with 5 points, the order 3, 4, 0,
            // 1, 2 completes it. A repeated point replaces the value but is not counted twice.
            result[index] = point;
            if (!seen.at(index)) {
                seen[index] = true;
                ++received;
            }
        }
        return true;
    }

    // The number of points held from index 0 on without a gap.
    int advancePrefix()
    {
        // Continues from the last known prefix instead of index 0, so a sweep walks the list once.
        // With points 3 and 4 of 5 held it stays 0; points 0 and 1 make it 1 and 2, and point 2
        // takes it straight to 5.
        while (prefix < result.size() && seen.at(prefix))
            ++prefix;
        return prefix;
    }

    QList<SweepPoint> result;
    QList<bool> seen;
    int received = 0;
    int prefix = 0;
    bool started = false;
};

} // namespace

// `error` must not be null here; sweep() sees to that.
bool KeldorDevice::sweepAllowed(double startHz, double stopHz, QString *error) const
{
    if (!connected) {
        *error = QStringLiteral("Not connected");
        return false;
    }
    // The number must match exactly: a device with a newer protocol is refused just like an older
    // one.
    if (deviceInfo.protocol != keldor::kHostProtocol) {
        *error = QStringLiteral("Keldor protocol %1 cannot sweep with host protocol %2. Update the device "
                                "firmware first.")
                     .arg(deviceInfo.protocol)
                     .arg(keldor::kHostProtocol);
        return false;
    }
    // NaN makes every range comparison false and would pass them, hence the separate finite test.
    // Equal start and stop are allowed.
    if (!std::isfinite(startHz) || !std::isfinite(stopHz) || startHz < deviceRecord.minHz || stopHz > deviceRecord.maxHz
        || startHz > stopHz) {
        *error = QStringLiteral("The sweep range exceeds Keldor capabilities.");
        return false;
    }
    return true;
}

// Relies on sweep() having checked the range and limited the points to the device's 16-bit
// maximum. Power goes from dBm to hundredths: -10.25 becomes -1025.
KeldorSweepSettings KeldorDevice::sweepSettingsFor(double startHz, double stopHz, int points) const
{
    KeldorSweepSettings settings;
    settings.startHz = quint64(std::llround(startHz));
    settings.stopHz = quint64(std::llround(stopHz));
    settings.points = quint16(points);
    settings.ifBandwidthHz = quint32(ifBandwidthHz);
    settings.powerCdbm = qint16(std::llround(sourcePowerDbm * 100.0));
    settings.triggered = triggerMode ? 1 : 0;
    return settings;
}

// Tries the trigger, then once more after sending the settings again, and finally falls back to
// free running. In the fallback `settings` is changed for the caller too, and no datapoint is
// pending.
bool KeldorDevice::startTriggeredSweep(KeldorSweepSettings *settings, SweepStart *start, QString *error)
{
    start->restartAtZero = true;
    // Settings the device already holds are not repeated; the trigger alone starts the next sweep.
    if (!(lastSettingsValid && lastSettings == *settings) && !sendSweepSettings(*settings, error))
        return false;
    QString triggerError;
    if (triggerSweep(&start->first, &triggerError)) {
        start->firstPending = true;
    } else {
        // Should the next send fail, the old settings must not count as held, or a later sweep
        // would skip sending them.
        lastSettingsValid = false;
        if (!sendSweepSettings(*settings, error))
            return false;
        if (triggerSweep(&start->first, &triggerError)) {
            start->firstPending = true;
        } else {
            // This device does not take triggers: let it sweep on its own
            // for the rest of this connection.
            triggerMode = false;
            settings->triggered = 0;
            start->restartAtZero = !continuous;
            if (!sendSweepSettings(*settings, error))
                return false;
        }
    }
    // A trigger that failed on the way is not a failure of the sweep, so no message may remain.
    error->clear();
    return true;
}

bool KeldorDevice::startFreeRunningSweep(const KeldorSweepSettings &settings, SweepStart *start, QString *error)
{
    start->restartAtZero = !continuous;
    bool waited = false;
    if (lastSettingsValid && lastSettings == settings) {
        // Most likely still sweeping with these settings: pick it up.
        waited = true;
        pickUpRunningSweep(start);
    }
    // Without a pending datapoint the settings have to be sent. After a vain wait the device is
    // paused first; changed settings involved no wait and go out directly.
    if (!start->firstPending) {
        if (waited)
            pauseDeviceSweep();
        if (!sendSweepSettings(settings, error))
            return false;
    }
    return true;
}

// Reports no failure: firstPending simply stays false. The datapoint found may have any index,
// since the device can be in mid-sweep; SweepCollection sorts that out.
void KeldorDevice::pickUpRunningSweep(SweepStart *start)
{
    const qint64 begin = now();
    for (qint64 left = PickUpWaitMs; left > 0; left = PickUpWaitMs - (now() - begin)) {
        KeldorPacket packet;
        // The first read without a packet ends the attempt; PickUpWaitMs is the limit while other
        // packets keep coming.
        if (!readPacket(&packet, int(qMin<qint64>(left, CancellableSliceMs)), nullptr, true))
            break;
        if (packet.type == KeldorPacketType::Datapoint) {
            start->first = packet;
            start->firstPending = true;
            break;
        }
        if (packet.type == KeldorPacketType::Status)
            parseStatus(packet.payload);
    }
}

// True when the sweep must end, with `error` set; false when the caller should read on. The cancel
// is tested first so that it is reported as such and not as a read error.
bool KeldorDevice::streamReadFailed(bool ackSeen, const QString &readError, QString *error)
{
    if (cancelRequested()) {
        pauseDeviceSweep();
        *error = QStringLiteral("Sweep cancelled.");
        return true;
    }
    if (!ackSeen) {
        // Never acknowledged: the device is there but did not take the
        // settings.
        if (!lost)
            pauseDeviceSweep();
        *error = readError;
        return true;
    }
    if (lost) {
        *error = readError;
        return true;
    }
    return false; // a quiet spell within a running sweep
}

QList<SweepPoint> KeldorDevice::streamSweep(int n, bool startedTriggered, SweepStart *start, QString *error)
{
    // A datapoint already received stands for the acknowledgement.
    bool ackSeen = start->firstPending;
    SweepCollection collection(n);
    // Allows each point a time that grows as the IF bandwidth shrinks, but never less than
    // MinPointTimeMs, plus a fixed base. The inner qMax keeps a bandwidth of 0 from dividing by
    // zero.
    const qint64 deadline =
        qint64(n) * qMax(DeadlineWorkMs / qMax(ifBandwidthHz, 1), MinPointTimeMs) + StreamDeadlineBaseMs;
    const qint64 streamStart = now();
    KeldorDatapoint datapoint;
    while (now() - streamStart < deadline) {
        KeldorPacket packet;
        if (start->firstPending) {
            packet = start->first;
            start->firstPending = false;
        } else {
            QString readError;
            const qint64 left = deadline - (now() - streamStart);
            if (!readPacket(&packet, int(qMin<qint64>(left, StreamSliceMs)), &readError, true)) {
                if (streamReadFailed(ackSeen, readError, error))
                    return {};
                continue;
            }
        }
        switch (packet.type) {
        case KeldorPacketType::Nack:
            pauseDeviceSweep();
            *error = QStringLiteral("Keldor rejected sweep settings.");
            return {};
        case KeldorPacketType::Ack:
            ackSeen = true;
            continue;
        case KeldorPacketType::Status:
            parseStatus(packet.payload);
            continue;
        case KeldorPacketType::Datapoint:
            // Datapoints ahead of the acknowledgement may still stem from earlier settings and are
            // skipped. This break leaves only the switch, and is the one way to the code below it.
            if (ackSeen)
                break;
            continue;
        default:
            continue;
        }
        SweepPoint point;
        // An unusable datapoint is passed over without ending the sweep. The index test must come
        // before place(), which uses the index unchecked.
        if (!decodeKeldorDatapoint(packet.payload, &datapoint) || datapoint.pointIndex >= n
            || !keldorSParameters(datapoint, &point))
            continue;
        if (!collection.place(datapoint.pointIndex, point, start->restartAtZero))
            continue;
        ++stats.records;
        if (collection.received == n) {
            // A sweep started free-running goes on in the device after this return; idle stays
            // false, and the next call can pick it up.
            idle = startedTriggered;
            stats.lastSweepMs = double(now() - streamStart);
            return collection.result;
        }
        const int prefix = collection.advancePrefix();
        // The sink gets a copy of the gapless part only, so it sees no empty points.
        // reportProgress comes first and is therefore called without a sink as well.
        if (prefix > 0 && reportProgress(prefix) && partialSink)
            partialSink(collection.result.mid(0, prefix));
    }
    pauseDeviceSweep();
    lost = true;
    *error = QStringLiteral("Keldor sweep timed out.");
    return {};
}

// Returns an empty list on failure, with the reason in the error text. The result may have fewer
// points than asked for, as the device's maximum applies.
QList<SweepPoint> KeldorDevice::sweep(double startHz, double stopHz, int points, QString *callerError)
{
    QString localError;
    // The helpers write through this pointer without a null test, so a local string stands in when
    // the caller passes none.
    QString *error = callerError ? callerError : &localError;
    error->clear();
    if (!sweepAllowed(startHz, stopHz, error))
        return {};

    int n = points;
    if (n > deviceInfo.maxPoints)
        n = deviceInfo.maxPoints;
    // Applied after the upper limit, so at least two points are requested: 1 becomes 2.
    if (n < 2)
        n = 2;

    KeldorSweepSettings settings = sweepSettingsFor(startHz, stopHz, n);
    const bool startedTriggered = triggerMode;
    SweepStart start;
    const bool running =
        triggerMode ? startTriggeredSweep(&settings, &start, error) : startFreeRunningSweep(settings, &start, error);
    if (!running)
        return {};
    return streamSweep(n, startedTriggered, &start, error);
}
