#include "tests/support/serviceevents.h"

#include "devices/deviceservice.h"

#include <QCoreApplication>

ServiceEvents::ServiceEvents(DeviceService *service) : m_service(service)
{
    m_state->clock.start();
    const auto direct = Qt::DirectConnection;
    // The slots hold the state, never the recorder.
    const std::shared_ptr<State> state = m_state;
    connect(
        service, &DeviceService::sweepFinished, this,
        [state](qulonglong id, const QList<SweepPoint> &points, const QString &error) {
            state->record("sweepFinished", [&] { state->finished.append({id, points, error}); });
        },
        direct);
    connect(
        service, &DeviceService::sweepPartial, this,
        [state](qulonglong id, const QList<SweepPoint> &points) {
            state->record("sweepPartial", [&] { state->partials.append({id, points, state->clock.elapsed()}); });
        },
        direct);
    connect(
        service, &DeviceService::deviceLost, this,
        [state](const QString &reason, const QString &port, bool simulated) {
            state->record("deviceLost", [&] { state->lost.append({reason, port, simulated}); });
        },
        direct);
    connect(
        service, &DeviceService::deviceRestarting, this,
        [state](const QString &port) { state->record("deviceRestarting", [&] { state->restarting.append(port); }); }, direct);
    connect(
        service, &DeviceService::flashProgress, this,
        [state](int percent) { state->record("flashProgress", [&] { state->flashProgress.append(percent); }); }, direct);
    connect(
        service, &DeviceService::flashFinished, this,
        [state](bool ok, const QString &error) {
            state->record("flashFinished", [&] { state->flashFinished.append({ok, error}); });
        },
        direct);
    connect(
        service, &DeviceService::closed, this, [state] { state->record("closed", [&] { ++state->closed; }); }, direct);
    connect(
        service, &DeviceService::opened, this,
        [state](bool ok, const QString &port, const QString &error) {
            state->record("opened", [&] { state->opened.append({ok, port, error}); });
        },
        direct);
    connect(
        service, &DeviceService::screenshotReady, this,
        [state](const Screenshot &shot, const QString &error) {
            state->record("screenshotReady", [&] { state->shots.append({shot, error}); });
        },
        direct);
}

void ServiceEvents::settle()
{
    m_service->waitForRequests();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
