// Records a DeviceService's signals as they are emitted (on the worker, or on
// the caller's thread for a refused flash) and hands copies to the test thread;
// every access goes through one mutex. Partial results are also time-stamped.
#pragma once

#include "core/sweeppoint.h"
#include "devices/devicerecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>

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
        qint64 emittedMs; // since the recorder was made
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
    struct Shot {
        Screenshot shot;
        QString error;
    };

    explicit ServiceEvents(DeviceService *service);

    QList<Finished> finished() const { return copy(m_finished); }
    QList<Partial> partials() const { return copy(m_partials); }
    QList<Lost> lost() const { return copy(m_lost); }
    QStringList restarting() const { return copy(m_restarting); }
    QList<int> flashProgress() const { return copy(m_flashProgress); }
    QList<Flash> flashFinished() const { return copy(m_flashFinished); }
    int closed() const { return copy(m_closed); }
    QList<Opened> opened() const { return copy(m_opened); }
    QList<Shot> shots() const { return copy(m_shots); }
    // Names of the signals in the order they were emitted.
    QStringList order() const { return copy(m_order); }

    qint64 sinceStartMs() const { return m_clock.elapsed(); }

    // A barrier for "nothing (else) happened" checks: waits for the worker to
    // run every request made so far, then delivers the events posted to this
    // thread, so that any signal those requests cause has been recorded here
    // and by queued receivers. After shutdown it only delivers the events (a
    // request posted then would run on this thread).
    void settle();

private:
    template <typename T>
    T copy(const T &value) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return value;
    }
    // Lists get a buffer of their own, not one shared with the list the worker
    // keeps appending to (see the fakes' detached()).
    template <typename T>
    QList<T> copy(const QList<T> &list) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QList<T>(list.cbegin(), list.cend());
    }
    template <typename F>
    void record(const char *name, F &&change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change();
        m_order.append(QLatin1String(name));
    }

    DeviceService *m_service = nullptr;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    QList<Finished> m_finished;
    QList<Partial> m_partials;
    QList<Lost> m_lost;
    QStringList m_restarting;
    QList<int> m_flashProgress;
    QList<Flash> m_flashFinished;
    int m_closed = 0;
    QList<Opened> m_opened;
    QList<Shot> m_shots;
    QStringList m_order;
};
