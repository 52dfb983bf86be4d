// Cost per sweep of the marker read-outs at the largest sweep sizes: eight
// markers tracking peaks, valleys and extremes on three traces, then the
// marker table of the Markers panel and the summary of the Markers page
// refreshed, as after every displayed sweep; the table and summary alone;
// and those with the layout and painting the views do after them in the
// event loop. Then the per-sweep cost at 65535 points with the tracked
// traces in each format in turn (a trace that cannot have the format shows
// LOGMAG), and the worst of them with its format. Offscreen; prints
// "name value unit" lines.
#include "app/pages/markerspage.h"
#include "app/readoutpanels.h"
#include "core/markersearch.h"
#include "core/traceformat.h"
#include "devices/deviceservice.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cmath>
#include <complex>
#include <cstdio>

namespace {

// Repeats until at least this long has passed.
constexpr qint64 minimumRunNs = 300'000'000;
constexpr qint64 formatRunNs = 100'000'000;

// S11 and S21 with a few resonances whose places and levels move a little
// from sweep to sweep, as a measured trace does: every read-out changes.
QList<SweepPoint> resonantSweep(int n, double shift, double level)
{
    QList<SweepPoint> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 10e6 + 6e9 * i / (n - 1);
        const double x = double(i) / (n - 1);
        const double dip = 0.9 - 0.8 * std::exp(-std::pow((x - 0.3 - shift) * 40.0, 2.0))
            - 0.5 * std::exp(-std::pow((x - 0.7 + shift) * 60.0, 2.0));
        p.s11 = std::polar(level * dip, -2.0 * M_PI * p.frequency * 2e-9);
        p.s21 = std::polar(level * (0.1 + 0.8 * std::exp(-std::pow((x - 0.5 - shift) * 20.0, 2.0))),
                           -2.0 * M_PI * p.frequency * 1e-9);
        points.append(p);
    }
    return points;
}

// Cost of one run of `work` (given the run's number), repeated for `runNs`.
template <class Work>
double perRunMs(qint64 runNs, Work work)
{
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    do {
        work(runs);
        ++runs;
    } while (timer.nsecsElapsed() < runNs);
    return timer.nsecsElapsed() / 1e6 / double(runs);
}

// Per-sweep cost of the marker update, alternating two sweeps.
double perSweepMs(Markers &markers, const QList<SweepPoint> &a, const QList<SweepPoint> &b, qint64 runNs)
{
    return perRunMs(runNs, [&](qint64 run) { markers.updateTraceMarkers(run % 2 ? a : b); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DeviceService service(DeviceServiceSetup::standard());
    {
        WindowModels models(&service);
        Markers &markers = models.markers;
        QWidget column;
        QWidget anchor;
        ReadoutPanels panels(&column, &anchor);
        MarkersPage page(&markers);
        QObject::connect(&markers, &Markers::tableChanged, &panels,
                         [&] { panels.showMarkerTable(markers.markerTable()); });
        column.resize(900, 300);
        column.show();
        page.show();

        // TR1 S11 LOGMAG, TR3 S11 SMITH (searched on LOGMAG), TR4 S21 LOGMAG.
        const struct {
            int trace;
            int tracking;
        } setup[8] = {
            {0, MarkerSearchMode::Max},        {0, MarkerSearchMode::Min},         {0, MarkerSearchMode::PeakRight},
            {0, MarkerSearchMode::ValleyLeft}, {3, MarkerSearchMode::Max},         {3, MarkerSearchMode::PeakLeft},
            {2, MarkerSearchMode::Min},        {3, MarkerSearchMode::ValleyRight},
        };
        for (int n : {10001, 65535}) {
            const QList<SweepPoint> a = resonantSweep(n, 0.0, 1.0);
            const QList<SweepPoint> b = resonantSweep(n, 0.002, 0.95);
            for (int i = 0; i < 8; ++i) {
                markers.selectMarker(i);
                markers.addMarkerAt(a[n * (i + 1) / 9].frequency);
                markers.applyMarkerFrequency(QString::number(a[n * (i + 1) / 9].frequency / 1e6, 'f', 6));
                markers.setSelectedTrace(setup[i].trace);
                markers.setSelectedTracking(setup[i].tracking);
            }
            markers.selectMarker(0);
            markers.updateTraceMarkers(a);

            std::printf("markers_track8_table_summary_%d %.3f ms\n", n, perSweepMs(markers, a, b, minimumRunNs));

            std::printf("markers_table_summary_%d %.3f ms\n", n,
                        perRunMs(minimumRunNs, [&](qint64 run) { markers.updateMarkerTable(run % 2 ? a : b); }));

            // The same with what the views then do in the event loop: the
            // table's columns sized to their new texts, panel and page painted.
            std::printf("markers_table_summary_painted_%d %.3f ms\n", n, perRunMs(minimumRunNs, [&](qint64 run) {
                            markers.updateMarkerTable(run % 2 ? a : b);
                            QCoreApplication::processEvents();
                        }));
        }
        // Every format on the three traces the markers track and the table shows.
        const int n = 65535;
        const QList<SweepPoint> a = resonantSweep(n, 0.0, 1.0);
        const QList<SweepPoint> b = resonantSweep(n, 0.002, 0.95);
        const QList<TraceSettings> original = models.display.traces;
        double worst = 0.0;
        QString worstName;
        for (const TraceFormatInfo &info : traceFormats()) {
            for (int t : {0, 2, 3}) {
                models.display.setTraceFormat(t, TraceFormat::LogMag);
                models.display.setTraceFormat(t, info.id);
            }
            markers.updateTraceMarkers(a);
            const double ms = perSweepMs(markers, a, b, formatRunNs);
            QString name = info.name.toLower();
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            name.replace(QLatin1Char('|'), QString());
            if (info.id == TraceFormat::ZMagnitude || info.id == TraceFormat::YMagnitude)
                name += QStringLiteral("_mag");
            std::printf("markers_track8_table_summary_%d_%s %.3f ms\n", n, qPrintable(name), ms);
            if (ms > worst) {
                worst = ms;
                worstName = name;
            }
        }
        std::printf("markers_track8_table_summary_%d_worst %.3f ms %s\n", n, worst, qPrintable(worstName));
        models.display.replaceTraces(original);
    }
    service.shutdown();
    return 0;
}
