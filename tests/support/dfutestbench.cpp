#include "tests/support/dfutestbench.h"

DfuTestBench::DfuTestBench(const QString &service)
{
    backend.addDevice(FakeUsbBackend::dfuDevice(service, &device));
    setUsbBackendForTesting(&backend);
}

DfuTestBench::~DfuTestBench()
{
    setUsbBackendForTesting(nullptr);
}

DfuDevice DfuTestBench::dfuDevice() const
{
    const QList<DfuDevice> devices = listDfuDevices();
    return devices.isEmpty() ? DfuDevice() : devices.first();
}

std::unique_ptr<DfuTransport> DfuTestBench::open()
{
    QString error;
    auto transport = openDfuTransport(dfuDevice(), &error);
    if (!transport)
        qWarning("cannot open the simulated device: %s", qPrintable(error));
    return transport;
}
