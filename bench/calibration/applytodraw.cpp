// What the user waits for after "Done (apply)": from the press to the first
// corrected trace drawn on the chart grid, with the window's models over a
// device service whose analyser answers every sweep at once. Open, short and
// load are captured through the sweep loop before each press.
#include "applytodraw.h"

#include "app/chartgrid.h"
#include "charts/chartpane.h"
#include "devices/deviceservice.h"
#include "devices/vnadevice.h"
#include "workflow/windowmodels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

namespace {

using cd = std::complex<double>;

// The best of these rounds is reported, as disturbances from the rest of the system only add time.
constexpr int rounds = 5;
constexpr int waitMs = 30000;
constexpr int gridWidth = 1200;
constexpr int gridHeight = 800;

// A one-port analyser behind a fixed error model; the bench plugs the standard.
class BenchAnalyser : public VnaDevice {
public:
    // The bench writes the number of the plugged standard and sweep() reads it, possibly on
    // another thread, hence the atomic. Shared ownership keeps it alive for whichever side lasts
    // longer.
    explicit BenchAnalyser(std::shared_ptr<std::atomic<int>> standard) : standard(std::move(standard))
    {
        m_info.name = QStringLiteral("Bench analyser");
        m_info.maxPoints = 65535;
        m_info.minHz = 1e5;
        m_info.maxHz = 7e9;
        kind = DeviceKind::Tamsel;
    }
    bool open(const QString &, QString *) override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    const DeviceInfo &info() const override { return m_info; }
    int maxPoints() const override { return m_info.maxPoints; }
    // Computes the reading at evenly spaced frequencies, both ends included. `points` must be at
    // least 2, because the step divides by points - 1.
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *) override
    {
        QList<SweepPoint> out;
        out.reserve(points);
        // Read once, so a single sweep cannot mix two standards.
        const int s = standard->load();
        for (int i = 0; i < points; ++i) {
            const double f = startHz + (stopHz - startHz) * i / (points - 1);
            // The phase of a 1.1 ns delay, -2πfτ: at 1 GHz it is about -6.91 rad, a little over
            // one turn.
            const double theta = -2 * M_PI * f * 1.1e-9;
            // 0 is an ideal open (+1), 1 a short (-1) and 2 a matched load (0). Anything else is
            // the device under test, which reflects 0.4 with three times the delay's phase.
            const cd actual = s == 0 ? cd(1, 0) : s == 1 ? cd(-1, 0) : s == 2 ? cd(0, 0) : std::polar(0.4, theta * 3);
            const cd e00(0.05, 0.02), e11(0.07, -0.03);
            const cd e10e01 = std::polar(0.9, theta);
            SweepPoint p;
            p.frequency = f;
            // The usual one-port error model. With the load the second term vanishes and the
            // reading is e00 itself, 0.05 + 0.02j.
            p.s11 = e00 + e10e01 * actual / (1.0 - e11 * actual);
            out.append(p);
        }
        return out;
    }
    bool screenshot(Screenshot *, QString *) override { return false; }
    bool setClock(qint64, QString *) override { return false; }
    bool isLost() override { return false; }

private:
    std::shared_ptr<std::atomic<int>> standard;
    DeviceInfo m_info;
    bool opened = false;
};

// Runs the event loop until `done()` holds, or gives up with false after `waitMs`. Queued signals
// and repaints are delivered only through this loop, so a plain sleep would wait in vain.
template <typename Predicate>
bool waitFor(Predicate done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Frees the processor between passes; a measured time can include about this much delay
        // after the event waited for.
        QThread::msleep(1);
    }
    return true;
}

} // namespace

// Connects to the simulated analyser, shows a chart grid and times the press in several rounds,
// each with freshly captured standards. The smallest time is printed.
void benchApplyToFirstTrace(int points)
{
    // Starts with the device under test plugged in, so the sweeps made on connecting see it.
    auto standard = std::make_shared<std::atomic<int>>(3);
    DeviceServiceSetup setup;
    setup.probe = [standard](const QString &, QString *) -> std::unique_ptr<VnaDevice> {
        auto device = std::make_unique<BenchAnalyser>(standard);
        device->open(QString(), nullptr);
        return device;
    };
    DeviceService service(std::move(setup));
    double best = 1e300;
    {
        // The inner scope destroys the grid and the models before the service is shut down at the
        // end.
        WindowModels models(&service);
        models.stimulus.setSweepRange(1.0, 6000.0);
        service.openDevice({QStringLiteral("bench")});
        if (!waitFor([&] { return models.connection.connected() && !models.sweep.sweepInFlight(); })) {
            std::printf("apply_to_first_trace_%d failed to connect\n", points);
            service.shutdown();
            return;
        }
        // Set again once connected, so the measured range does not depend on what connecting did
        // to the stimulus.
        models.stimulus.setSweepRange(1.0, 6000.0);
        models.stimulus.onPointsChanged(points);

        ChartGrid grid(&models.display, &models.sweep, &models.stimulus, &models.measured);
        grid.resize(gridWidth, gridHeight);
        grid.show();
        grid.rebuildCharts();
        ChartPane *pane = nullptr;
        for (ChartPane *p : grid.chartPanes()) {
            // A hidden pane may never be redrawn, and the wait for its replot would then run into
            // the timeout.
            if (!p->isHidden() && p->plotWidget()) {
                pane = p;
                break;
            }
        }
        if (!pane) {
            std::printf("apply_to_first_trace_%d no chart\n", points);
            service.shutdown();
            return;
        }
        bool drawn = false;
        // The flag is raised by any redraw of this pane, whatever the cause, so it must be cleared
        // right before the press.
        QObject::connect(pane->plotWidget(), &QCustomPlot::afterReplot, [&drawn] { drawn = true; });

        CalibrationSession &cal = models.calibration;
        for (int round = 0; round < rounds; ++round) {
            for (int kind : {0, 1, 2}) {
                // The standard must be plugged before the capture starts, since the analyser looks
                // it up when it sweeps. Both sides use the same numbering.
                standard->store(kind);
                cal.capture().measureStandard(kind);
                if (!waitFor([&] { return !cal.capture().capturePending(); })) {
                    std::printf("apply_to_first_trace_%d capture failed\n", points);
                    service.shutdown();
                    return;
                }
            }
            standard->store(3);
            // Taken before the request: a quick sweep could otherwise raise the serial first, and
            // the wait would look for one more.
            const qint64 serial = models.sweep.sweepSerial();
            models.sweep.sweepOnce();
            waitFor([&] { return models.sweep.sweepSerial() > serial; });
            // Whatever the sweep left to draw is drawn before the press.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            drawn = false;
            QElapsedTimer t;
            t.start();
            cal.applyCalStaged();
            if (!waitFor([&] { return drawn; })) {
                std::printf("apply_to_first_trace_%d not drawn\n", points);
                break;
            }
            // Nanoseconds to milliseconds: 12500000 becomes 12.5.
            best = std::min(best, t.nsecsElapsed() / 1e6);
            // Checked after the clock is read, so it adds nothing to the time. It catches a redraw
            // that came without the calibration, or one solved for a different number of points.
            if (!cal.applied().calApplied() || cal.capture().calSlot().freqs.size() != points) {
                std::printf("apply_to_first_trace_%d calibration not applied\n", points);
                break;
            }
        }
    }
    service.shutdown();
    std::printf("apply_to_first_trace_%d %.3f ms\n", points, best);
}
