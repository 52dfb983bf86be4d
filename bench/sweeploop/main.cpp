// Sustained continuous sweeping with the simulator in the main window, at 101
// and 1001 points: sweeps per second and the share of the wall time the GUI
// thread was busy (its CPU time: handlers, chart rebuilds, painting). Runs
// offscreen. Prints "name value unit" lines.
#include "app/mainwindow.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTest>
#include <cstdio>
#include <ctime>

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &w) : w(w) {}
    MainWindow &w;
    QSpinBox *points() const { return w.pointsSpin; }
    qint64 serial() const { return w.sweepSerial; }
    bool connected() const { return w.connected; }
    bool inFlight() const { return w.sweepInFlight; }
};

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
    MainWindowTestAccess a(window);
    window.connectSimulator();
    if (!QTest::qWaitFor([&a] { return a.connected() && !a.inFlight(); }, 10000)) {
        std::fprintf(stderr, "simulator did not connect\n");
        return 1;
    }
    for (int points : {101, 1001}) {
        a.points()->setValue(points);
        window.toggleContinuous(true);
        QTest::qWait(500);   // settle into the loop
        const qint64 sweeps0 = a.serial();
        const double cpu0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(runMs);
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = threadCpuMs() - cpu0;
        const qint64 sweeps = a.serial() - sweeps0;
        window.toggleContinuous(false);
        if (!QTest::qWaitFor([&a] { return !a.inFlight(); }, 5000))
            std::fprintf(stderr, "a sweep was still in flight after stopping\n");
        std::printf("sweeploop_%dpts_sweeps %.1f sweeps/s\n", points, sweeps / seconds);
        std::printf("sweeploop_%dpts_gui_busy %.1f %%\n", points, 100.0 * cpu / (seconds * 1000.0));
        std::fflush(stdout);
    }
    return 0;
}
