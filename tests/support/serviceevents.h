// Records a DeviceService's signals as they are emitted (on the worker, or on
// the caller's thread for a refused flash) and hands copies to the test thread;
// every access goes through one mutex. Partial results are also time-stamped.
// The recorded lists are shared with the connections: the worker may be
// inside a recording slot when the recorder goes (a disconnect does not wait
// for a slot that already runs on another thread), and then writes into
// lists that are still there instead of freed memory.
#pragma once

#include "core/sweeppoint.h"
#include "devices/devicerecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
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
    ~ServiceEvents() override;

    QList<Finished> finished() const { return copy(m_state->finished); }
    QList<Partial> partials() const { return copy(m_state->partials); }
    QList<Lost> lost() const { return copy(m_state->lost); }
    QStringList restarting() const { return copy(m_state->restarting); }
    QList<int> flashProgress() const { return copy(m_state->flashProgress); }
    QList<Flash> flashFinished() const { return copy(m_state->flashFinished); }
    int closed() const { return copy(m_state->closed); }
    QList<Opened> opened() const { return copy(m_state->opened); }
    QList<Shot> shots() const { return copy(m_state->shots); }
    // Names of the signals in the order they were emitted.
    QStringList order() const { return copy(m_state->order); }

    qint64 sinceStartMs() const { return m_state->clock.elapsed(); }

    // A barrier for "nothing (else) happened" checks: waits for the worker to
    // run every request made so far, then delivers the events posted to this
    // thread, so that any signal those requests cause has been recorded here
    // and by queued receivers. After shutdown it only delivers the events (a
    // request posted then would run on this thread).
    void settle();

private:
    // What the connections write, kept alive by each of them.
    struct State {
        QElapsedTimer clock;
        mutable std::mutex mutex;
        QList<Finished> finished;
        QList<Partial> partials;
        QList<Lost> lost;
        QStringList restarting;
        QList<int> flashProgress;
        QList<Flash> flashFinished;
        int closed = 0;
        QList<Opened> opened;
        QList<Shot> shots;
        QStringList order;

        // Taken once more before the lists go: the last slot's writes, made
        // under the lock on the worker, come before their destruction also
        // for a thread checker that cannot see Qt release the slot.
        ~State() { std::lock_guard<std::mutex> lock(mutex); }

        template <typename F>
        void record(const char *name, F &&change)
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
            order.append(QLatin1String(name));
        }
    };

    template <typename T>
    T copy(const T &value) const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return value;
    }
    // Lists get a buffer of their own, not one shared with the list the worker
    // keeps appending to (see the fakes' detached()).
    template <typename T>
    QList<T> copy(const QList<T> &list) const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return QList<T>(list.cbegin(), list.cend());
    }

    DeviceService *m_service = nullptr;
    QList<QMetaObject::Connection> m_connections;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
