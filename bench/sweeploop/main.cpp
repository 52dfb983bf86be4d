// Sustained continuous sweeping with the simulator in the main window, at 101
// and 1001 points: sweeps per second and the share of the wall time the GUI
// thread was busy (its CPU time: handlers, chart rebuilds, painting). Runs
// offscreen. Prints "name value unit" lines.
#include "app/mainwindow.h"
#include "app/ui/theme.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <ctime>

namespace {

constexpr int runMs = 3000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyUiTheme();
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    WindowModels &m = window.models();
    window.connectSimulator();
    if (!QTest::qWaitFor([&m] { return m.connection.connected() && !m.sweep.sweepInFlight(); }, 10000)) {
        std::fprintf(stderr, "simulator did not connect\n");
        return 1;
    }
    for (int points : {101, 1001}) {
        m.stimulus.onPointsChanged(points);
        m.sweep.toggleContinuous(true);
        QTest::qWait(500);   // settle into the loop
        const qint64 sweeps0 = m.sweep.sweepSerial();
        const double cpu0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(runMs);
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = threadCpuMs() - cpu0;
        const qint64 sweeps = m.sweep.sweepSerial() - sweeps0;
        m.sweep.toggleContinuous(false);
        if (!QTest::qWaitFor([&m] { return !m.sweep.sweepInFlight(); }, 5000))
            std::fprintf(stderr, "a sweep was still in flight after stopping\n");
        std::printf("sweeploop_%dpts_sweeps %.1f sweeps/s\n", points, sweeps / seconds);
        std::printf("sweeploop_%dpts_gui_busy %.1f %%\n", points, 100.0 * cpu / (seconds * 1000.0));
        std::fflush(stdout);
    }
    return 0;
}
