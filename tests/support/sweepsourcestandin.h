// The measured sweep as a test hands it to a model built alone: the value it
// publishes (the corrected sweep given or the raw one), the correction of the
// memories (none unless set), and what a model asks of the sweep loop and of
// the port extension, recorded. Single-threaded.
#pragma once

#include "workflow/models/modelinputs.h"

#include <QList>
#include <QPair>

class SweepSourceStandIn : public MeasuredSweepSource, public SweepTrigger, public PortDelayTarget {
public:
    const MeasuredSweep &measuredSweep() const override { return value; }
    SweepCorrection shownCorrection() const override
    {
        return correction ? correction : [](const QList<SweepPoint> &points) { return points; };
    }
    bool continuousMode() const override { return continuous; }
    void runSweep() override { ++sweepsRun; }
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
    bool continuous = false;
    int sweepsRun = 0;
    QList<QPair<int, double>> portDelays;
};
