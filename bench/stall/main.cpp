// How long the window's thread stays away from its event loop while the user
// works: the main window sweeps the simulator continuously at 1001 points with
// a one-port calibration of the same grid applied, eight markers tracking, a
// limit test and an analysis on, and the session autosave at its own rate.
// A heartbeat timer on the window's thread notes every turn of the loop; the
// bench prints the longest gap between two turns after the first second, the
// number of gaps above two frames (33 ms), the most processor time the
// window's thread spent between two turns (on a loaded machine the thread
// also waits for a processor, which the wall-clock gap includes and this does
// not) and the sweeps per second. Runs
// offscreen; with --window in a real window on the X server of $DISPLAY
// (xvfb-run -a build/bench/stall --window). "--seconds N" sweeps N seconds
// instead of 30. Prints "name value unit" lines.
#include "app/mainwindow.h"
#include "core/markersearch.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "ui/theme.h"
#include "workflow/rules/calibrationrules.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int points = 1001;
constexpr int defaultSeconds = 30;
constexpr int warmUpMs = 1000;
constexpr int heartbeatMs = 2;
constexpr double twoFramesMs = 33.0;
constexpr int waitMs = 20000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool waitIdle(WindowModels &m)
{
    return QTest::qWaitFor([&m] { return m.connection.connected() && !m.sweep.sweepInFlight(); }, waitMs);
}

bool capture(WindowModels &m, int kind)
{
    m.calibration.capture().measureStandard(kind);
    return m.calibration.capture().capturePending()
        && QTest::qWaitFor([&m] { return !m.calibration.capture().capturePending(); }, waitMs);
}

// Gaps between the turns of the event loop, from a precise timer that is due
// at every turn.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(heartbeatMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpuMs = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs = 0.0;
    double longestAtS = 0.0;
    double longestBusyMs = 0.0;
    int gapsOverTwoFrames = 0;

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double gapMs = (now - m_last) / 1e6;
        const double cpuMs = threadCpuMs();
        const double busyMs = cpuMs - m_lastCpuMs;
        m_last = now;
        m_lastCpuMs = cpuMs;
        if (now / 1000000 < warmUpMs)
            return;
        longestBusyMs = std::max(longestBusyMs, busyMs);
        if (gapMs > twoFramesMs)
            ++gapsOverTwoFrames;
        if (gapMs > longestMs) {
            longestMs = gapMs;
            longestAtS = now / 1e9;
        }
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_lastCpuMs = 0.0;
};

} // namespace

int main(int argc, char **argv)
{
    bool window = false;
    int seconds = defaultSeconds;
    for (int i = 1; i < argc; ++i) {
        window = window || std::strcmp(argv[i], "--window") == 0;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(2, std::atoi(argv[++i]));
    }
    // The session is saved as it would be: into settings of the bench's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", window ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    applyUiTheme();
    MainWindow mainWindow;
    mainWindow.resize(1600, 1000);
    mainWindow.show();
    if (window && !QTest::qWaitForWindowExposed(&mainWindow, 10000)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    WindowModels &m = mainWindow.models();
    mainWindow.connectSimulator();
    if (!waitIdle(m)) {
        std::fprintf(stderr, "the simulator did not connect\n");
        return 1;
    }
    m.stimulus.onPointsChanged(points);

    // A one-port calibration on the sweep's grid, each standard plugged into
    // the simulator in turn, then the device under test again.
    DeviceService &service = *mainWindow.deviceService();
    const int dut = service.simulatorDut();
    for (const auto &[kind, model] : {std::pair{int(StandardKind::Open), int(SimulatorDut::Open)},
                                      std::pair{int(StandardKind::Short), int(SimulatorDut::Short)},
                                      std::pair{int(StandardKind::Load), int(SimulatorDut::Load)}}) {
        service.setSimulatorDut(model);
        if (!capture(m, kind)) {
            std::fprintf(stderr, "standard %d was not captured\n", kind);
            return 1;
        }
    }
    service.setSimulatorDut(dut);
    m.calibration.applyCalStaged();
    if (!m.calibration.applied().calApplied()) {
        std::fprintf(stderr, "the calibration was not applied\n");
        return 1;
    }

    // Eight tracking markers on the first trace.
    const QList<SweepPoint> sweep = m.sweep.lastRawSweep();
    if (sweep.size() != points) {
        std::fprintf(stderr, "swept %d points, not %d\n", int(sweep.size()), points);
        return 1;
    }
    const int modes[] = {MarkerSearchMode::Max,       MarkerSearchMode::Min,        MarkerSearchMode::PeakLeft,
                         MarkerSearchMode::PeakRight, MarkerSearchMode::ValleyLeft, MarkerSearchMode::ValleyRight,
                         MarkerSearchMode::Max,       MarkerSearchMode::Min};
    for (int i = 0; i < 8; ++i) {
        m.markers.selectMarker(i);
        m.markers.addMarkerAt(sweep[points * (i + 1) / 9].frequency);
        m.markers.setSelectedTrace(0);
        m.markers.setSelectedTracking(modes[i]);
    }
    // A limit test the trace fails in places, and an analysis.
    const double f0 = sweep.first().frequency;
    const double f1 = sweep.last().frequency;
    m.limits.setLimits(true, 0, {{f0, -3.0}, {f1, -3.0}}, {{f0, -40.0}, {f1, -40.0}});
    m.analysis.setMode(AnalysisMode::Resonances);

    Heartbeat heartbeat;
    const qint64 sweeps0 = m.sweep.sweepSerial();
    QElapsedTimer wall;
    wall.start();
    heartbeat.start();
    m.sweep.toggleContinuous(true);
    // The window's own loop, as the program runs it: QTest::qWait would
    // sleep 10 ms between its turns and count that sleep as a gap.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    heartbeat.stop();
    const double elapsedS = wall.elapsed() / 1000.0;
    const qint64 sweeps = m.sweep.sweepSerial() - sweeps0;
    m.sweep.toggleContinuous(false);
    if (!QTest::qWaitFor([&m] { return !m.sweep.sweepInFlight(); }, 5000))
        std::fprintf(stderr, "a sweep was still in flight after stopping\n");

    std::printf("stall_longest_gap_%dpts %.1f ms\n", points, heartbeat.longestMs);
    std::printf("stall_longest_gap_at_%dpts %.1f s\n", points, heartbeat.longestAtS);
    std::printf("stall_gaps_over_33ms_%dpts %d count\n", points, heartbeat.gapsOverTwoFrames);
    std::printf("stall_longest_busy_%dpts %.1f ms\n", points, heartbeat.longestBusyMs);
    std::printf("stall_sweeps_%dpts %.1f sweeps/s\n", points, sweeps / elapsedS);
    std::fflush(stdout);
    return 0;
}
