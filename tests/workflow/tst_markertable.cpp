// The marker table and the selected marker's summary as texts: headers,
// labels, frequencies and values for two traces, SMITH and POLAR columns,
// delta rows, traces off the charts and an empty sweep.
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "workflow/rules/markertable.h"

#include <QtTest>
#include <complex>

namespace {

// Eleven points from 100 to 110 MHz in 1 MHz steps, chosen so expected cells can be worked out by
// hand. S11 is real and grows with the index, 0.4/11 at point 3; S21 keeps magnitude 0.5 and turns
// by -0.1 rad a point; S22 is constant. S12 is not assigned, so no test here should expect a
// computed S12 value.
QList<SweepPoint> sweep11()
{
    QList<SweepPoint> out;
    for (int i = 0; i < 11; ++i) {
        SweepPoint p;
        p.frequency = 100e6 + i * 1e6;
        p.s11 = std::polar(0.1 * (i + 1) / 11.0, 0.0);
        p.s21 = std::polar(0.5, -0.1 * i);
        p.s22 = std::complex<double>(0.2, 0.1);
        out.append(p);
    }
    return out;
}

// The chart argument decides whether the trace gets a table column: -1 takes it off the charts, 0
// and up place it on one.
TraceSettings trace(int sParam, int format, int chart, const QColor &colour = QColor(232, 197, 71))
{
    TraceSettings t;
    t.sParam = sParam;
    t.format = format;
    t.chart = chart;
    t.colour = colour;
    return t;
}

// The position in hz is the marker index, so the first entry is M1. A negative frequency leaves
// its marker off, as are the slots past the end of the list. At most eight entries fit, because
// the loop writes into a list of fixed size.
QList<MarkerState> markersOn(const QList<double> &hz)
{
    QList<MarkerState> out(8);
    for (int i = 0; i < hz.size(); ++i) {
        out[i].on = hz[i] >= 0;
        out[i].frequencyHz = hz[i];
    }
    return out;
}

} // namespace

// QTest carries the column through QVariant, so the type must be declared at global scope, ahead
// of its use in addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<TraceSettings>)

class TestMarkerTable : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QList<TraceSettings>>("traces");
        QTest::addColumn<int>("smithMode");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("m1"); // the cells of M1's row at point 3
        // Same data as the sweep texts() builds, so the expected cells can be formatted from point
        // 3 with the shared formatters. Those rows check which value and mode reach a cell, not
        // the formatters' own wording.
        const QList<SweepPoint> s = sweep11();
        // The phase at point 3 is -0.3 rad, which is -17.19 degrees.
        QTest::newRow("two traces")
            << QList<TraceSettings>{trace(0, TraceFormat::LogMag, 0), trace(1, TraceFormat::Phase, 1)} << 0
            << QStringList{"#", "Frequency", "TR1 S11", "TR2 S21"}
            << QStringList{"M1", "103.000000 MHz",
                           formatMarkerValue(TraceFormat::LogMag, 20 * std::log10(0.4 / 11.0 * 1.0)), "-17.19\u00B0"};
        // The mode passed in is R+jX, yet the cell is expected as Lin/angle: the chosen mode
        // applies to SMITH columns and not to POLAR ones.
        QTest::newRow("POLAR column reads Lin angle")
            << QList<TraceSettings>{trace(3, TraceFormat::Polar, 0)} << int(SmithReadoutMode::RPlusJX)
            << QStringList{"#", "Frequency", "TR1 S22"}
            << QStringList{"M1", "103.000000 MHz", formatImpedanceReadout(s[3], 3, SmithReadoutMode::LinearAngle)};
        QTest::newRow("SMITH column reads the chosen mode")
            << QList<TraceSettings>{trace(0, TraceFormat::Smith, 0)} << int(SmithReadoutMode::GPlusJB)
            << QStringList{"#", "Frequency", "TR1 S11"}
            << QStringList{"M1", "103.000000 MHz", formatImpedanceReadout(s[3], 0, SmithReadoutMode::GPlusJB)};
        // The remaining column keeps the number of its place in the trace list, TR2, although it
        // is the first one shown. Its value comes from |S21| = 0.5: (1 + 0.5) / (1 - 0.5) = 3.
        QTest::newRow("traces off the charts have no column")
            << QList<TraceSettings>{trace(0, TraceFormat::LogMag, -1), trace(1, TraceFormat::Swr, 0)} << 0
            << QStringList{"#", "Frequency", "TR2 S21"}
            << QStringList{"M1", "103.000000 MHz", formatMarkerValue(TraceFormat::Swr, 3.0)};
        // Delay is the negative phase slope over angular frequency, so one point is not enough:
        // 0.1 rad per 1 MHz step gives 0.1 / (2 pi 1e6), about 15.9 ns.
        QTest::newRow("delay needs the whole series")
            << QList<TraceSettings>{trace(1, TraceFormat::Delay, 0)} << 0 << QStringList{"#", "Frequency", "TR1 S21"}
            << QStringList{"M1", "103.000000 MHz", formatMarkerValue(TraceFormat::Delay, 0.1 / (2 * M_PI * 1e6))};
    }
    void texts()
    {
        QFETCH(QList<TraceSettings>, traces);
        QFETCH(int, smithMode);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, m1);
        // The marker sits at 103.2 MHz, between two points; the rows expect 103.000000 MHz and the
        // values of point 3, the nearest one. The -1 means no reference marker, hence the title
        // number 0 below.
        const MarkerTable t = buildMarkerTable(sweep11(), markersOn({103.2e6}), 0, -1, traces, {}, smithMode);
        QCOMPARE(t.headers, headers);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.rows[0].cells, m1);
        QVERIFY(t.rows[0].selected);
        // The first two headers, "#" and "Frequency", belong to no trace.
        QCOMPARE(t.traceColumns.size(), headers.size() - 2);
        QCOMPARE(t.deltaTitleNumber, 0);
    }

    void columnsCarryTipAndColour()
    {
        const QColor blue(63, 183, 232);
        const MarkerTable t =
            buildMarkerTable(sweep11(), markersOn({}), 0, -1,
                             {trace(2, TraceFormat::Linear, -1), trace(2, TraceFormat::Real, 1, blue)}, {}, 0);
        QCOMPARE(t.traceColumns.size(), 1);
        // An index into the trace list passed in, not the column's position: the only column, 0,
        // shows trace 1.
        QCOMPARE(t.traceColumns[0].trace, 1);
        QCOMPARE(t.traceColumns[0].tooltip, QStringLiteral("TR2 S12 REAL"));
        QCOMPARE(t.traceColumns[0].colour, blue);
        // Columns depend on the traces alone, so they are there even with all markers off.
        QVERIFY(t.rows.isEmpty());
    }

    // Delta rows read the SMITH and POLAR columns as they are; the others as
    // differences, and the frequency as a distance.
    void deltaRows()
    {
        const QList<SweepPoint> s = sweep11();
        const QList<TraceSettings> traces{trace(0, TraceFormat::LogMag, 0), trace(0, TraceFormat::Smith, 1)};
        // M1 at point 1 is the reference, M2 is at point 4 and M3 at point 0, so one distance is
        // positive and the other negative.
        QList<MarkerState> markers = markersOn({101e6, 104e6, 100e6});
        markers[2].tracking = 0;
        const MarkerTable t = buildMarkerTable(s, markers, 2, 0, traces, {}, SmithReadoutMode::RPlusLC);
        // Counted from 1, which leaves 0 free to mean that no delta is shown.
        QCOMPARE(t.deltaTitleNumber, 1);
        QCOMPARE(t.rowMarkers(), (QList<int>{0, 1, 2}));
        QCOMPARE(t.rows[0].cells[0], QStringLiteral("\u0394ref"));
        QCOMPARE(t.rows[1].cells[1], QStringLiteral("\u0394 3.000 MHz"));
        QCOMPARE(t.rows[2].cells[0], QStringLiteral("M3 \u2103"));
        QCOMPARE(t.rows[2].cells[1], QStringLiteral("\u0394 -1.000 MHz"));
        // Point 4 less point 1, in dB: 20 log10(0.5 / 0.2), about 7.96.
        const double d = 20 * std::log10(0.5 / 11.0) - 20 * std::log10(0.2 / 11.0);
        QCOMPARE(t.rows[1].cells[2], QStringLiteral("\u0394 ") + formatMarkerValue(TraceFormat::LogMag, d));
        // The plain reading at M2's own point, with no delta sign and nothing subtracted.
        QCOMPARE(t.rows[1].cells[3], formatImpedanceReadout(s[4], 0, SmithReadoutMode::RPlusLC));
        QVERIFY(t.rows[2].selected);
        QCOMPARE(t.rowOf(2), 2);
        // Marker 5 is off and has no row, which gives -1.
        QCOMPARE(t.rowOf(5), -1);
    }

    void emptySweep()
    {
        // Two markers are on and M1 is the reference, but without points there is nothing to read:
        // the headers stay, while rows, delta title and summary are all empty.
        const MarkerTable t =
            buildMarkerTable({}, markersOn({1e6, 2e6}), 0, 0, {trace(0, TraceFormat::LogMag, 0)}, {}, 0);
        QCOMPARE(t.headers, (QStringList{"#", "Frequency", "TR1 S11"}));
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.deltaTitleNumber, 0);
        QVERIFY(markerSummaryHtml(t, 0, {}, {}).isEmpty());
    }

    void summary()
    {
        const QList<TraceSettings> traces{trace(0, TraceFormat::LogMag, 0), trace(1, TraceFormat::Phase, 0)};
        const MarkerTable t = buildMarkerTable(sweep11(), markersOn({100e6, 103e6}), 1, -1, traces, {}, 0);
        // The colours passed here, not the traces' own, end up in the spans: red for the first
        // column and blue for the second.
        const QString html = markerSummaryHtml(t, 1, {QColor(255, 0, 0), QColor(0, 0, 255)}, {});
        QCOMPARE(html,
                 QStringLiteral("<span style=\"font-weight:600\">M2</span>&nbsp;&nbsp;103.000000 MHz"
                                "<br><span style=\"color:#ff0000\">TR1 S11&nbsp; %1</span>"
                                "<br><span style=\"color:#0000ff\">TR2 S21&nbsp; -17.19\u00B0</span>")
                     .arg(t.rows[1].cells[2]));
        // Texts are escaped for rich text.
        MarkerTable odd = t;
        // A cell is overwritten in a copy because the table built above has no markup characters
        // to escape. The empty colour list also shows that the summary does not depend on having a
        // colour for each column.
        odd.rows[1].cells[1] = QStringLiteral("<b>&");
        QVERIFY(markerSummaryHtml(odd, 1, {}, {}).contains(QStringLiteral("&lt;b&gt;&amp;")));
        QVERIFY(markerSummaryHtml(t, 5, {}, {}).isEmpty());
    }
};

// No GUI application is needed: QColor is a plain value type and the tests compare only texts and
// values.
QTEST_GUILESS_MAIN(TestMarkerTable)
#include "tst_markertable.moc"
