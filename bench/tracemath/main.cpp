// Cost of traceValues per point for every trace format, at the largest
// sweep sizes the devices deliver. Prints "name value unit" lines.
#include "core/traceformat.h"
#include "core/tracemath.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

// Repeats until at least this long has passed, so short runs are measurable.
constexpr qint64 kMinimumRunNs = 50'000'000;

QList<SweepPoint> randomSweep(int n)
{
    QRandomGenerator rng(7);
    QList<SweepPoint> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 1e6 + 6e9 * i / n;
        const double phase = -2 * M_PI * p.frequency * 3e-9;
        p.s11 = std::polar(rng.generateDouble() * 0.9, rng.generateDouble() * 6.28 - 3.14);
        p.s21 = std::polar(0.8, phase);
        points.append(p);
    }
    return points;
}

} // namespace

int main()
{
    // Keeps the work from being optimised away.
    volatile double sink = 0;
    (void)sink;
    for (int n : {10001, 65535}) {
        const QList<SweepPoint> points = randomSweep(n);
        for (const TraceFormatInfo &info : traceFormats()) {
            for (bool reflection : {true, false}) {
                QElapsedTimer timer;
                timer.start();
                qint64 runs = 0;
                do {
                    const QList<double> v = traceValues(points, reflection, info.id);
                    sink = v.at(n / 2);
                    ++runs;
                } while (timer.nsecsElapsed() < kMinimumRunNs);
                const double nsPerPoint = double(timer.nsecsElapsed()) / double(runs) / n;
                QString name = info.name.toLower();
                name.replace(QLatin1Char(' '), QLatin1Char('_'));
                name.replace(QLatin1Char('|'), QString());
                if (info.id == TraceFormat::ZMagnitude || info.id == TraceFormat::YMagnitude)
                    name += QStringLiteral("_mag");
                std::printf("tracevalues_%s_%s_%d %.2f ns/point\n", qPrintable(name),
                            reflection ? "s11" : "s21", n, nsPerPoint);
            }
        }
    }
    return 0;
}
