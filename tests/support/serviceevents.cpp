/*
 * Turns the signals of a DeviceService into lists a test can read at leisure. Each connected
 * lambda runs on the emitting thread and appends its arguments through State::record(), which adds
 * the signal's name to the order list under the same lock, so payloads and order agree. The
 * destructor cuts the connections, and settle() brings worker and test thread to rest before a
 * test reads.
 */
#include "tests/support/serviceevents.h"

#include "devices/deviceservice.h"

#include <QCoreApplication>

ServiceEvents::ServiceEvents(DeviceService *service) : m_service(service)
{
    // Started before the first connection exists, since the sweepPartial slot reads elapsed() and
    // a timer that was not started has no defined value.
    m_state->clock.start();
    const auto direct = Qt::DirectConnection;
    // The slots hold the state, never the recorder. Their context is the
    // service, not the recorder: a recorder destroyed while the worker is in
    // one of its slots would free the slot under the worker's feet, whereas a
    // disconnect keeps it until the emission that runs it has ended.
    const std::shared_ptr<State> state = m_state;
    // With the service as context, destroying the recorder would not end the connections by
    // itself, so their handles are kept for the destructor.
    m_connections << connect(
        service, &DeviceService::sweepFinished, service,
        [state](qulonglong id, const QList<SweepPoint> &points, const QString &error) {
            state->record("sweepFinished", [&] { state->finished.append({id, points, error}); });
        },
        direct);
    m_connections << connect(
        service, &DeviceService::sweepPartial, service,
        [state](qulonglong id, const QList<SweepPoint> &points) {
            state->record("sweepPartial", [&] { state->partials.append({id, points, state->clock.elapsed()}); });
        },
        direct);
    m_connections << connect(
        service, &DeviceService::deviceLost, service,
        [state](const QString &reason, const QString &port, bool simulated) {
            state->record("deviceLost", [&] { state->lost.append({reason, port, simulated}); });
        },
        direct);
    m_connections << connect(
        service, &DeviceService::deviceRestarting, service,
        [state](const QString &port) { state->record("deviceRestarting", [&] { state->restarting.append(port); }); }, direct);
    m_connections << connect(
        service, &DeviceService::flashProgress, service,
        [state](int percent) { state->record("flashProgress", [&] { state->flashProgress.append(percent); }); }, direct);
    m_connections << connect(
        service, &DeviceService::flashFinished, service,
        [state](bool ok, const QString &error) {
            state->record("flashFinished", [&] { state->flashFinished.append({ok, error}); });
        },
        direct);
    m_connections << connect(
        service, &DeviceService::closed, service, [state] { state->record("closed", [&] { ++state->closed; }); }, direct);
    m_connections << connect(
        service, &DeviceService::opened, service,
        [state](bool ok, const QString &port, const QString &error) {
            state->record("opened", [&] { state->opened.append({ok, port, error}); });
        },
        direct);
    m_connections << connect(
        service, &DeviceService::screenshotReady, service,
        [state](const Screenshot &shot, const QString &error) {
            state->record("screenshotReady", [&] { state->shots.append({shot, error}); });
        },
        direct);
}

ServiceEvents::~ServiceEvents()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

void ServiceEvents::settle()
{
    // The order matters: the worker has to finish first, so that whatever it posts to this thread
    // is already queued when the events are delivered.
    m_service->waitForRequests();
    QCoreApplication::sendPostedEvents();
    // Also serves timers and other event sources, which sendPostedEvents() leaves alone.
    QCoreApplication::processEvents();
}
