#include "tests/support/serviceevents.h"

#include "devices/deviceservice.h"

#include <QCoreApplication>

ServiceEvents::ServiceEvents(DeviceService *service) : m_service(service)
{
    m_clock.start();
    const auto direct = Qt::DirectConnection;
    connect(
        service, &DeviceService::sweepFinished, this,
        [this](qulonglong id, const QList<SweepPoint> &points, const QString &error) {
            record("sweepFinished", [&] { m_finished.append({id, points, error}); });
        },
        direct);
    connect(
        service, &DeviceService::sweepPartial, this,
        [this](qulonglong id, const QList<SweepPoint> &points) {
            record("sweepPartial", [&] { m_partials.append({id, points, m_clock.elapsed()}); });
        },
        direct);
    connect(
        service, &DeviceService::deviceLost, this,
        [this](const QString &reason, const QString &port, bool simulated) {
            record("deviceLost", [&] { m_lost.append({reason, port, simulated}); });
        },
        direct);
    connect(
        service, &DeviceService::deviceRestarting, this,
        [this](const QString &port) { record("deviceRestarting", [&] { m_restarting.append(port); }); }, direct);
    connect(
        service, &DeviceService::flashProgress, this,
        [this](int percent) { record("flashProgress", [&] { m_flashProgress.append(percent); }); }, direct);
    connect(
        service, &DeviceService::flashFinished, this,
        [this](bool ok, const QString &error) {
            record("flashFinished", [&] { m_flashFinished.append({ok, error}); });
        },
        direct);
    connect(
        service, &DeviceService::closed, this, [this] { record("closed", [&] { ++m_closed; }); }, direct);
    connect(
        service, &DeviceService::opened, this,
        [this](bool ok, const QString &port, const QString &error) {
            record("opened", [&] { m_opened.append({ok, port, error}); });
        },
        direct);
    connect(
        service, &DeviceService::screenshotReady, this,
        [this](const Screenshot &shot, const QString &error) {
            record("screenshotReady", [&] { m_shots.append({shot, error}); });
        },
        direct);
}

void ServiceEvents::settle()
{
    m_service->waitForRequests();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
