/*
 * Puts three fake analysers behind one device service and lets a test break and restore each of
 * them. The constructor goes from fakes to the ports that wrap them to the list records, because
 * the paths in the records come from the ports. The two serial analysers return as new objects
 * under their old path, while the Keldor is the same object throughout.
 */
#include "tests/support/analyserbench.h"

#include "devices/deviceservice.h"

namespace {

// How far the cable comes out: records or datapoints sent before it goes.
constexpr int pullAfterRecords = 7;

} // namespace

AnalyserBench::AnalyserBench()
{
    keldor = usb.addKeldor();
    tamsel = std::make_unique<TamselShellFake>();
    orvane = std::make_unique<OrvaneRegisterFake>();
    tamselPort = std::make_unique<FakeSerialDevice>(*tamsel);
    orvanePort = std::make_unique<FakeSerialDevice>(*orvane);
    // The paths are kept apart from the ports, so present() can still ask for the old name once
    // the port object is gone.
    tamselPath = tamselPort->portName();
    orvanePath = orvanePort->portName();
    lister.setPorts({record(Analyser::Tamsel), record(Analyser::Orvane)});

    service = std::make_unique<DeviceService>(usb.serviceSetup());
    events = std::make_unique<ServiceEvents>(service.get());
}

AnalyserBench::~AnalyserBench()
{
    // The service stops while the fakes and ports still exist. The events object was built on the
    // service's pointer and therefore goes before it.
    service->shutdown();
    events.reset();
    service.reset();
    tamselPort.reset();
    orvanePort.reset();
}

SerialPortRecord AnalyserBench::record(Analyser analyser) const
{
    if (analyser == Analyser::Tamsel)
        return ScriptedPortLister::usbPort(tamselPath, 0x0483, 0x5740, QStringLiteral("Tamsel VNA"));
    return ScriptedPortLister::usbPort(orvanePath, 0x04B4, 0x0008, QStringLiteral("Orvane"));
}

QString AnalyserBench::portId(Analyser analyser) const
{
    switch (analyser) {
    case Analyser::Tamsel:
        return tamselPath;
    case Analyser::Orvane:
        return orvanePath;
    case Analyser::Keldor:
        break;
    }
    // The Keldor has no pseudo-terminal path, so its case leaves the switch for this fixed id.
    return QStringLiteral("usb:KD0001");
}

void AnalyserBench::pullCableMidSweep(Analyser analyser)
{
    switch (analyser) {
    case Analyser::Tamsel:
        tamsel->setFault(TamselFault::UnplugMidSweep);
        break;
    case Analyser::Orvane:
        orvane->inject(OrvaneFault::UnplugMidSweep, {pullAfterRecords});
        break;
    case Analyser::Keldor:
        keldor->setVanishAfter(pullAfterRecords);
        break;
    }
}

void AnalyserBench::unlist(Analyser analyser)
{
    // The Keldor is listed through the USB backend; the scripted lister holds only the two serial
    // ports.
    if (analyser == Analyser::Keldor)
        keldor->setPresent(false);
    else
        lister.removePort(portId(analyser));
}

void AnalyserBench::present(Analyser analyser)
{
    switch (analyser) {
    case Analyser::Tamsel:
        // The old pseudo-terminal goes first: it removes its name when it ends.
        tamselPort.reset();
        // Replaced only after the port built on the old fake has ended. A reference a test took to
        // the old fake dangles from here on.
        tamsel = std::make_unique<TamselShellFake>();
        tamselPort = std::make_unique<FakeSerialDevice>(*tamsel, tamselPath);
        lister.addPort(record(analyser));
        break;
    case Analyser::Orvane:
        orvanePort.reset();
        orvane = std::make_unique<OrvaneRegisterFake>();
        orvanePort = std::make_unique<FakeSerialDevice>(*orvane, orvanePath);
        lister.addPort(record(analyser));
        break;
    case Analyser::Keldor:
        // The backend knows a device by its path, so the same one comes back.
        keldor->setFailure(FakeKeldor::Failure::None);
        keldor->setPresent(true);
        break;
    }
}
