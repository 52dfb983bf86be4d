// Collects a DeviceService's signals on the thread that creates it, queued as
// the main window receives them; partial results are also time-stamped at the
// moment the worker emits them.
#pragma once

#include "core/sweeppoint.h"
#include "devices/devicerecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class DeviceService;

class ServiceEvents : public QObject {
public:
    struct Finished {
        qulonglong id;
        QList<SweepPoint> points;
        QString error;
    };
    struct Partial {
        qulonglong id;
        QList<SweepPoint> points;
    };
    struct Lost {
        QString reason;
        QString port;
        bool simulated;
    };
    struct Opened {
        bool ok;
        QString port;
        QString error;
    };
    struct Flash {
        bool ok;
        QString error;
    };

    explicit ServiceEvents(DeviceService *service);

    QList<Finished> finished;
    QList<Partial> partials;
    QList<Lost> lost;
    QList<QString> restarting;
    QList<int> flashProgress;
    QList<Flash> flashFinished;
    int closed = 0;
    QList<Opened> opened;
    QList<Screenshot> shots;
    QList<QString> shotErrors;
    // Names of the signals in the order they arrived.
    QStringList order;

    // Milliseconds since construction at which each partial was emitted.
    QList<qint64> partialEmitTimes() const;
    qint64 sinceStartMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QList<qint64> m_partialEmitMs;
};
