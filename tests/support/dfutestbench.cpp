/*
 * Lists and opens one simulated device through a fake USB backend; with nothing listed dfuDevice()
 * returns a default DfuDevice, and a failed open() warns and returns null.
 */
#include "tests/support/dfutestbench.h"

DfuTestBench::DfuTestBench(const QString &service)
{
    backend.addDevice(FakeUsbBackend::dfuDevice(service, &device));
}

DfuTestBench::~DfuTestBench() = default;

DfuDevice DfuTestBench::dfuDevice()
{
    const QList<DfuDevice> devices = listDfuDevices(usb());
    return devices.isEmpty() ? DfuDevice() : devices.first();
}

std::unique_ptr<DfuTransport> DfuTestBench::open()
{
    QString error;
    auto transport = openDfuTransport(dfuDevice(), &error, usb());
    if (!transport)
        qWarning("cannot open the simulated device: %s", qPrintable(error));
    return transport;
}
