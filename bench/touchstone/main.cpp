// Write and read times of a 20001-point two-port Touchstone text, the size
// of a long auto-saved sweep. Prints "name value unit" lines.
#include "core/touchstone.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPoints = 20001;
constexpr int kRuns = 7;

double medianMs(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    QList<SweepPoint> sweep;
    for (int i = 0; i < kPoints; ++i) {
        SweepPoint p;
        p.frequency = 50e3 + i * (6e9 - 50e3) / (kPoints - 1);
        const double phase = -p.frequency * 2e-9;
        p.s11 = std::polar(0.3, phase);
        p.s21 = std::polar(0.9, phase * 0.5);
        p.s12 = std::polar(0.89, phase * 0.5);
        p.s22 = std::polar(0.25, phase * 1.5);
        sweep.append(p);
    }
    const TouchstoneFormat formats[] = {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB};
    const char *names[] = {"ri", "ma", "db"};
    for (int f = 0; f < 3; ++f) {
        std::vector<double> write, read;
        QString text;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            text = exportS2p(sweep, 50, formats[f], {QStringLiteral("Hardware: bench")}, true);
            write.push_back(timer.nsecsElapsed() / 1e6);
            QList<SweepPoint> points;
            timer.restart();
            parseTouchstone(text, &points, nullptr, nullptr);
            read.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("touchstone_write_s2p_%d_%s %.2f ms\n", kPoints, names[f], medianMs(write));
        std::printf("touchstone_read_s2p_%d_%s %.2f ms\n", kPoints, names[f], medianMs(read));
    }
    std::vector<double> csv;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString text = exportCsv(sweep, true);
        csv.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("csv_write_%d %.2f ms\n", kPoints, medianMs(csv));
    return 0;
}
