// Time from process start (and from main) to the main window shown, offscreen,
// and the resident memory at that moment. Runs with its own empty settings.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/ui/spinwheelguard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Seconds since boot at which this process started (clock-tick resolution).
double processStartSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // starttime is field 22 of the whole line, 20 after the name.
    if (fields.size() < 20)
        return -1;
    return fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
}

double secondsSinceBoot()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    SpinWheelGuard guard;
    prepareApplication(app, guard);

    MainWindow window;
    window.show();
    // Runs once the show and the work it queued have been handled.
    QTimer::singleShot(0, &window, [&] {
        const double mainMs = sinceMain.nsecsElapsed() / 1e6;
        const double start = processStartSeconds();
        if (start >= 0)
            std::printf("startup_process_to_shown %.0f ms\n", (secondsSinceBoot() - start) * 1000.0);
        std::printf("startup_main_to_shown %.1f ms\n", mainMs);
        std::printf("startup_rss_shown %.1f MiB\n", residentMiB());
        std::fflush(stdout);
        window.close();
    });
    return app.exec();
}
