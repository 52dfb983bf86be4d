// One simulated DfuSe device behind the fake USB backend, bound to a chosen
// driver, with its clock; installs the backend for its lifetime.
#pragma once

#include "firmware/dfudevice.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeusbbackend.h"
#include "tests/support/simulateddfusedevice.h"

class DfuTestBench {
public:
    // service: "WinUSB", "libusbK", "libusb0" or "STTub30".
    explicit DfuTestBench(const QString &service = QStringLiteral("WinUSB"));
    ~DfuTestBench();

    // The device as listDfuDevices() reports it.
    DfuDevice dfuDevice() const;
    std::unique_ptr<DfuTransport> open();

    FakeClock clock;
    SimulatedDfuSeDevice device{&clock};
    FakeUsbBackend backend;
};
