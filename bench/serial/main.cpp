// The serial drivers' own cost per sweep: each driver sweeps against its
// protocol fake on a pseudo-terminal, and the CPU time of the driver's thread
// (not the fake's, which answers on a thread of its own) is divided by the
// points. Also the Orvane gap filling of the largest sweep when (almost)
// nothing came. Prints "name value unit" lines.
#include "devices/orvane/orvanedevice.h"
#include "devices/orvane/orvanefifo.h"
#include "devices/tamsel/tamseldevice.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/orvaneregisterfake.h"
#include "tests/support/tamselshellfake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kRounds = 20;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Sweeps kRounds times and prints the CPU time per point and the wall time.
void measure(VnaDevice &driver, const char *label, int points)
{
    QString error;
    driver.sweep(1e6, 1e9, points, &error); // warm-up (and the Orvane's settle delay)
    double cpu = 0.0;
    QElapsedTimer wall;
    wall.start();
    int swept = 0;
    for (int i = 0; i < kRounds; ++i) {
        const double before = threadCpuMs();
        swept = int(driver.sweep(1e6, 1e9, points, &error).size());
        cpu += threadCpuMs() - before;
    }
    if (swept != points || !error.isEmpty()) {
        std::fprintf(stderr, "%s: %d of %d points: %s\n", label, swept, points, qPrintable(error));
        return;
    }
    const QByteArray base = QByteArray(label) + "_" + QByteArray::number(points) + "pt";
    print((base + "_driver_cpu_per_point").constData(), cpu * 1000.0 / (double(kRounds) * points), "us");
    print((base + "_driver_cpu_per_sweep").constData(), cpu / kRounds, "ms");
    print((base + "_wall_per_sweep").constData(), double(wall.elapsed()) / kRounds, "ms");
}

// The CPU time of filling a 65535-point sweep that received `records`
// records (at the lowest indices): the work done before the sweep can report
// that nothing or too little came.
void measureGapFilling(int records, const char *name)
{
    constexpr int kPoints = 65535;
    orvane::FifoAssembly assembly(kPoints, 1000000, 100000);
    for (int i = 0; i < records; ++i)
        assembly.examine(encodeOrvaneRecord(defaultOrvaneModel(1e6 + 1e5 * i), i).constData());
    QString missing;
    const double before = threadCpuMs();
    const int filled = assembly.fillGaps(&missing);
    const double cpu = threadCpuMs() - before;
    if (filled != (records > 0 ? kPoints - records : 0)) {
        std::fprintf(stderr, "%s: filled %d\n", name, filled);
        return;
    }
    print(name, cpu, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    measureGapFilling(0, "orvane_fill_gaps_65535pt_no_records_cpu");
    measureGapFilling(1, "orvane_fill_gaps_65535pt_one_record_cpu");

    OrvaneRegisterFake orvaneFake;
    FakeSerialDevice orvanePort(orvaneFake);
    Orvane orvane;
    QString error;
    if (!orvane.open(orvanePort.portName(), &error)) {
        std::fprintf(stderr, "orvane: %s\n", qPrintable(error));
        return 1;
    }
    measure(orvane, "orvane", 1001);

    // A Tamsel sweeps at most 401 points (the Q7); 1001 are clamped to that.
    TamselShellFake tamselFake;
    FakeSerialDevice tamselPort(tamselFake);
    for (const char *version : {"0.7.1", "0.7.0"}) {
        tamselFake.setVersion(QString::fromLatin1(version));
        Tamsel tamsel;
        if (!tamsel.open(tamselPort.portName(), &error)) {
            std::fprintf(stderr, "tamsel: %s\n", qPrintable(error));
            return 1;
        }
        measure(tamsel, tamsel.scanMethod() == 2 ? "tamsel_scanmask" : "tamsel_scan", tamsel.maxPoints());
    }
    return 0;
}
