// The three analyser families as the port list offers them: a Tamsel and an
// Orvane answering on pseudo-terminals and a Keldor behind the fake USB
// backend, all listed by a scripted port lister, with a device service that
// probes them the standard way (the Keldor on the fake USB clock). A test
// pulls a cable mid-sweep and presents the device again under the same name.
// Created and destroyed on the test thread.
#pragma once

#include "tests/support/fakekeldor.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/orvaneregisterfake.h"
#include "tests/support/scriptedportlister.h"
#include "tests/support/serviceevents.h"
#include "tests/support/tamselshellfake.h"

#include <memory>

class DeviceService;

enum class Analyser { Tamsel, Orvane, Keldor };

class AnalyserBench {
public:
    AnalyserBench();
    ~AnalyserBench();
    AnalyserBench(const AnalyserBench &) = delete;
    AnalyserBench &operator=(const AnalyserBench &) = delete;

    // The id the port list gives the analyser.
    QString portId(Analyser analyser) const;
    // The next sweep of the analyser pulls its cable part-way.
    void pullCableMidSweep(Analyser analyser);
    // The system no longer lists the port.
    void unlist(Analyser analyser);
    // The device back under the name it had and listed: a fresh serial
    // device, the same Keldor.
    void present(Analyser analyser);

    FakeKeldorRig usb;
    FakeKeldor *keldor = nullptr;
    std::unique_ptr<TamselShellFake> tamsel;
    std::unique_ptr<OrvaneRegisterFake> orvane;
    std::unique_ptr<FakeSerialDevice> tamselPort;
    std::unique_ptr<FakeSerialDevice> orvanePort;
    ScriptedPortLister lister;
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<ServiceEvents> events;

private:
    SerialPortRecord record(Analyser analyser) const;
    QString tamselPath;
    QString orvanePath;
};
