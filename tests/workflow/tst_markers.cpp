// The markers without a window, over a scripted device: the search table,
// tracking that must not walk, markers brought back into the sweep, the
// marker operations, typed frequencies, selection and switching, the delta
// read-outs and the marker table and summary built from them.
#include "core/markersearch.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/tracemodes.h"
#include "core/valuetext.h"
#include "tests/support/fakeclock.h"
#include "tests/support/modelstandins.h"
#include "tests/support/scriptedservice.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/windowmodels.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <complex>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// S11 with the given magnitudes in dB (NaN: no value), on a grid from
// startHz in steps of stepHz; S21 a tenth of S11.
QList<SweepPoint> dbSweep(const QList<double> &db, double startHz = 100e6, double stepHz = 1e6)
{
    QList<SweepPoint> out;
    for (int i = 0; i < db.size(); ++i) {
        SweepPoint p;
        p.frequency = startHz + i * stepHz;
        const double mag = std::pow(10.0, db[i] / 20.0);
        p.s11 = std::isnan(db[i]) ? std::complex<double>(kNaN, kNaN) : std::complex<double>(mag, 0.0);
        p.s21 = p.s11 / 10.0;
        out.append(p);
    }
    return out;
}

QList<SweepPoint> rampSweep(int points, double startHz, double stopHz)
{
    QList<double> db;
    for (int i = 0; i < points; ++i)
        db.append(-40.0 + 30.0 * i / qMax(points - 1, 1));
    return dbSweep(db, startHz, (stopHz - startHz) / qMax(points - 1, 1));
}

// 100 to 200 MHz in 100 kHz steps, one peak of 30 dB.
QList<SweepPoint> peakAt(double mhz)
{
    QList<double> db;
    for (int i = 0; i <= 1000; ++i) {
        const double x = (100.0 + 0.1 * i - mhz) / 2.0;
        db.append(-40.0 + 30.0 / (1.0 + x * x));
    }
    return dbSweep(db, 100e6, 0.1e6);
}

// The markers alone, over stand-ins for the measured sweep (which also
// stands in for the port extension) and the sweep loop, with no device.
struct AloneRig {
    DisplayModel display;
    StimulusModel stimulus;
    MeasuredSweepStandIn source;
    SweepLoopStandIn loop;
    Markers markers{&display, &source, &loop, &stimulus, &source, nullptr};

    const MarkerState &marker(int i) const { return markers.markers()[i]; }
};

// A scripted device behind a real service and the window's models over it:
// the first sweep opens it, later sweeps wait, and the test hands in the
// results it wants as finished sweeps.
struct Rig {
    ScriptedService scripted;
    FakeClock clock;
    WindowModels models{scripted.service.get(), &clock};
    Markers &markers = models.markers;

    bool open()
    {
        if (!scripted.connectDevice()
            || !QTest::qWaitFor([this] { return models.connection.connected() && !models.sweep.sweepInFlight(); },
                                5000))
            return false;
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
        return true;
    }
    // The sweep becomes the last raw sweep, as if the device had measured it.
    void feed(const QList<SweepPoint> &points)
    {
        models.sweep.startSweep();
        models.sweep.onSweepFinishedSignal(models.sweep.expectedSweepId(), points, QString());
    }
    const MarkerState &marker(int i) const { return markers.markers()[i]; }
    int pointOf(int i) const { return nearestPointIndex(models.sweep.lastRawSweep(), marker(i).frequencyHz); }
};

} // namespace

class TestMarkers : public QObject {
    Q_OBJECT

private slots:
    void startState()
    {
        Rig rig;
        QCOMPARE(rig.markers.markers().size(), 8);
        QVERIFY(rig.marker(0).on);
        QCOMPARE(rig.marker(0).frequencyHz, 0.0);
        for (int i = 1; i < 8; ++i)
            QVERIFY(!rig.marker(i).on);
        QCOMPARE(rig.markers.selectedMarker(), 0);
        QCOMPARE(rig.markers.deltaReference(), -1);
        QCOMPARE(rig.marker(3).trace, 0);
        QCOMPARE(rig.marker(3).tracking, -1);
    }

    void search_data()
    {
        QTest::addColumn<QList<double>>("db");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        const int logmag = TraceFormat::LogMag;
        using M = MarkerSearchMode::Value;
        QTest::newRow("equal maxima: lower index") << QList<double>{0, 5, 1, 5, 0} << logmag << int(M::Max) << 4 << 1;
        QTest::newRow("equal minima: lower index") << QList<double>{3, -5, 1, -5, 0} << logmag << int(M::Min) << 0 << 1;
        QTest::newRow("NaN never wins the max")
            << QList<double>{kNaN, 1, 3, kNaN, 2} << logmag << int(M::Max) << 0 << 2;
        QTest::newRow("NaN never wins the min")
            << QList<double>{kNaN, 1, -3, kNaN, 2} << logmag << int(M::Min) << 4 << 2;
        QTest::newRow("plateau is no peak") << QList<double>{0, 1, 2, 2, 1, 0} << logmag << int(M::PeakLeft) << 3 << 3;
        QTest::newRow("plateau is no valley")
            << QList<double>{5, 3, 1, 1, 3, 5} << logmag << int(M::ValleyRight) << 2 << 2;
        QTest::newRow("peak three points left")
            << QList<double>{0, 5, 3, 2, 1, 0} << logmag << int(M::PeakLeft) << 4 << 1;
        QTest::newRow("on a peak: left stays") << QList<double>{0, 1, 5, 1, 0} << logmag << int(M::PeakLeft) << 2 << 2;
        QTest::newRow("on a peak: right stays")
            << QList<double>{0, 1, 5, 1, 0} << logmag << int(M::PeakRight) << 2 << 2;
        QTest::newRow("valley right") << QList<double>{0, -1, -2, -1, -3, -1} << logmag << int(M::ValleyRight) << 3
                                      << 4;
        QTest::newRow("valley left") << QList<double>{0, -1, -2, -1, -3, -1} << logmag << int(M::ValleyLeft) << 3 << 2;
        QTest::newRow("no peak on a slope: nearest point")
            << QList<double>{1, 2, 3, 4, 5} << logmag << int(M::PeakRight) << 2 << 2;
        QTest::newRow("no valley at the end: nearest point")
            << QList<double>{1, 2, 3, 4, 5} << logmag << int(M::ValleyLeft) << 4 << 4;
        QTest::newRow("SMITH searched on LOGMAG")
            << QList<double>{-30, -10, -20} << int(TraceFormat::Smith) << int(M::Max) << 0 << 1;
        QTest::newRow("POLAR searched on LOGMAG")
            << QList<double>{-30, -10, -40, -20} << int(TraceFormat::Polar) << int(M::Min) << 0 << 2;
    }
    void search()
    {
        QFETCH(QList<double>, db);
        QFETCH(int, format);
        QFETCH(int, mode);
        QFETCH(int, from);
        QFETCH(int, expected);
        Rig rig;
        QVERIFY(rig.open());
        rig.models.display.traces[0].format = format;
        rig.feed(dbSweep(db));
        rig.markers.placeMarker(from);
        QCOMPARE(rig.pointOf(0), from);
        rig.markers.searchMarker(mode);
        QVERIFY(rig.marker(0).on);
        QCOMPARE(rig.pointOf(0), expected);
        QCOMPARE(rig.marker(0).frequencyHz, rig.models.sweep.lastRawSweep()[expected].frequency);
    }

    // The magnitude formats are searched on |S|²: the points found must be
    // those their own values give, with the −240 dB floor, NaN, |S| ≥ 1 for
    // SWR and ties included.
    void searchFindsWhatTheValuesGive_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("LOGMAG") << int(TraceFormat::LogMag);
        QTest::newRow("GAIN") << int(TraceFormat::Gain);
        QTest::newRow("RETURN LOSS") << int(TraceFormat::ReturnLoss);
        QTest::newRow("LINEAR") << int(TraceFormat::Linear);
        QTest::newRow("SWR") << int(TraceFormat::Swr);
        QTest::newRow("PHASE") << int(TraceFormat::Phase);
        QTest::newRow("Z PHASE") << int(TraceFormat::ZPhase);
        QTest::newRow("UNWRAPPED PHASE") << int(TraceFormat::UnwrappedPhase);
        QTest::newRow("DELAY") << int(TraceFormat::Delay);
    }
    void searchFindsWhatTheValuesGive()
    {
        QFETCH(int, format);
        Rig rig;
        QVERIFY(rig.open());
        const QList<double> magnitudes{0.5, 0.0, 1e-13, 0.0, 0.7, 0.7, 1.2, 1.0, 3.0, kNaN, 0.2, 0.9, 0.1, 0.9, 0.3};
        QList<SweepPoint> sweep;
        for (int i = 0; i < magnitudes.size(); ++i) {
            SweepPoint p;
            p.frequency = 100e6 + i * 1e6;
            p.s11 = std::isnan(magnitudes[i]) ? std::complex<double>(kNaN, 0.0) : std::polar(magnitudes[i], 0.3 * i);
            sweep.append(p);
        }
        rig.feed(sweep);
        rig.models.display.traces[0].format = format;
        const QList<double> values = traceValuesForParam(sweep, 0, format);
        for (int mode = 0; mode <= 5; ++mode) {
            for (int from = 0; from < sweep.size(); ++from) {
                rig.markers.placeMarker(from);
                rig.markers.searchMarker(mode);
                QCOMPARE(rig.pointOf(0), markerSearchTarget(sweep, values, sweep[from].frequency, mode));
                rig.markers.placeMarker(from);
                rig.markers.setSelectedTracking(mode);
                QCOMPARE(rig.pointOf(0), trackingSearchTarget(sweep, values, sweep[from].frequency, mode));
                rig.markers.setSelectedTracking(-1);
            }
        }
    }

    // The table shows a trace's values at its markers whether the per-sweep
    // update computed that trace's series for tracking or not.
    void tableReadsTheValuesWithAndWithoutTracking_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("DELAY") << int(TraceFormat::Delay);
        QTest::newRow("UNWRAPPED PHASE") << int(TraceFormat::UnwrappedPhase);
        QTest::newRow("PHASE") << int(TraceFormat::Phase);
        QTest::newRow("|Y|") << int(TraceFormat::YMagnitude);
    }
    void tableReadsTheValuesWithAndWithoutTracking()
    {
        QFETCH(int, format);
        Rig rig;
        QVERIFY(rig.open());
        QList<SweepPoint> sweep;
        for (int i = 0; i < 200; ++i) {
            SweepPoint p;
            p.frequency = 100e6 + i * 1e6;
            p.s11 = std::polar(0.5 + 0.4 * std::sin(0.05 * i), -0.37 * i - 0.001 * i * i);
            sweep.append(p);
        }
        rig.models.display.traces[0].format = format;
        rig.feed(sweep);
        const QList<double> values = traceValuesForParam(sweep, 0, format);
        for (int tracking : {-1, int(MarkerSearchMode::Max), int(MarkerSearchMode::Min), -1}) {
            rig.markers.placeMarker(37);
            rig.markers.setSelectedTracking(tracking);
            rig.markers.updateTraceMarkers(sweep);
            const MarkerTable &t = rig.markers.markerTable();
            QCOMPARE(t.rows.size(), 1);
            QCOMPARE(t.rows[0].cells.at(2), formatMarkerValue(format, values[rig.pointOf(0)]));
        }
    }

    void searchWithoutSweepDoesNothing()
    {
        Rig rig;
        QSignalSpy table(&rig.markers, &Markers::tableChanged);
        rig.markers.searchMarker(MarkerSearchMode::Max);
        QCOMPARE(table.count(), 0);
        QCOMPARE(rig.marker(0).frequencyHz, 0.0);
    }

    // A peak or valley search that finds nothing leaves the marker where it
    // is; it must not creep one point per sweep along a monotonic trace.
    void trackingStaysPutOnAMonotonicTrace_data()
    {
        QTest::addColumn<int>("tracking");
        QTest::newRow("peak right") << int(MarkerSearchMode::PeakRight);
        QTest::newRow("peak left") << int(MarkerSearchMode::PeakLeft);
        QTest::newRow("valley right") << int(MarkerSearchMode::ValleyRight);
        QTest::newRow("valley left") << int(MarkerSearchMode::ValleyLeft);
    }
    void trackingStaysPutOnAMonotonicTrace()
    {
        QFETCH(int, tracking);
        Rig rig;
        QVERIFY(rig.open());
        const QList<SweepPoint> sweep = rampSweep(21, 100e6, 120e6);
        rig.feed(sweep);
        rig.markers.placeMarker(10);
        rig.markers.setSelectedTracking(tracking);
        for (int i = 0; i < 5; ++i) {
            rig.markers.updateTraceMarkers(sweep);
            QCOMPARE(rig.pointOf(0), 10);
        }
        QCOMPARE(rig.marker(0).tracking, tracking);
    }

    void trackingFollowsTheMaximum()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(dbSweep({0, 5, 1, 0, 0}));
        rig.markers.placeMarker(0);
        rig.markers.setSelectedTracking(MarkerSearchMode::Max);
        QCOMPARE(rig.pointOf(0), 1);
        for (int peak : {3, 2, 4}) {
            QList<double> db{0, 0, 0, 0, 0};
            db[peak] = 7;
            const QList<SweepPoint> sweep = dbSweep(db);
            rig.markers.updateTraceMarkers(sweep);
            QCOMPARE(nearestPointIndex(sweep, rig.marker(0).frequencyHz), peak);
        }
        // Another trace in "Search on" re-runs the tracking on it at once.
        rig.feed(dbSweep({0, 9, 0, 0, 0}));
        rig.models.display.traces[3].format = TraceFormat::Phase; // S21 phase: flat 0°, max at the first point
        rig.markers.setSelectedTrace(3);
        QCOMPARE(rig.pointOf(0), 0);
        // Placing a marker by hand ends its tracking; dragging keeps it.
        rig.markers.setSelectedTracking(MarkerSearchMode::Max);
        rig.markers.onMarkerDragged(2);
        QCOMPARE(rig.marker(0).tracking, int(MarkerSearchMode::Max));
        rig.markers.placeMarker(2);
        QCOMPARE(rig.marker(0).tracking, -1);
    }

    // A tracked peak drifts past its marker: the search finds none in its
    // direction and takes the nearest on the other side. A trace without any
    // leaves the marker where it was, and its row says so; the one-off
    // search keeps its direction.
    void trackingFollowsADriftingPeak()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(peakAt(150.0));
        rig.markers.placeMarker(500);
        rig.markers.setSelectedTracking(MarkerSearchMode::PeakLeft);
        QCOMPARE(rig.marker(0).frequencyHz, 150e6);
        for (double mhz : {150.3, 160.0, 152.0}) {
            rig.feed(peakAt(mhz));
            rig.models.measured.refresh();
            QVERIFY2(std::abs(rig.marker(0).frequencyHz - mhz * 1e6) < 1.0, qPrintable(QString::number(mhz)));
            QCOMPARE(rig.marker(0).tracking, int(MarkerSearchMode::PeakLeft));
            QCOMPARE(rig.markers.markerTable().rows[0].cells[1], formatFrequency(mhz * 1e6, 6));
        }
        // The one-off search looks left only: from the slope left of the
        // peak it finds none and stays.
        rig.markers.setSelectedTracking(-1);
        rig.feed(peakAt(155.0));
        rig.markers.searchMarker(MarkerSearchMode::PeakLeft);
        QCOMPARE(rig.marker(0).frequencyHz, 152e6);
        rig.markers.searchMarker(MarkerSearchMode::PeakRight);
        QCOMPARE(rig.marker(0).frequencyHz, 155e6);
        // No peak at all: the tracking marker stays and its row says so.
        rig.markers.setSelectedTracking(MarkerSearchMode::PeakRight);
        rig.feed(rampSweep(1001, 100e6, 200e6));
        rig.models.measured.refresh();
        QCOMPARE(rig.marker(0).frequencyHz, 155e6);
        QVERIFY(rig.marker(0).searchMissed);
        QCOMPARE(rig.markers.markerTable().rows[0].cells[0], QStringLiteral("M1 \u2103"));
        QCOMPARE(markerCellText(rig.markers.markerTable().rows[0], 1, QStringLiteral("nothing found")),
                 QStringLiteral("155.000000 MHz \u00B7 nothing found"));
        // The feature back: found again, the note gone.
        rig.feed(peakAt(170.0));
        rig.models.measured.refresh();
        QCOMPARE(rig.marker(0).frequencyHz, 170e6);
        QCOMPARE(markerCellText(rig.markers.markerTable().rows[0], 1, QStringLiteral("nothing found")),
                 QStringLiteral("170.000000 MHz"));
    }

    // Every edit of a trace shows at once in what is read off the sweep on
    // screen, without a new sweep: the table, the summary, "Search on",
    // "Test trace", the chart badges and the limit result.
    void traceEditsRefreshTheReadouts()
    {
        Rig rig;
        QVERIFY(rig.open());
        QList<double> db;
        for (int i = 0; i < 11; ++i)
            db.append(-10.0 - i);
        rig.feed(dbSweep(db)); // S21 20 dB below S11
        DisplayModel &display = rig.models.display;
        LimitLines &limits = rig.models.limits;
        limits.onAddLimitPoint(false);
        limits.onLimitPointValueEdited(false, 0, -25.0);
        limits.onLimitTestToggled(true);
        rig.models.measured.refresh();
        const MarkerTable &t = rig.markers.markerTable();
        QCOMPARE(t.headers[2], QStringLiteral("TR1 S11"));
        QCOMPARE(t.rows[0].cells[2], QStringLiteral("-15.00 dB"));
        QVERIFY(limits.limitDisplay().pass);

        QSignalSpy table(&rig.markers, &Markers::tableChanged);
        QSignalSpy verdict(&limits, &LimitLines::limitDisplayChanged);
        display.setTraceSParam(0, 1);
        QCOMPARE(t.headers[2], QStringLiteral("TR1 S21"));
        QCOMPARE(t.rows[0].cells[2], QStringLiteral("-35.00 dB"));
        QVERIFY(rig.markers.markerControls().traceItems.contains(QStringLiteral("TR1 S21 LOGMAG")));
        QCOMPARE(limits.limitDisplay().violations, 11);
        QVERIFY(table.count() >= 1);
        QVERIFY(verdict.count() >= 1);

        display.setTraceFormat(0, TraceFormat::Phase);
        QCOMPARE(t.rows[0].cells[2], QStringLiteral("0.00\u00B0"));
        QCOMPARE(t.traceColumns[0].tooltip, QStringLiteral("TR1 S21 PHASE"));
        QVERIFY(limits.traceItems().contains(QStringLiteral("TR1 PHASE")));
        QVERIFY(!limits.limitDisplay().note.isEmpty());

        display.setTraceFormat(0, TraceFormat::LogMag);
        const QColor green(0, 200, 80);
        display.setTraceColour(0, green);
        QCOMPARE(t.traceColumns[0].colour, green);

        // Memory math: the table reads the value as drawn.
        display.storeMemory(1, rig.models.sweep.lastRawSweep());
        display.setActiveTrace(1);
        display.setMemorySlot(1);
        display.setMemoryMath(MemoryMath::DividedByMemory);
        QCOMPARE(t.rows[0].cells[2], QStringLiteral("0.00 dB"));
        QVERIFY(limits.limitDisplay().pass);

        // Taken off its chart: its column, its items and its badges go.
        const int badgesBefore = rig.markers.chartMarkers().size();
        display.setTraceChart(0, -1);
        QVERIFY(!t.headers.contains(QStringLiteral("TR1 S21")));
        QVERIFY(t.headers.contains(QStringLiteral("TR4 S21")));
        QVERIFY(!limits.traceItemData().contains(0));
        QCOMPARE(limits.limitTrace(), 3);
        QCOMPARE(rig.markers.chartMarkers().size(), badgesBefore);
    }

    void markersOutsideTheSweepGoToTheMiddle()
    {
        Rig rig;
        QVERIFY(rig.open());
        const QList<SweepPoint> sweep = rampSweep(101, 1e6, 2e6);
        rig.feed(sweep);
        rig.markers.addMarkerAt(5e9);   // M2, on, far outside
        rig.markers.addMarkerAt(1.5e6); // M3, inside
        rig.markers.addMarkerAt(kNaN);  // M4
        rig.markers.addMarkerAt(3e9);   // M5, then off
        rig.markers.deleteMarker(5);
        rig.markers.updateTraceMarkers(sweep);
        QCOMPARE(rig.marker(0).frequencyHz, sweep[50].frequency); // M1 at 0 Hz
        QCOMPARE(rig.marker(1).frequencyHz, sweep[50].frequency);
        QCOMPARE(rig.marker(2).frequencyHz, 1.5e6);
        QCOMPARE(rig.marker(3).frequencyHz, sweep[50].frequency);
        QCOMPARE(rig.marker(4).frequencyHz, 3e9); // off: stays
        // An empty sweep moves nothing and empties the chart markers.
        QSignalSpy badges(&rig.markers, &Markers::chartMarkersChanged);
        rig.markers.updateTraceMarkers({});
        QCOMPARE(rig.marker(2).frequencyHz, 1.5e6);
        QVERIFY(rig.markers.chartMarkers().isEmpty());
        QCOMPARE(rig.markers.activeMarkerNumber(), 0);
        QCOMPARE(badges.count(), 1);
    }

    void selectAndSwitch()
    {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy controls(&rig.markers, &Markers::controlsChanged);
        rig.markers.selectMarker(8);
        rig.markers.selectMarker(-1);
        QCOMPARE(controls.count(), 0);
        QCOMPARE(rig.markers.selectedMarker(), 0);

        // An off marker without frequency is switched on in the middle.
        rig.feed(rampSweep(101, 1e6, 2e6));
        rig.markers.selectMarker(2);
        QVERIFY(rig.marker(2).on);
        QCOMPARE(rig.pointOf(2), 50);
        rig.feed(rampSweep(100, 1e6, 2e6));
        rig.markers.selectMarker(3);
        QCOMPARE(rig.pointOf(3), 50);
        // One that is on keeps its frequency.
        rig.markers.applyMarkerFrequency(QStringLiteral("1.2"));
        rig.markers.selectMarker(0);
        rig.markers.selectMarker(3);
        QCOMPARE(rig.marker(3).frequencyHz, 1.2e6);

        // Switching on a marker that is on changes nothing but the controls.
        controls.clear();
        rig.markers.setMarkerEnabled(2, true);
        QCOMPARE(rig.markers.selectedMarker(), 3);
        QCOMPARE(controls.count(), 1);

        // The delta reference goes with its marker switched off, not with the
        // Enabled box.
        rig.markers.toggleDelta(true);
        QCOMPARE(rig.markers.deltaReference(), 3);
        QCOMPARE(rig.markers.markerControls().buttonTexts[3], QStringLiteral("\u03944"));
        QVERIFY(rig.markers.markerControls().deltaChecked);
        QVERIFY(rig.markers.chartMarkers().last().delta);
        rig.markers.onMarkerEnabledToggled(false);
        QCOMPARE(rig.markers.deltaReference(), 3);
        rig.markers.onMarkerEnabledToggled(true);
        rig.markers.setMarkerEnabled(3, false);
        QCOMPARE(rig.markers.deltaReference(), -1);
        QCOMPARE(rig.markers.selectedMarker(), 3);
        QCOMPARE(rig.markers.markerControls().buttonTexts[3], QStringLiteral("M4"));
        QVERIFY(!rig.markers.markerControls().deltaChecked);

        // A double click toggles from the state before its first press.
        rig.markers.onMarkerChosen(5); // off before the press: selected and on
        QVERIFY(rig.marker(5).on);
        rig.markers.onMarkerButtonDoubleClicked(5);
        QVERIFY(rig.marker(5).on);
        rig.markers.onMarkerChosen(5); // on before the press
        rig.markers.onMarkerButtonDoubleClicked(5);
        QVERIFY(!rig.marker(5).on);
    }

    void addDeleteAndClear()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(rampSweep(11, 1e6, 2e6));
        rig.markers.addMarkerAtPoint(3);
        QCOMPARE(rig.markers.selectedMarker(), 1);
        QCOMPARE(rig.marker(1).frequencyHz, rig.models.sweep.lastRawSweep()[3].frequency);
        rig.markers.addMarkerAtPoint(99); // outside the sweep: 0 Hz
        QCOMPARE(rig.marker(2).frequencyHz, 0.0);
        rig.markers.addMarkerAtMiddle();
        QCOMPARE(rig.pointOf(3), 5);
        for (int i = 0; i < 4; ++i)
            rig.markers.addMarkerAt(1e6);
        QSignalSpy table(&rig.markers, &Markers::tableChanged);
        rig.markers.addMarkerAt(2e6); // all eight are on: nothing
        QCOMPARE(table.count(), 0);
        for (int i = 0; i < 8; ++i)
            QVERIFY(rig.marker(i).on);

        rig.markers.selectMarker(2);
        rig.markers.toggleDelta(true);
        rig.markers.deleteMarker(0);
        rig.markers.deleteMarker(9);
        QCOMPARE(rig.markers.deltaReference(), 2);
        rig.markers.deleteMarker(3);
        QVERIFY(!rig.marker(2).on);
        QCOMPARE(rig.markers.deltaReference(), -1);
        rig.markers.toggleDelta(true);
        rig.markers.clearMarkers();
        for (int i = 0; i < 8; ++i)
            QVERIFY(!rig.marker(i).on);
        QCOMPARE(rig.markers.deltaReference(), -1);
    }

    void addWithoutSweep()
    {
        // "Add marker" of the table's menu before any sweep: at 0 Hz.
        Rig rig;
        rig.markers.addMarkerAtMiddle();
        QVERIFY(rig.marker(1).on);
        QCOMPARE(rig.marker(1).frequencyHz, 0.0);
        QCOMPARE(rig.markers.selectedMarker(), 1);
        QVERIFY(rig.markers.markerTable().rows.isEmpty());
    }

    void steps()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(rampSweep(5, 1e6, 2e6));
        rig.markers.placeMarker(4);
        rig.markers.setSelectedTracking(MarkerSearchMode::Min);
        QCOMPARE(rig.pointOf(0), 0);
        rig.markers.stepMarker(-1); // the first point: nothing, tracking kept
        QCOMPARE(rig.pointOf(0), 0);
        QCOMPARE(rig.marker(0).tracking, int(MarkerSearchMode::Min));
        rig.markers.stepMarker(+1);
        QCOMPARE(rig.pointOf(0), 1);
        QCOMPARE(rig.marker(0).tracking, -1);
        rig.markers.placeMarker(4);
        rig.markers.stepMarker(+1);
        QCOMPARE(rig.pointOf(0), 4);
        // Between points the step starts from the nearest one.
        rig.markers.applyMarkerFrequency(QStringLiteral("1.3")); // nearer point 1 (1.25 MHz)
        rig.markers.stepMarker(+1);
        QCOMPARE(rig.pointOf(0), 2);
    }

    void typedFrequency_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("hz");
        QTest::newRow("bare digits are MHz") << QStringLiteral("433") << true << 433e6;
        QTest::newRow("exponent without unit") << QStringLiteral("1.5e3") << true << 1.5e9;
        QTest::newRow("kHz suffix") << QStringLiteral("100k") << true << 1e5;
        QTest::newRow("M suffix") << QStringLiteral("433M") << true << 433e6;
        QTest::newRow("GHz with a blank") << QStringLiteral(" 2.4 GHz ") << true << 2.4e9;
        QTest::newRow("Hz") << QStringLiteral("750hz") << true << 750.0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("two numbers") << QStringLiteral("1 2") << false << 0.0;
        QTest::newRow("beyond double") << QStringLiteral("1e400") << false << 0.0;
    }
    void typedFrequency()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, hz);
        Rig rig;
        rig.markers.selectMarker(1);
        rig.markers.applyMarkerFrequency(QStringLiteral("200"));
        rig.markers.setSelectedTracking(MarkerSearchMode::Max);
        QCOMPARE(rig.marker(1).frequencyHz, 200e6);
        QSignalSpy controls(&rig.markers, &Markers::controlsChanged);
        QCOMPARE(rig.markers.applyMarkerFrequency(text), accepted);
        // The controls are written again either way: bad text gives way to
        // the marker's frequency.
        QCOMPARE(controls.count(), 1);
        if (accepted) {
            QCOMPARE(rig.marker(1).frequencyHz, hz);
            QCOMPARE(rig.marker(1).tracking, -1);
        } else {
            QCOMPARE(rig.marker(1).frequencyHz, 200e6);
            QCOMPARE(rig.marker(1).tracking, int(MarkerSearchMode::Max));
            QCOMPARE(rig.markers.markerControls().frequencyText, QStringLiteral("200.000000 MHz"));
        }
    }

    void markerOperation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("reference"); // the delta reference's frequency, empty for none
        QTest::addColumn<double>("startMHz");
        QTest::addColumn<double>("stopMHz");
        QTest::addColumn<double>("newStartMHz");
        QTest::addColumn<double>("newStopMHz");
        using O = MarkerOperation::Kind;
        QTest::newRow("to start") << int(O::ToStart) << "150"
                                  << "" << 100.0 << 300.0 << 150.0 << 300.0;
        QTest::newRow("to start beyond the stop") << int(O::ToStart) << "400"
                                                  << "" << 100.0 << 300.0 << 400.0 << 400.001;
        QTest::newRow("to stop") << int(O::ToStop) << "200"
                                 << "" << 100.0 << 300.0 << 100.0 << 200.0;
        QTest::newRow("to stop below the start") << int(O::ToStop) << "50"
                                                 << "" << 100.0 << 300.0 << 49.999 << 50.0;
        QTest::newRow("to centre") << int(O::ToCentre) << "150"
                                   << "" << 100.0 << 300.0 << 50.0 << 250.0;
        QTest::newRow("to centre at 3 kHz") << int(O::ToCentre) << "3k"
                                            << "" << 1.0 << 2.0 << 0.01 << 0.503;
        QTest::newRow("to centre, narrow span") << int(O::ToCentre) << "150"
                                                << "" << 100.0 << 100.0005 << 149.9995 << 150.0005;
        QTest::newRow("to span, centre") << int(O::ToSpan) << "150"
                                         << "" << 100.0 << 300.0 << 150.0 << 200.0;
        QTest::newRow("to span, reference") << int(O::ToSpan) << "120"
                                            << "250" << 100.0 << 300.0 << 120.0 << 250.0;
        QTest::newRow("to span, equal ends") << int(O::ToSpan) << "200"
                                             << "" << 100.0 << 300.0 << 100.0 << 300.0;
        QTest::newRow("to span, on the reference") << int(O::ToSpan) << "250"
                                                   << "250" << 100.0 << 300.0 << 100.0 << 300.0;
    }
    void markerOperation()
    {
        QFETCH(int, kind);
        QFETCH(QString, marker);
        QFETCH(QString, reference);
        QFETCH(double, startMHz);
        QFETCH(double, stopMHz);
        QFETCH(double, newStartMHz);
        QFETCH(double, newStopMHz);
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(rampSweep(11, 100e6, 300e6));
        rig.models.stimulus.setSweepRange(startMHz, stopMHz);
        if (!reference.isEmpty()) {
            rig.markers.selectMarker(1);
            QVERIFY(rig.markers.applyMarkerFrequency(reference));
            rig.markers.toggleDelta(true);
        }
        rig.markers.selectMarker(0);
        QVERIFY(rig.markers.applyMarkerFrequency(marker));
        const qulonglong before = rig.models.sweep.expectedSweepId();
        rig.markers.markerOperation(kind);
        QCOMPARE(rig.models.stimulus.startMHz(), newStartMHz);
        QCOMPARE(rig.models.stimulus.stopMHz(), newStopMHz);
        // A new range is swept at once outside continuous mode.
        const bool changed = newStartMHz != startMHz || newStopMHz != stopMHz;
        QCOMPARE(rig.models.sweep.expectedSweepId() != before, changed);
    }

    void markerOperationNeedsASweepAndAMarker()
    {
        Rig rig;
        rig.models.stimulus.setSweepRange(100, 300);
        rig.markers.applyMarkerFrequency(QStringLiteral("150"));
        rig.markers.markerOperation(MarkerOperation::ToStart); // no sweep yet
        QCOMPARE(rig.models.stimulus.startMHz(), 100.0);
        QVERIFY(rig.open());
        rig.feed(rampSweep(11, 100e6, 300e6));
        rig.models.stimulus.setSweepRange(100, 300);
        rig.markers.onMarkerEnabledToggled(false);
        rig.markers.markerOperation(MarkerOperation::ToStart); // marker off
        QCOMPARE(rig.models.stimulus.startMHz(), 100.0);
    }

    // "To delay" adds the group delay at the marker to the port extension of
    // the trace's own parameter; S12 has none and is left alone.
    void toDelay_data()
    {
        QTest::addColumn<int>("sParam");
        QTest::addColumn<int>("field"); // 0 s11Delay, 1 s21Delay, 3 s22Delay, -1 none
        QTest::newRow("S11") << 0 << 0;
        QTest::newRow("S21") << 1 << 1;
        QTest::newRow("S22") << 3 << 3;
        QTest::newRow("S12") << 2 << -1;
    }
    void toDelay()
    {
        QFETCH(int, sParam);
        QFETCH(int, field);
        Rig rig;
        QVERIFY(rig.open());
        // A line of 7 ns on every parameter: phase falls by 2π f τ.
        constexpr double tau = 7e-9;
        QList<SweepPoint> sweep;
        for (int i = 0; i < 51; ++i) {
            SweepPoint p;
            p.frequency = 10e6 + i * 1e6;
            const std::complex<double> s = std::polar(0.5, -2 * M_PI * p.frequency * tau);
            p.s11 = p.s21 = p.s12 = p.s22 = s;
            sweep.append(p);
        }
        rig.feed(sweep);
        rig.models.display.traces[0].sParam = sParam;
        rig.markers.placeMarker(25);
        PortCorrection start;
        start.s11Delay = 1e-9;
        start.s21Delay = 2e-9;
        start.s22Delay = 3e-9;
        rig.models.calibration.portExtension().setCorrection(start);
        QSignalSpy replaced(&rig.models.calibration.portExtension(), &PortExtension::portCorrectionReplaced);
        QSignalSpy changed(&rig.models.calibration, &CalibrationSession::correctionChanged);
        // The corrected sweep has the port extension taken out already: what
        // is added is the delay left over at the marker.
        const QList<SweepPoint> shown = rig.markers.correctedSweep();
        const double left = groupDelayForParam(shown, qBound(0, sParam, 3))[25];
        rig.markers.markerOperation(MarkerOperation::ToDelay);
        const PortCorrection &p = rig.models.calibration.portExtension().correction();
        QCOMPARE(p.s11Delay, field == 0 ? 1e-9 + left : 1e-9);
        QCOMPARE(p.s21Delay, field == 1 ? 2e-9 + left : 2e-9);
        QCOMPARE(p.s22Delay, field == 3 ? 3e-9 + left : 3e-9);
        QCOMPARE(replaced.count(), field < 0 ? 0 : 1);
        QCOMPARE(changed.count(), field < 0 ? 0 : 1);
        if (field >= 0) {
            // The extension now takes out the whole line at the marker.
            const double before = field == 0 ? 1e-9 : field == 1 ? 2e-9 : 3e-9;
            QVERIFY(std::abs(left - (tau - before)) < 1e-12);
            QVERIFY(std::abs(groupDelayForParam(rig.markers.correctedSweep(), sParam)[25]) < 1e-12);
        }
    }

    void deltaReadouts()
    {
        Rig rig;
        QVERIFY(rig.open());
        QList<double> db;
        for (int i = 0; i < 11; ++i)
            db.append(-10.0 - i);
        rig.feed(dbSweep(db, 100e6, 0.5e6)); // -10 dB at 100 MHz, -15 dB at 102.5 MHz
        rig.markers.placeMarker(0);
        rig.markers.toggleDelta(true);
        rig.markers.selectMarker(1);
        rig.markers.placeMarker(5);
        rig.markers.setSelectedTracking(MarkerSearchMode::ValleyRight);
        const MarkerTable &t = rig.markers.markerTable();
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows[0].cells[0], QStringLiteral("\u0394ref"));
        QCOMPARE(t.rows[0].cells[1], QStringLiteral("100.000000 MHz"));
        QCOMPARE(t.rows[0].cells[2], QStringLiteral("-10.00 dB"));
        QCOMPARE(t.rows[1].cells[0], QStringLiteral("M2 \u2103"));
        // A falling ramp has no valley: the marker stays, and says so.
        QCOMPARE(markerCellText(t.rows[1], 1, QStringLiteral("nothing found")),
                 QStringLiteral("\u0394 2.500 MHz \u00B7 nothing found"));
        QCOMPARE(t.rows[1].cells[2], QStringLiteral("\u0394 -5.00 dB"));
        QCOMPARE(t.deltaTitleNumber, 1);
        QVERIFY(t.rows[1].selected);
        QVERIFY(!t.rows[0].selected);
        QCOMPARE(rig.markers.markerTableRows(), (QList<int>{0, 1}));
        // The reference switched off: no delta rows, no delta title.
        rig.markers.selectMarker(0);
        rig.markers.onMarkerEnabledToggled(false);
        const MarkerTable &off = rig.markers.markerTable();
        QCOMPARE(off.rows.size(), 1);
        QCOMPARE(markerCellText(off.rows[0], 1, QStringLiteral("nothing found")),
                 QStringLiteral("102.500000 MHz \u00B7 nothing found"));
        QCOMPARE(off.deltaTitleNumber, 0);
        QCOMPARE(rig.markers.deltaReference(), 0);
        // The selected marker off: no row, no summary.
        QVERIFY(markerSummaryHtml(off, rig.markers.selectedMarker(), {}, {}).isEmpty());
        // A row click selects that row's marker; rows outside are ignored.
        rig.markers.onMarkerRow(0);
        QCOMPARE(rig.markers.selectedMarker(), 1);
        rig.markers.onMarkerRow(1);
        QCOMPARE(rig.markers.selectedMarker(), 1);
        rig.markers.onMarkerNumberChosen(3);
        QCOMPARE(rig.markers.selectedMarker(), 2);
        rig.markers.onMarkerNumberChosen(9);
        QCOMPARE(rig.markers.selectedMarker(), 2);
    }

    // The window's models read out every sweep taken by themselves, in their
    // order: the markers, the analysis (at the selected marker), the limit test.
    void sweepTakenIsReadOutInOrder()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.models.analysis.setMode(AnalysisMode::LcMatch);
        rig.models.limits.onAddLimitPoint(true);
        rig.models.limits.onLimitTestToggled(true);
        QStringList order;
        connect(&rig.markers, &Markers::tableChanged, this, [&] { order << QStringLiteral("markers"); });
        connect(&rig.models.analysis, &AnalysisModel::textChanged, this, [&] { order << QStringLiteral("analysis"); });
        connect(&rig.models.limits, &LimitLines::limitDisplayChanged, this, [&] { order << QStringLiteral("limits"); });
        rig.feed(rampSweep(11, 100e6, 200e6));
        QCOMPARE(order, (QStringList{QStringLiteral("markers"), QStringLiteral("analysis"), QStringLiteral("limits")}));
        QVERIFY(uiTrText(rig.models.analysis.text()).contains(QStringLiteral("@ 150MHz")));
    }

    // Built alone: a published sweep that asks for its read-outs brings the
    // markers into it and moves a tracking marker onto the peak; one that
    // asks for a repaint only leaves them. The table reads the corrected
    // sweep, a chart's point index names a point of the raw one.
    void aloneFollowsThePublishedSweep()
    {
        AloneRig rig;
        QSignalSpy badges(&rig.markers, &Markers::chartMarkersChanged);
        rig.markers.readOut(rig.source.publish(peakAt(150.0)));
        QCOMPARE(rig.marker(0).frequencyHz, 150e6); // into the middle
        QCOMPARE(badges.count(), 1);
        QCOMPARE(badges.last().at(0).value<QList<ChartMarker>>().first().pointIndex, 500);
        rig.markers.setSelectedTracking(MarkerSearchMode::Max);
        rig.markers.readOut(rig.source.publish(peakAt(160.0)));
        QCOMPARE(rig.marker(0).frequencyHz, 160e6);
        QCOMPARE(rig.markers.markerTable().rows[0].cells[1], formatFrequency(160e6, 6));
        rig.markers.readOut(rig.source.publish(peakAt(170.0), {}, false));
        QCOMPARE(rig.marker(0).frequencyHz, 160e6);
        QCOMPARE(rig.markers.markerTable().rows[0].cells[1], formatFrequency(160e6, 6));

        // Corrected 6 dB below the raw sweep, on the same grid.
        QList<SweepPoint> corrected = rampSweep(11, 100e6, 200e6);
        for (SweepPoint &p : corrected)
            p.s11 /= 2.0;
        rig.markers.setSelectedTracking(-1);
        rig.markers.readOut(rig.source.publish(rampSweep(11, 100e6, 200e6), corrected));
        rig.markers.placeMarker(10);
        QCOMPARE(rig.marker(0).frequencyHz, 200e6);
        QCOMPARE(rig.markers.markerTable().rows[0].cells[2], QStringLiteral("-16.02 dB"));
    }

    // A settings profile's markers stay where it put them while the sweep of
    // the old stimulus is read out again, however often; the next sweep
    // places them.
    void aloneProfileMarkersWaitForTheNextSweep()
    {
        AloneRig rig;
        rig.markers.readOut(rig.source.publish(rampSweep(11, 100e6, 200e6)));
        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        p.markerOn[0] = true;
        p.markerHz[0] = 1.5e9;
        p.markerOn[1] = true;
        p.markerHz[1] = 120e6;
        p.markerTracking[1] = MarkerSearchMode::Max;
        rig.markers.applyProfile(p, false);
        rig.markers.profileApplied();
        QCOMPARE(rig.marker(0).frequencyHz, 1.5e9);
        for (int i = 0; i < 2; ++i) {
            rig.markers.readOut(rig.source.again());
            QCOMPARE(rig.marker(0).frequencyHz, 1.5e9);
            QCOMPARE(rig.marker(1).frequencyHz, 120e6);
            QCOMPARE(rig.markers.markerTable().rows.size(), 2);
        }
        rig.markers.readOut(rig.source.publish(rampSweep(11, 100e6, 200e6)));
        QCOMPARE(rig.marker(0).frequencyHz, 150e6);
        QCOMPARE(rig.marker(1).frequencyHz, 200e6); // the ramp's maximum
    }

    // "To delay" adds to the port extension it was given; a range operation
    // without an open device changes the stimulus and asks the loop for no
    // sweep.
    void aloneOperationsReachTheirInputs()
    {
        AloneRig rig;
        rig.markers.markerOperation(MarkerOperation::ToDelay); // no sweep yet
        QVERIFY(rig.source.portDelays.isEmpty());
        rig.markers.readOut(rig.source.publish(rampSweep(11, 100e6, 200e6)));
        rig.markers.markerOperation(MarkerOperation::ToDelay);
        QCOMPARE(rig.source.portDelays.size(), 1);
        QCOMPARE(rig.source.portDelays.first().first, 0);
        rig.markers.markerOperation(MarkerOperation::ToStart);
        QCOMPARE(rig.stimulus.startMHz(), 150.0);
        QCOMPARE(rig.loop.runs, 0);
    }

    void searchTraceFollowsTheCharts()
    {
        Rig rig;
        QList<TraceSettings> &traces = rig.models.display.traces;
        rig.markers.setSelectedTrace(2); // S11 SMITH on chart 1
        QCOMPARE(rig.marker(0).trace, 2);
        MarkerControls c = rig.markers.markerControls();
        QCOMPARE(c.traceItems,
                 (QStringList{QStringLiteral("TR1 S11 LOGMAG"), QStringLiteral("TR3 S11 SMITH"),
                              QStringLiteral("TR4 S21 LOGMAG")}));
        QCOMPARE(c.traceItemData, (QList<int>{0, 2, 3}));
        QCOMPARE(c.traceItem, 1);
        traces[2].chart = -1;
        rig.markers.syncMarkerControls();
        QCOMPARE(rig.marker(0).trace, 0);
        for (TraceSettings &t : traces)
            t.chart = -1;
        rig.markers.setSelectedTrace(5);
        rig.markers.syncMarkerControls();
        QCOMPARE(rig.marker(0).trace, 5);
        QVERIFY(rig.markers.markerControls().traceItems.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMarkers)
#include "tst_markers.moc"
