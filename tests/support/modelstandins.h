// Stand-ins for what one model reads of another, so that a model is built
// alone in a test: a sweep loop that records what it is asked, and a
// connection that is open to a family the test chooses.
#pragma once

#include "workflow/models/modelinputs.h"

#include <QList>

class SweepLoopStandIn : public SweepLoopControl {
public:
    bool continuousMode() const override { return continuous; }
    const QList<SweepPoint> &lastRawSweep() const override { return raw; }
    void setCaptureHandler(CaptureHandler *h) override { handler = h; }
    qulonglong startCaptureSweep(const SweepRequest &r) override
    {
        requests.append(r);
        return ++lastId;
    }
    void runSweep() override { ++runs; }
    void toggleContinuous(bool on) override
    {
        continuous = on;
        toggles.append(on);
    }

    bool continuous = false;
    QList<SweepPoint> raw;
    CaptureHandler *handler = nullptr;
    QList<SweepRequest> requests;
    qulonglong lastId = 40;
    int runs = 0;
    QList<bool> toggles; // each toggleContinuous, in order
};

class ConnectionStandIn : public ConnectionState {
public:
    bool connected() const override { return open; }
    DeviceKind deviceFamily() const override { return family; }
    bool fennixPresent() const override { return false; }
    void watchFennix() override {}

    bool open = true;
    DeviceKind family = DeviceKind::Orvane;
};
