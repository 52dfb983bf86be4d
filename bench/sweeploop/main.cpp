// Sustained continuous sweeping in the main window: the simulator at 101 and
// 1001 points, and a streaming device (1000 points every 20 ms) at 10001
// points. Prints, per point count, the sweeps per second, the share of the
// wall time the GUI thread was busy (handlers, chart rebuilds, painting) and
// the CPU the whole process used per second of sweeping (every thread). Runs
// offscreen; with --window in a real window on the X server of $DISPLAY
// (xvfb-run -a build/bench/sweeploop --window). "--points N" runs one point
// count only, up to 1001 on the simulator, above on the streaming device (for
// a profiler, or either side of a threshold). Prints "name value unit" lines.
#include "app/mainwindow.h"
#include "devices/deviceservice.h"
#include "tests/support/scriptedservice.h"
#include "ui/theme.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr int runMs = 3000;
constexpr int settleMs = 500;
constexpr int streamChunkPoints = 1000;
constexpr int streamChunkMs = 20;

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The streaming device answers on the port "stream"; the simulator needs no port.
DeviceServiceSetup setupWithStream(const std::shared_ptr<DeviceScript> &script)
{
    DeviceServiceSetup setup = DeviceServiceSetup::standard();
    auto family = std::make_shared<RecordingFamily>();
    family->script = script;
    setup.families = {family};
    setup.probe = [script](const QString &port, QString *error) -> std::unique_ptr<VnaDevice> {
        if (port != QLatin1String("stream")) {
            *error = QStringLiteral("No answer on %1").arg(port);
            return nullptr;
        }
        auto device = std::make_unique<ScriptedVnaDevice>(script);
        device->open(port, error);
        return device;
    };
    return setup;
}

bool waitIdle(WindowModels &m)
{
    return QTest::qWaitFor([&m] { return m.connection.connected() && !m.sweep.sweepInFlight(); }, 10000);
}

void measure(WindowModels &m, const char *mode, int points)
{
    m.stimulus.onPointsChanged(points);
    m.sweep.toggleContinuous(true);
    QTest::qWait(settleMs);
    const qint64 sweeps0 = m.sweep.sweepSerial();
    const double gui0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(runMs);
    const double seconds = wall.elapsed() / 1000.0;
    const double gui = cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui0;
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const qint64 sweeps = m.sweep.sweepSerial() - sweeps0;
    if (m.sweep.lastRawSweep().size() != points)
        std::fprintf(stderr, "asked for %d points, swept %d\n", points, int(m.sweep.lastRawSweep().size()));
    m.sweep.toggleContinuous(false);
    if (!QTest::qWaitFor([&m] { return !m.sweep.sweepInFlight(); }, 5000))
        std::fprintf(stderr, "a sweep was still in flight after stopping\n");
    std::printf("sweeploop_%s_%dpts_sweeps %.1f sweeps/s\n", mode, points, sweeps / seconds);
    std::printf("sweeploop_%s_%dpts_gui_busy %.1f %%\n", mode, points, 100.0 * gui / (seconds * 1000.0));
    std::printf("sweeploop_%s_%dpts_process_cpu %.1f %%\n", mode, points, 100.0 * process / (seconds * 1000.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bool window = false;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        window = window || std::strcmp(argv[i], "--window") == 0;
        if (std::strcmp(argv[i], "--points") == 0 && i + 1 < argc)
            only = std::atoi(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", window ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    applyUiTheme();
    auto script = std::make_shared<DeviceScript>();
    script->maxPoints = 10001;
    script->chunkPoints = streamChunkPoints;
    script->chunkDelayMs = streamChunkMs;
    script->sweepMs = 10000.0 / streamChunkPoints * streamChunkMs;
    MainWindow mainWindow(setupWithStream(script));
    mainWindow.resize(1600, 1000);
    mainWindow.show();
    if (window && !QTest::qWaitForWindowExposed(&mainWindow, 10000)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    const char *mode = window ? "window" : "offscreen";
    WindowModels &m = mainWindow.models();

    mainWindow.connectSimulator();
    if (!waitIdle(m)) {
        std::fprintf(stderr, "simulator did not connect\n");
        return 1;
    }
    constexpr int simulatorMaxPoints = 1001;
    if (only == 0) {
        for (int points : {101, 1001})
            measure(m, mode, points);
    } else if (only <= simulatorMaxPoints) {
        measure(m, mode, only);
        return 0;
    }

    m.service->disconnectDevice();
    if (!QTest::qWaitFor([&m] { return !m.service->isConnected(); }, 5000)) {
        std::fprintf(stderr, "the simulator did not close\n");
        return 1;
    }
    const qint64 before = m.sweep.sweepSerial();
    m.service->openDevice({QStringLiteral("stream")});
    // Open, limits taken over and the first sweep done.
    if (!QTest::qWaitFor([&m, before] { return m.sweep.sweepSerial() > before && waitIdle(m); }, 10000)) {
        std::fprintf(stderr, "the streaming device did not connect\n");
        return 1;
    }
    measure(m, mode, only > simulatorMaxPoints ? only : 10001);
    return 0;
}
