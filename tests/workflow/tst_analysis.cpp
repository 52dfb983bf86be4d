// The Analysis panel's texts on synthetic sweeps of known networks: a matched
// and a mismatched load, a series RLC resonator, a one-pole band-pass filter
// and a lossy line, in every mode; and the model that refreshes the text.
#include "core/valuetext.h"
#include "i18n/uitext.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/modelstandins.h"
#include "workflow/models/analysis.h"
#include "workflow/windowmodels.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <complex>

namespace {

using cd = std::complex<double>;
constexpr double z0 = 50.0;

QList<SweepPoint> sweepOf(int points, double startHz, double stopHz, const std::function<void(SweepPoint &)> &fill)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = startHz + i * (stopHz - startHz) / (points - 1);
        fill(p);
        out.append(p);
    }
    return out;
}

cd reflectionOf(cd z)
{
    return (z - z0) / (z + z0);
}

// A constant load: S11 of the impedance, S21 a through.
QList<SweepPoint> loadSweep(cd z)
{
    return sweepOf(11, 100e6, 200e6, [z](SweepPoint &p) {
        p.s11 = reflectionOf(z);
        p.s21 = 1.0;
    });
}

// A constant reflection magnitude for a given return loss.
QList<SweepPoint> returnLossSweep(double rlDb)
{
    return sweepOf(11, 100e6, 200e6, [rlDb](SweepPoint &p) { p.s11 = std::pow(10.0, -rlDb / 20.0); });
}

// 10 Ω, 100 µH and 10 pF in series (resonance at 5.0329 MHz, loaded Q 28.7
// between two 50 Ω ports): as a load on port 1 and in the through path to
// port 2.
QList<SweepPoint> resonatorSweep()
{
    return sweepOf(401, 4.5e6, 5.5e6, [](SweepPoint &p) {
        const double w = 2 * M_PI * p.frequency;
        const cd z(10.0, w * 100e-6 - 1.0 / (w * 10e-12));
        p.s11 = reflectionOf(z);
        p.s21 = 2 * z0 / (2 * z0 + z);
    });
}

// A one-pole band-pass at 100 MHz with Q 10: 3 dB bandwidth 10 MHz.
QList<SweepPoint> filterSweep()
{
    return sweepOf(2001, 50e6, 150e6, [](SweepPoint &p) {
        const double x = p.frequency / 100e6 - 100e6 / p.frequency;
        p.s21 = 1.0 / cd(1.0, 10.0 * x);
        p.s11 = 0.0;
    });
}

// A shorted line of 5 ns one way (10 ns there and back) losing 0.46 dB.
QList<SweepPoint> cableSweep()
{
    return sweepOf(101, 1e6, 101e6, [](SweepPoint &p) { p.s11 = std::polar(0.9, -2 * M_PI * p.frequency * 10e-9); });
}

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void frequencyText_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("text");
        QTest::newRow("MHz") << 435e6 << "435MHz";
        QTest::newRow("GHz") << 1.5e9 << "1.5GHz";
        QTest::newRow("kHz") << 12.5e3 << "12.5kHz";
        QTest::newRow("Hz") << 999.0 << "999Hz";
    }
    void frequencyText()
    {
        QFETCH(double, hz);
        QFETCH(QString, text);
        QCOMPARE(frequencyHzText(hz), text);
    }

    void texts_data()
    {
        QTest::addColumn<QList<SweepPoint>>("sweep");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("markerHz");
        QTest::addColumn<QString>("text");
        const double none = std::nan("");
        const QList<SweepPoint> load = loadSweep(50.0);
        QTest::newRow("match summary, 50 ohm load")
            << load << int(AnalysisMode::Off) << none
            << QStringLiteral("Best match: 100MHz \u00B7 VSWR 1.000 \u00B7 50.0 \u03A9 \u00B7 RL 240 dB\n"
                              "VSWR < 2: 100MHz \u2013 200MHz (100MHz, 100.0 %)");
        QTest::newRow("SWR band, 50 ohm load")
            << load << int(AnalysisMode::SwrBand) << none
            << QStringLiteral("Best match @ 100MHz\nSWR 1.00  \u00B7  RL 240 dB  \u00B7  |Z| 50.0 \u03A9\n"
                              "SWR < 2: 100MHz \u2013 200MHz\nBW 100MHz  (100.0 %)");
        QTest::newRow("RL below 10 dB: one decimal")
            << returnLossSweep(9.5) << int(AnalysisMode::Off) << none
            << QStringLiteral("Best match: 100MHz \u00B7 VSWR 2.007 \u00B7 100 \u03A9 \u00B7 RL 9.5 dB\n"
                              "VSWR \u2265 2 across the sweep.");
        QTest::newRow("RL of 25 dB: none")
            << returnLossSweep(25.0) << int(AnalysisMode::SwrBand) << none
            << QStringLiteral("Best match @ 100MHz\nSWR 1.12  \u00B7  RL 25 dB  \u00B7  |Z| 56.0 \u03A9\n"
                              "SWR < 2: 100MHz \u2013 200MHz\nBW 100MHz  (100.0 %)");
        QTest::newRow("no band") << returnLossSweep(3.0) << int(AnalysisMode::SwrBand) << none
                                 << QStringLiteral("Best match @ 100MHz\nSWR 5.85  \u00B7  RL 3.0 dB  \u00B7  |Z| 292 "
                                                   "\u03A9\nSWR \u2265 2 across the sweep.");
        const QList<SweepPoint> resonator = resonatorSweep();
        QTest::newRow("resonances") << resonator << int(AnalysisMode::Resonances) << none
                                    << QStringLiteral("Resonances (S11 X = 0):\n5.033MHz  series  R 10.0 \u03A9");
        QTest::newRow("no resonance") << load << int(AnalysisMode::Resonances) << none
                                      << QStringLiteral("No S11 reactance zero crossings.");
        QTest::newRow("L/C match at a marker between points")
            << loadSweep(cd(25.0, -25.0)) << int(AnalysisMode::LcMatch)
            << 123.4e6
            // G is 1/50 S already: the load-side shunt only cancels B (64.5 nH);
            // from the source side a series 50 Ω and a shunt 0.02 S (25.8 pF),
            // or no series element and the shunt inductor.
            << QStringLiteral("Z = 25.0 \u03A9 \u2212 j25.0 \u03A9 @ 123.4MHz\n"
                              "load \u2225 shunt \u2192 series\n  shunt L 64.5 nH \u00B7 series \u2014\n"
                              "load \u2225 shunt \u2192 series\n  shunt L 64.5 nH \u00B7 series \u2014\n"
                              "series \u2192 source shunt\n  shunt C 25.8 pF \u00B7 series L 64.5 nH\n"
                              "series \u2192 source shunt\n  shunt L 64.5 nH \u00B7 series \u2014");
        QTest::newRow("L/C match, no solution")
            << loadSweep(cd(-5.0, 10.0)) << int(AnalysisMode::LcMatch) << none
            << QStringLiteral("Z = -5.00 \u03A9 + j10.0 \u03A9 @ 100MHz\nNo L-network solution (R \u2264 0).");
        const QList<SweepPoint> filter = filterSweep();
        QTest::newRow("filter") << filter << int(AnalysisMode::Filter) << none
                                << QStringLiteral("bandpass  \u00B7  IL 0.00 dB  \u00B7  peak @ 100MHz\n"
                                                  "centre 100MHz  \u00B7  bw3 9.976MHz  \u00B7  bw6 17.266MHz\nQ 10.0");
        QTest::newRow("filter, too few points")
            << load.mid(0, 2) << int(AnalysisMode::Filter) << none << QStringLiteral("Not enough points.");
        QTest::newRow("crystal, none") << load << int(AnalysisMode::Crystal) << none
                                       << QStringLiteral("No crystal response (the -3 dB points must be inside the "
                                                         "sweep).");
        QTest::newRow("cable") << cableSweep() << int(AnalysisMode::Cable) << none
                               << QStringLiteral("Delay 5.00 ns  \u00B7  length 989 mm\nloss 0.46 dB  \u00B7  46.25 "
                                                 "dB/100m");
        QTest::newRow("cable, too few points")
            << load.mid(0, 2) << int(AnalysisMode::Cable) << none << QStringLiteral("Not enough points.");
        QTest::newRow("series LC") << resonator << int(AnalysisMode::SeriesLc)
                                   << none
                                   // The bandwidth is read between the grid points just
                                   // outside the -3 dB level: 177.5 kHz where the
                                   // network has 175.1 kHz, so L and C come out 1.4 %
                                   // off; R and the resonance are those of the network.
                                   << QStringLiteral("5.032MHz  \u00B7  BW 177.5kHz\nR 10.0 \u03A9  \u00B7  L 98.6 µH  "
                                                     "\u00B7  C 10.1 pF  \u00B7  Q 311.8");
        QTest::newRow("shunt LC, none") << load << int(AnalysisMode::ShuntLc) << none
                                        << QStringLiteral("No LC resonance found (the -3 dB points must be inside the "
                                                          "sweep).");
        QTest::newRow("unknown mode") << load << 9 << none << QString();
        QTest::newRow("empty sweep") << QList<SweepPoint>() << int(AnalysisMode::Cable) << none
                                     << QStringLiteral("No sweep data yet.");

        // Sweeps an analysis cannot judge say so instead of giving a number.
        const double onePointSwr = 1.58;
        auto pointAt100MHz = [](cd s11) {
            SweepPoint p;
            p.frequency = 100e6;
            p.s11 = s11;
            return QList<SweepPoint>{p};
        };
        const QList<SweepPoint> onePoint = pointAt100MHz((onePointSwr - 1.0) / (onePointSwr + 1.0));
        QTest::newRow("one point: its own match, no band")
            << onePoint << int(AnalysisMode::Off) << none
            << QStringLiteral("Best match: 100MHz \u00B7 VSWR 1.580 \u00B7 79.0 \u03A9 \u00B7 RL 13 dB\n"
                              "No VSWR band: the sweep has a single frequency.");
        QTest::newRow("one point, SWR band")
            << onePoint << int(AnalysisMode::SwrBand) << none
            << QStringLiteral("Best match @ 100MHz\nSWR 1.58  \u00B7  RL 13 dB  \u00B7  |Z| 79.0 \u03A9\n"
                              "No SWR band: the sweep has a single frequency.");
        const QList<SweepPoint> open = sweepOf(11, 100e6, 200e6, [](SweepPoint &p) { p.s11 = 1.0; });
        QTest::newRow("open port") << open << int(AnalysisMode::Off) << none
                                   << QStringLiteral("No match: every point reflects fully (|\u0393| \u2265 1) or "
                                                     "has no value.");
        QTest::newRow("open port, SWR band") << open << int(AnalysisMode::SwrBand) << none
                                             << QStringLiteral("No match: every point reflects fully (|\u0393| "
                                                               "\u2265 1) or has no value.");
        const QList<SweepPoint> nanPoint = pointAt100MHz(cd(std::nan(""), std::nan("")));
        QTest::newRow("NaN point") << nanPoint << int(AnalysisMode::Off) << none
                                   << QStringLiteral("No match: every point reflects fully (|\u0393| \u2265 1) or "
                                                     "has no value.");
        QTest::newRow("NaN point, L/C match")
            << nanPoint << int(AnalysisMode::LcMatch) << none
            << QStringLiteral("Z = \u2014 @ 100MHz\nNo L-network solution (no finite impedance).");
        // A CW sweep: eleven points at one frequency, with the phase noise a
        // real device gives.
        QList<SweepPoint> cw;
        for (int k = 0; k < 11; ++k) {
            SweepPoint p = pointAt100MHz(std::polar(0.5, 0.01 * (k % 3))).first();
            p.s21 = p.s11;
            cw.append(p);
        }
        for (int mode : {int(AnalysisMode::Cable), int(AnalysisMode::Resonances), int(AnalysisMode::Filter),
                         int(AnalysisMode::Crystal), int(AnalysisMode::SeriesLc), int(AnalysisMode::ShuntLc)})
            QTest::addRow("CW sweep, mode %d", mode)
                << cw << mode << none << QStringLiteral("Needs a frequency sweep: every point is at 100MHz.");
        QTest::newRow("CW sweep, match") << cw << int(AnalysisMode::Off) << none
                                         << QStringLiteral(
                                                "Best match: 100MHz \u00B7 VSWR 3.000 \u00B7 %1 \u00B7 RL 6.0 dB\n"
                                                "No VSWR band: the sweep has a single frequency.")
                                                .arg(formatQuantity(std::abs(z0 * (1.0 + cd(0.5)) / (1.0 - cd(0.5))),
                                                                    QStringLiteral("\u03A9"), 3));
    }
    void texts()
    {
        QFETCH(QList<SweepPoint>, sweep);
        QFETCH(int, mode);
        QFETCH(double, markerHz);
        QFETCH(QString, text);
        QCOMPARE(uiTrText(analysisText(sweep, mode, AnalysisModel::defaultVelocityFactor, markerHz)), text);
    }

    void crystalOnAResonator()
    {
        // Without a parallel capacitance there is no fp and no Cp line.
        const QString text = uiTrText(analysisText(resonatorSweep(), AnalysisMode::Crystal, 0.66, std::nan("")));
        QCOMPARE(text,
                 QStringLiteral("fs 5.032MHz  \u00B7  fp \u2026\nRm 10.0 \u03A9  \u00B7  Lm 100.0 µH  "
                                "\u00B7  Cm 10.0 pF"));
        QVERIFY(!text.contains(QStringLiteral("Cp")));
    }

    // Built alone, without markers: the text follows the corrected sweep of
    // a published value that asks for its read-outs, not one that asks for a
    // repaint only; a new choice reads the value in force.
    void aloneReadsOutThePublishedSweep()
    {
        MeasuredSweepStandIn source;
        AnalysisModel analysis(&source, nullptr);
        analysis.setMode(AnalysisMode::Cable);
        QSignalSpy text(&analysis, &AnalysisModel::textChanged);
        analysis.readOut(source.publish(loadSweep(cd(25.0, -25.0)), cableSweep(), false));
        QCOMPARE(text.count(), 0);
        QCOMPARE(uiTrText(analysis.text()), QStringLiteral("No sweep data yet."));
        analysis.readOut(source.again());
        QCOMPARE(text.count(), 1);
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("length 989 mm")));
        const QString cable = uiTrText(analysis.text());
        analysis.readOut(source.publish(cableSweep(), loadSweep(cd(25.0, -25.0)), false));
        QCOMPARE(uiTrText(analysis.text()), cable);
        // Without markers the L/C match is worked out at the best match.
        analysis.setMode(AnalysisMode::LcMatch);
        QCOMPARE(uiTrText(analysis.text()),
                 uiTrText(analysisText(loadSweep(cd(25.0, -25.0)), AnalysisMode::LcMatch, 0.66, std::nan(""))));
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("@ 100MHz")));
    }

    void modelFollowsTheChoice()
    {
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        AnalysisModel &analysis = models.analysis;
        QCOMPARE(uiTrText(analysis.text()), QStringLiteral("No sweep data yet."));
        QVERIFY(!analysis.velocityFactorEnabled());
        QSignalSpy enabled(&analysis, &AnalysisModel::velocityFactorEnabledChanged);
        QSignalSpy text(&analysis, &AnalysisModel::textChanged);
        analysis.setMode(AnalysisMode::Cable);
        QVERIFY(analysis.velocityFactorEnabled());
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(text.count(), 0); // still no sweep: the same text
        analysis.updateAnalysis(cableSweep());
        QCOMPARE(text.count(), 1);
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("length 989 mm")));
        // A new velocity factor refreshes the text at once (of the last
        // sweep, none here).
        analysis.setVelocityFactor(1.0);
        QCOMPARE(uiTrText(analysis.text()), QStringLiteral("No sweep data yet."));
        analysis.updateAnalysis(cableSweep());
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("length 1.50 m")));
        analysis.setMode(AnalysisMode::Filter);
        QVERIFY(!analysis.velocityFactorEnabled());
        QCOMPARE(enabled.count(), 2);
        // The L/C match works at the selected marker when it is on.
        analysis.setMode(AnalysisMode::LcMatch);
        const QList<SweepPoint> load = loadSweep(cd(25.0, -25.0));
        models.markers.updateTraceMarkers(load); // M1 into the middle
        analysis.updateAnalysis(load);
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("@ 150MHz")));
        models.markers.onMarkerEnabledToggled(false);
        analysis.updateAnalysis(load);
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("@ 100MHz"))); // best match
        models.markers.applyMarkerFrequency(QStringLiteral("123.4"));
        analysis.updateAnalysis(load);
        QVERIFY(uiTrText(analysis.text()).contains(QStringLiteral("@ 123.4MHz")));
        const int before = text.count();
        analysis.updateAnalysis(load);
        QCOMPARE(text.count(), before); // an unchanged text is not sent again
    }
};

QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
