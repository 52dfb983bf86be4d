#include "tests/support/serviceevents.h"

#include "devices/deviceservice.h"

#include <QMutexLocker>

ServiceEvents::ServiceEvents(DeviceService *service)
{
    m_clock.start();
    connect(service, &DeviceService::sweepFinished, this,
            [this](qulonglong id, const QList<SweepPoint> &points, const QString &error) {
                finished.append({id, points, error});
                order.append(QStringLiteral("sweepFinished"));
            });
    connect(service, &DeviceService::sweepPartial, this,
            [this](qulonglong id, const QList<SweepPoint> &points) {
                partials.append({id, points});
                order.append(QStringLiteral("sweepPartial"));
            });
    connect(
        service, &DeviceService::sweepPartial, this,
        [this](qulonglong, const QList<SweepPoint> &) {
            QMutexLocker lock(&m_mutex);
            m_partialEmitMs.append(m_clock.elapsed());
        },
        Qt::DirectConnection);
    connect(service, &DeviceService::deviceLost, this,
            [this](const QString &reason, const QString &port, bool simulated) {
                lost.append({reason, port, simulated});
                order.append(QStringLiteral("deviceLost"));
            });
    connect(service, &DeviceService::deviceRestarting, this, [this](const QString &port) {
        restarting.append(port);
        order.append(QStringLiteral("deviceRestarting"));
    });
    connect(service, &DeviceService::flashProgress, this, [this](int percent) {
        flashProgress.append(percent);
    });
    connect(service, &DeviceService::flashFinished, this, [this](bool ok, const QString &error) {
        flashFinished.append({ok, error});
        order.append(QStringLiteral("flashFinished"));
    });
    connect(service, &DeviceService::closed, this, [this] {
        ++closed;
        order.append(QStringLiteral("closed"));
    });
    connect(service, &DeviceService::opened, this,
            [this](bool ok, const QString &port, const QString &error) {
                opened.append({ok, port, error});
                order.append(QStringLiteral("opened"));
            });
    connect(service, &DeviceService::screenshotReady, this,
            [this](const Screenshot &shot, const QString &error) {
                shots.append(shot);
                shotErrors.append(error);
                order.append(QStringLiteral("screenshotReady"));
            });
}

QList<qint64> ServiceEvents::partialEmitTimes() const
{
    QMutexLocker lock(&m_mutex);
    return m_partialEmitMs;
}
