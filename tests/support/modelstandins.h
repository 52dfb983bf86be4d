// Stand-ins for what one model reads of another, so that a model is built
// alone in a test: a sweep loop that records what it is asked, a connection
// that is open to a family the test chooses, and a measured sweep the test
// publishes.
#pragma once

#include "workflow/models/modelinputs.h"

#include <QList>
#include <QPair>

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

// The measured sweep as the test publishes it (the corrected sweep given or
// the raw one), the correction of the memories (none unless set), and the
// port extension's delays added, recorded.
class MeasuredSweepStandIn : public MeasuredSweepSource, public PortDelayTarget {
public:
    const MeasuredSweep &measuredSweep() const override { return value; }
    SweepCorrection shownCorrection() const override
    {
        return correction ? correction : [](const QList<SweepPoint> &points) { return points; };
    }
    void addPortDelay(int sParam, double seconds) override { portDelays.append({sParam, seconds}); }

    // A new sweep becomes the value, as the sweep loop's next one would; the
    // publication asks for the repaint and, unless told otherwise, for the
    // read-outs.
    MeasuredSweep publish(const QList<SweepPoint> &raw, const QList<SweepPoint> &corrected = {}, bool readout = true)
    {
        value.raw = raw;
        value.corrected = corrected.isEmpty() ? raw : corrected;
        ++value.serial;
        return again(readout);
    }
    // The same sweep published once more (after a change of the correction
    // or of the charts).
    MeasuredSweep again(bool readout = true) const
    {
        MeasuredSweep out = value;
        out.repaint = true;
        out.readout = readout;
        return out;
    }

    MeasuredSweep value;
    SweepCorrection correction;
    QList<QPair<int, double>> portDelays;
};
