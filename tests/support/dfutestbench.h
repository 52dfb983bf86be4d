// One simulated DfuSe device behind the fake USB backend, bound to a chosen
// driver, with its clock and the fake backend that is handed to what lists
// and opens it.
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
    DfuDevice dfuDevice();
    std::unique_ptr<DfuTransport> open();
    UsbBackend *usb() { return &backend; }

    FakeClock clock;
    SimulatedDfuSeDevice device{&clock};
    FakeUsbBackend backend;
};
