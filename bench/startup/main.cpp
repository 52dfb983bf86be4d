// Time from process start to the main window shown, offscreen: the median
// and the best of several starts. Beside it, for information, a process that
// shows one empty Qt window (startup_emptywindow next to this program; it
// loads no font, so the ratio is no target). Both start as child processes
// of this one, in turns, each with its own empty settings; a child reports
// when its window is shown, and the time counts from just before it is
// started. Also the time from main to shown and the resident memory at that
// moment. Prints "name value unit" lines.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "shown.h"
#include "ui/spinwheelguard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kChildTimeoutMs = 60000;

constexpr char kOwnHome[] = "PELORIX_BENCH_HOME"; // set when the parent made the settings folders

// The main window, as the program's main shows it.
int runWindow(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    // Started on its own, the child still keeps away from the user's settings.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty(kOwnHome)) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SpinWheelGuard guard;
    prepareApplication(app, guard);

    MainWindow window;
    window.show();
    // Runs once the show and the work it queued have been handled.
    QTimer::singleShot(0, &window, [&] {
        std::printf("main %.1f\n", sinceMain.nsecsElapsed() / 1e6);
        startupbench::reportShown();
        window.close();
    });
    return app.exec();
}

struct Child {
    double shownMs = -1; // from just before the start to the report
    double mainMs = -1;
    double rssMiB = -1;
};

// The runs of one program: best and median of each figure.
struct Runs {
    std::vector<double> shownMs, mainMs, rssMiB;
    void add(const Child &c)
    {
        shownMs.push_back(c.shownMs);
        mainMs.push_back(c.mainMs);
        rssMiB.push_back(c.rssMiB);
    }
};

double best(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Child runChild(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long start = startupbench::steadyNs();
    process.start(program, arguments);
    Child child;
    if (!process.waitForFinished(kChildTimeoutMs))
        return child;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "shown")
            child.shownMs = (parts[1].toLongLong() - start) / 1e6;
        else if (parts[0] == "main")
            child.mainMs = parts[1].toDouble();
        else if (parts[0] == "rss")
            child.rssMiB = parts[1].toDouble();
    }
    return child;
}

int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString self = QCoreApplication::applicationFilePath();
    const QString empty = dir + QStringLiteral("/startup_emptywindow");
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QString::fromLatin1(kOwnHome), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    Runs window;
    Runs reference;
    QRandomGenerator order(11);
    for (int round = 0; round < kRounds; ++round) {
        const bool windowFirst = order.bounded(2) == 0;
        for (int half = 0; half < 2; ++half) {
            const bool own = (half == 0) == windowFirst;
            const Child c = own ? runChild(self, {QStringLiteral("--window")}, env) : runChild(empty, {}, env);
            if (c.shownMs < 0)
                return 1;
            (own ? window : reference).add(c);
        }
    }
    std::printf("startup_process_to_shown_median %.1f ms\n", median(window.shownMs));
    std::printf("startup_process_to_shown %.1f ms\n", best(window.shownMs));
    std::printf("startup_process_to_shown_reference_median %.1f ms\n", median(reference.shownMs));
    std::printf("startup_process_to_shown_ratio_informative %.2f x\n",
                median(window.shownMs) / median(reference.shownMs));
    std::printf("startup_main_to_shown_median %.1f ms\n", median(window.mainMs));
    std::printf("startup_main_to_shown_reference_median %.1f ms\n", median(reference.mainMs));
    std::printf("startup_rss_shown %.1f MiB\n", median(window.rssMiB));
    std::printf("startup_rss_shown_reference %.1f MiB\n", median(reference.rssMiB));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);
    return runBench(argc, argv);
}
