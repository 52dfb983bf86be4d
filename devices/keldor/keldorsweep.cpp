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

bool KeldorDevice::sendSweepSettings(const KeldorSweepSettings &settings, QString *error)
{
    if (idle) {
        // An idle device needs a moment before it takes settings; what it
        // sent meanwhile belongs to no sweep of ours.
        clock->sleepMs(SettleBeforeSettingsMs);
        rxBuffer.clear();
        link.drain(SettingsDrainSliceMs, DrainTotalMs);
    }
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

bool KeldorDevice::triggerSweep(KeldorPacket *firstDatapoint, QString *error)
{
    if (!sendPacket(KeldorPacketType::TriggerSweep, QByteArray(), error))
        return false;
    // The device sweeps now even when its settings were not sent again, so
    // a cancel or a failure must stop it.
    idle = false;
    const qint64 start = now();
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

QList<SweepPoint> KeldorDevice::sweep(double startHz, double stopHz, int points, QString *callerError)
{
    QString localError;
    QString *error = callerError ? callerError : &localError;
    error->clear();
    const auto fail = [error](const QString &text) {
        *error = text;
        return QList<SweepPoint>();
    };
    if (!connected)
        return fail(QStringLiteral("Not connected"));
    if (deviceInfo.protocol != keldor::kHostProtocol)
        return fail(QStringLiteral("Keldor protocol %1 cannot sweep with host protocol %2. Update the device "
                                   "firmware first.")
                        .arg(deviceInfo.protocol)
                        .arg(keldor::kHostProtocol));
    if (!std::isfinite(startHz) || !std::isfinite(stopHz) || startHz < deviceRecord.minHz || stopHz > deviceRecord.maxHz
        || startHz > stopHz)
        return fail(QStringLiteral("The sweep range exceeds Keldor capabilities."));

    int n = points;
    if (n > deviceInfo.maxPoints)
        n = deviceInfo.maxPoints;
    if (n < 2)
        n = 2;

    KeldorSweepSettings settings;
    settings.startHz = quint64(std::llround(startHz));
    settings.stopHz = quint64(std::llround(stopHz));
    settings.points = quint16(n);
    settings.ifBandwidthHz = quint32(ifBandwidthHz);
    settings.powerCdbm = qint16(std::llround(sourcePowerDbm * 100.0));
    settings.triggered = triggerMode ? 1 : 0;
    const bool startedTriggered = triggerMode;

    bool restartAtZero = !continuous;
    bool firstPending = false;
    KeldorPacket first;

    if (triggerMode) {
        restartAtZero = true;
        if (!(lastSettingsValid && lastSettings == settings) && !sendSweepSettings(settings, error))
            return {};
        QString triggerError;
        if (triggerSweep(&first, &triggerError)) {
            firstPending = true;
        } else {
            lastSettingsValid = false;
            if (!sendSweepSettings(settings, error))
                return {};
            if (triggerSweep(&first, &triggerError)) {
                firstPending = true;
            } else {
                // This device does not take triggers: let it sweep on its own
                // for the rest of this connection.
                triggerMode = false;
                settings.triggered = 0;
                restartAtZero = !continuous;
                if (!sendSweepSettings(settings, error))
                    return {};
            }
        }
        error->clear();
    } else {
        bool waited = false;
        if (lastSettingsValid && lastSettings == settings) {
            // Most likely still sweeping with these settings: pick it up.
            waited = true;
            const qint64 start = now();
            for (qint64 left = PickUpWaitMs; left > 0; left = PickUpWaitMs - (now() - start)) {
                KeldorPacket packet;
                if (!readPacket(&packet, int(qMin<qint64>(left, CancellableSliceMs)), nullptr, true))
                    break;
                if (packet.type == KeldorPacketType::Datapoint) {
                    first = packet;
                    firstPending = true;
                    break;
                }
                if (packet.type == KeldorPacketType::Status)
                    parseStatus(packet.payload);
            }
        }
        if (!firstPending) {
            if (waited)
                pauseDeviceSweep();
            if (!sendSweepSettings(settings, error))
                return {};
        }
    }

    // A datapoint already received stands for the acknowledgement.
    bool ackSeen = firstPending;
    QList<SweepPoint> result(n);
    QList<bool> seen(n, false);
    int received = 0;
    int prefix = 0;
    bool started = false;
    const qint64 deadline =
        qint64(n) * qMax(DeadlineWorkMs / qMax(ifBandwidthHz, 1), MinPointTimeMs) + StreamDeadlineBaseMs;
    const qint64 streamStart = now();
    KeldorDatapoint datapoint;
    while (now() - streamStart < deadline) {
        KeldorPacket packet;
        if (firstPending) {
            packet = first;
            firstPending = false;
        } else {
            QString readError;
            const qint64 left = deadline - (now() - streamStart);
            if (!readPacket(&packet, int(qMin<qint64>(left, StreamSliceMs)), &readError, true)) {
                if (cancelRequested()) {
                    pauseDeviceSweep();
                    return fail(QStringLiteral("Sweep cancelled."));
                }
                if (!ackSeen) {
                    // Never acknowledged: the device is there but did not
                    // take the settings.
                    if (!lost)
                        pauseDeviceSweep();
                    return fail(readError);
                }
                if (lost)
                    return fail(readError);
                continue; // a quiet spell within a running sweep
            }
        }
        switch (packet.type) {
        case KeldorPacketType::Nack:
            pauseDeviceSweep();
            return fail(QStringLiteral("Keldor rejected sweep settings."));
        case KeldorPacketType::Ack:
            ackSeen = true;
            continue;
        case KeldorPacketType::Status:
            parseStatus(packet.payload);
            continue;
        case KeldorPacketType::Datapoint:
            if (ackSeen)
                break;
            continue;
        default:
            continue;
        }
        SweepPoint point;
        if (!decodeKeldorDatapoint(packet.payload, &datapoint) || datapoint.pointIndex >= n
            || !keldorSParameters(datapoint, &point))
            continue;
        const int index = datapoint.pointIndex;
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
                continue;
            if (seen.at(index))
                continue;
            result[index] = point;
            seen[index] = true;
            ++received;
        } else {
            result[index] = point;
            if (!seen.at(index)) {
                seen[index] = true;
                ++received;
            }
        }
        ++stats.records;
        if (received == n) {
            idle = startedTriggered;
            stats.lastSweepMs = double(now() - streamStart);
            return result;
        }
        while (prefix < n && seen.at(prefix))
            ++prefix;
        if (prefix > 0 && reportProgress(prefix) && partialSink)
            partialSink(result.mid(0, prefix));
    }
    pauseDeviceSweep();
    lost = true;
    return fail(QStringLiteral("Keldor sweep timed out."));
}
