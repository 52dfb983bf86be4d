// Host cost of a streamed 4501-point Keldor sweep against the fake Keldor
// behind the fake USB backend: the device delivers up to 10,000 points per
// second over USB full speed, so the host has 100 us per point to keep up.
// Prints "name value unit" lines.
#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldorprotocol.h"
#include "tests/support/fakekeldor.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

constexpr int Points = 4501;
constexpr int Sweeps = 20;
constexpr double DeviceBudgetNs = 1e9 / 10000.0;
constexpr int PartialIntervalMs = 120;

// What the fake spends making the frames, measured apart so that it can be
// taken out of the total.
double fakeFrameCostNs()
{
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (int s = 0; s < Sweeps; ++s) {
        for (int i = 0; i < Points; ++i)
            bytes += encodeKeldorPacket(KeldorPacketType::Datapoint,
                                        FakeKeldor::datapointPayload(1000000 + quint64(i) * 1000, quint16(i)))
                         .size();
    }
    const double ns = double(timer.nsecsElapsed());
    return bytes > 0 ? ns / (double(Sweeps) * Points) : 0.0;
}

} // namespace

int main()
{
    FakeKeldorRig rig;
    rig.addKeldor();
    KeldorDevice device(&rig.clock, &rig.backend);
    QString error;
    if (!device.open(QString(), &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    // Partial results as the device service asks for them.
    QElapsedTimer partialTimer;
    partialTimer.start();
    qint64 partialPoints = 0;
    device.setPartialCallbacks([&](const QList<SweepPoint> &p) { partialPoints += p.size(); },
                               [&](int) {
                                   if (partialTimer.elapsed() < PartialIntervalMs)
                                       return false;
                                   partialTimer.restart();
                                   return true;
                               });
    // One sweep first, so that the settings are sent outside the timing.
    device.sweep(1e6, 4.501e9, Points, &error);
    QElapsedTimer timer;
    timer.start();
    for (int s = 0; s < Sweeps; ++s) {
        if (device.sweep(1e6, 4.501e9, Points, &error).size() != Points) {
            std::fprintf(stderr, "sweep failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const double totalNs = double(timer.nsecsElapsed()) / (double(Sweeps) * Points);
    const double fakeNs = fakeFrameCostNs();
    const double hostNs = qMax(totalNs - fakeNs, 1.0);
    std::printf("keldor_stream_4501_total_per_point %.1f ns\n", totalNs);
    std::printf("keldor_fake_frame_per_point %.1f ns\n", fakeNs);
    std::printf("keldor_host_per_point %.1f ns\n", hostNs);
    std::printf("keldor_host_sweep_4501 %.3f ms\n", hostNs * Points / 1e6);
    std::printf("keldor_device_budget_per_point %.1f ns\n", DeviceBudgetNs);
    std::printf("keldor_host_margin %.1f x\n", DeviceBudgetNs / hostNs);
    return partialPoints >= 0 ? 0 : 1;
}
