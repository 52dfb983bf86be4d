// Time of ChartPane::setSweep plus the replot for one 1000 x 600 pane with 1,
// 4 and 8 rectangular traces at 1001 and 10001 points, with antialiasing (a
// single sweep) and with fast paint (continuous sweeping); and the same for a
// Smith-chart pane with 1, 4 and 8 Smith traces. Runs offscreen. Prints
// "name value unit" lines.
#include "charts/chartpane.h"
#include "charts/smithchart.h"
#include "core/traceformat.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

namespace {

constexpr int paneWidth = 1000;
constexpr int paneHeight = 600;
// Serves as the number of distinct sweeps prepared, the number of timed repeats and the divisor of
// the mean, so the timed loops can index the sweeps by round without a bounds check.
constexpr int rounds = 20;
// Indexed by trace number, so a pane with fewer traces takes the leading entries: four traces give
// LogMag, Phase, Swr and LogMag. benchTraces needs an entry for each of up to eight traces.
const int formats[8] = {TraceFormat::LogMag, TraceFormat::Phase, TraceFormat::Swr,   TraceFormat::LogMag,
                        TraceFormat::Real,   TraceFormat::Imag,  TraceFormat::Delay, TraceFormat::ZMagnitude};

// n must be at least 2, since the step divides by n - 1. The points run from 1e6 to 6.001e9 Hz,
// both ends included.
QList<SweepPoint> sweepOf(int n, int round)
{
    QList<SweepPoint> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 1e6 + 6e9 * i / (n - 1);
        // The round shifts the phase here and the S11 ripple below, so successive sweeps differ
        // and each replot gets new values. S21 keeps its magnitude of 0.8 and changes in phase
        // only.
        const double phase = -2 * M_PI * p.frequency * 3e-9 + round * 0.01;
        p.s11 = std::polar(0.3 + 0.2 * std::sin(i * 0.01 + round), phase);
        p.s21 = std::polar(0.8, phase * 0.5);
        points.append(p);
    }
    return points;
}

// traceCount auto-scaled traces on chart 0, the format of trace t given by formatOf(t).
template <typename FormatOf>
QList<TraceSettings> benchTraces(int traceCount, FormatOf formatOf)
{
    QList<TraceSettings> traces;
    for (int t = 0; t < traceCount; ++t) {
        TraceSettings s;
        s.traceNumber = t + 1;
        // Even traces get 0 and odd ones 1, so the two LogMag entries of the formats table, at 0
        // and 3, differ in this setting.
        s.sParam = t % 2;
        s.format = formatOf(t);
        // Eight traces reach hue 280, within the 0 to 359 that fromHsv accepts.
        s.colour = QColor::fromHsv(t * 40, 200, 230);
        s.chart = 0;
        traces.append(s);
    }
    return traces;
}

// Builds all the sweeps beforehand, which keeps the trigonometry of sweepOf out of the timed
// loops.
QList<QList<SweepPoint>> benchSweeps(int n)
{
    QList<QList<SweepPoint>> sweeps;
    for (int r = 0; r < rounds; ++r)
        sweeps.append(sweepOf(n, r));
    return sweeps;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyUiTheme();
    for (bool fast : {false, true}) {
        for (int n : {1001, 10001}) {
            for (int traceCount : {1, 4, 8}) {
                ChartPane pane(0, QStringLiteral("bench"));
                pane.resize(paneWidth, paneHeight);
                pane.show();
                pane.setTraces(benchTraces(traceCount, [](int t) { return formats[t]; }));
                pane.setFastPaint(fast);
                // Matches the sweep's span of 1e6 to 6.001e9 Hz, divided by a million.
                pane.setXRange(1, 6001);
                const QList<QList<SweepPoint>> sweeps = benchSweeps(n);
                // One untimed sweep and replot, so that first-time work in the new pane stays out
                // of the mean.
                pane.setSweep(sweeps.first());
                pane.plotWidget()->replot(QCustomPlot::rpImmediateRefresh);
                QElapsedTimer clock;
                clock.start();
                for (int r = 0; r < rounds; ++r) {
                    pane.setSweep(sweeps[r]);
                    // The immediate refresh repaints within the call. A queued one would wait for
                    // an event loop, which doesn't run here, and the painting would go unmeasured.
                    pane.plotWidget()->replot(QCustomPlot::rpImmediateRefresh);
                }
                const double ms = clock.nsecsElapsed() / 1e6 / rounds;
                std::printf("replot_%s_%dtraces_%dpts %.2f ms\n", fast ? "fast" : "antialiased", traceCount, n, ms);
                std::fflush(stdout);
            }
        }
    }
    for (int n : {1001, 10001}) {
        for (int traceCount : {1, 4, 8}) {
            ChartPane pane(1, QStringLiteral("bench"));
            pane.resize(paneWidth, paneHeight);
            pane.show();
            pane.setTraces(benchTraces(traceCount, [](int) { return TraceFormat::Smith; }));
            // The positions scale with the sweep: 333 and 500 for 1001 points.
            pane.setMarkers({{1, n / 3, false}, {2, n / 2, false}}, 1);
            const QList<QList<SweepPoint>> sweeps = benchSweeps(n);
            // The chart paints into an image the size of its backing store.
            SmithChart *chart = pane.smithChartWidget();
            QImage target(chart->size(), QImage::Format_ARGB32_Premultiplied);
            pane.setSweep(sweeps.first());
            chart->render(&target);
            QElapsedTimer clock;
            clock.start();
            for (int r = 0; r < rounds; ++r) {
                pane.setSweep(sweeps[r]);
                // Renders synchronously, so the painting falls inside the timed span.
                chart->render(&target);
            }
            const double ms = clock.nsecsElapsed() / 1e6 / rounds;
            std::printf("replot_smith_%dtraces_%dpts %.2f ms\n", traceCount, n, ms);
            std::fflush(stdout);
        }
    }
    return 0;
}
