// Time per sweep as the main window sees it: from requestSweep to
// sweepFinished arriving on the caller's thread, with the simulator's own
// compute time measured apart. Prints "name value unit" lines.
#include "devices/deviceservice.h"
#include "devices/simulator/simulatordevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times sweeps of four sizes by two routes and prints the median of each route and their
// difference. One route goes through DeviceService, where a single event loop blocks main until
// the handler has noted the arrival time and size. The other calls a second simulator directly on
// the main thread. A result of the wrong size ends the run with exit code 1.
constexpr int Repeats = 15;
constexpr int BenchMaxPoints = 65535;

// The simulator with room for the largest sweeps measured here.
class WideSimulator : public SimulatorVna {
public:
    WideSimulator() : SimulatorVna(false) {}
    // No size in main's list may exceed this limit; its largest, 65535, equals it.
    int maxPoints() const override { return BenchMaxPoints; }
};

// Takes a copy, so the caller's samples keep their order. The middle element is exact for odd
// counts: 15 repeats give index 7. The list must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

SweepRequest request(int points)
{
    SweepRequest r;
    // The direct sweep in main repeats this range, and the two must match for the subtraction to
    // hold.
    r.startHz = 1e6;
    r.stopHz = 3e9;
    r.points = points;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DeviceServiceSetup setup;
    setup.probe = [](const QString &, QString *error) -> std::unique_ptr<VnaDevice> {
        auto sim = std::make_unique<WideSimulator>();
        sim->open(QString(), error);
        return sim;
    };
    DeviceService service(setup);

    QEventLoop loop;
    qint64 finishedAtNs = 0;
    QElapsedTimer clock;
    clock.start();
    int lastSize = 0;
    QObject::connect(&service, &DeviceService::opened, &loop, [&](bool) { loop.quit(); });
    QObject::connect(&service, &DeviceService::sweepFinished, &loop,
                     [&](qulonglong, const QList<SweepPoint> &points, const QString &) {
                         // Read before quit(), so leaving the loop is not counted.
                         finishedAtNs = clock.nsecsElapsed();
                         lastSize = int(points.size());
                         loop.quit();
                     });
    service.openDevice({QStringLiteral("bench")});
    loop.exec();

    for (int points : {101, 1001, 10001, 65535}) {
        std::vector<double> total, compute;
        for (int i = 0; i < Repeats; ++i) {
            const qint64 start = clock.nsecsElapsed();
            service.requestSweep(request(points), service.nextSweepId());
            // A quit() before exec() has no effect, so the result must be delivered while this
            // loop runs.
            loop.exec();
            total.push_back((finishedAtNs - start) / 1e6);
            if (lastSize != points) {
                std::fprintf(stderr, "sweep of %d points returned %d\n", points, lastSize);
                return 1;
            }
        }
        WideSimulator sim;
        sim.open(QString(), nullptr);
        for (int i = 0; i < Repeats; ++i) {
            QElapsedTimer t;
            t.start();
            const QList<SweepPoint> result = sim.sweep(1e6, 3e9, points, nullptr);
            compute.push_back(t.nsecsElapsed() / 1e6);
            if (result.size() != points)
                return 1;
        }
        const double totalMs = median(total);
        const double computeMs = median(compute);
        std::printf("sweep_total_%d %.3f ms\n", points, totalMs);
        std::printf("sweep_simulator_compute_%d %.3f ms\n", points, computeMs);
        // A difference of medians, not a median of paired differences, so noise can make it
        // slightly negative.
        std::printf("sweep_service_overhead_%d %.3f ms\n", points, totalMs - computeMs);
    }
    service.shutdown();
    return 0;
}
