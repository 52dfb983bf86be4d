/*
 * Runs the trace format table, the default scales, the S-parameter conversions and the chart plot
 * kind against hand-worked numbers. Qt Test pairs a slot with the slot of the same name plus
 * "_data": the data slot declares columns and adds rows, then the test slot runs once per row and
 * fetches by column name. Format ids tie the data together, since the id is the position in the
 * row table and also the index into each expected list. Reordering formats therefore means
 * reordering both.
 */
#include "core/traceformat.h"
#include "core/tracemath.h"

#include <QtTest>
#include <cmath>
#include <limits>

// Needed so that complex values can be stored in a test column and fetched again; the macro has to
// stand at global scope.
Q_DECLARE_METATYPE(std::complex<double>)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kF = 1e6;                    // Hz
constexpr double kW = 6.283185307179586 * kF; // ω at kF
using C = std::complex<double>;

// Equal within 1e-12 relative; NaN equals NaN, infinities must match exactly.
bool sameValue(double actual, double expected)
{
    // NaN compares false with everything, so without this branch an expected NaN could never
    // match.
    if (std::isnan(expected))
        return std::isnan(actual);
    // With an infinite expected value the tolerance below would also be infinite, and any finite
    // result would pass.
    if (std::isinf(expected))
        return actual == expected;
    // A relative tolerance shrinks to nothing at zero, so an absolute one takes over; it absorbs
    // rounding residue such as a tiny real part.
    if (expected == 0.0)
        return std::abs(actual) <= 1e-12;
    // A NaN result fails here, because the comparison is false.
    return std::abs(actual - expected) <= 1e-12 * std::abs(expected);
}

// Expected value of each of the 27 formats for one S at kF.
struct FormatCase {
    const char *name;
    C s;
    bool reflection;
    // Indexed by format id. A list that is too short still compiles, with the missing tail filled
    // with zeros, so count the entries when adding a format.
    double expected[TraceFormat::Count];
};

// About −6.02 dB.
const double kHalfDb = 20.0 * std::log10(0.5);
// About 56.99 dB: the loss with |S| held at 0.999999, which keeps the logarithm's argument above
// zero.
const double kMaxMismatch = -10.0 * std::log10(1.0 - 0.999999 * 0.999999);

const FormatCase kCases[] = {
    // m = 0: the −240 dB floor, Z = Z0, and the 1e-30 stand-in for a zero X and B.
    {"refl S=0", C(0, 0), true, {-240,
                                 0,
                                 kNaN,
                                 kNaN,
                                 kNaN,
                                 kNaN,
                                 1,
                                 0,
                                 0,
                                 0,
                                 50,
                                 0,
                                 50,
                                 0,
                                 0,
                                 0,
                                 -1 / (1e-30 * kW),
                                 50,
                                 -1e30,
                                 -1 / (1e-30 * kW),
                                 0,
                                 0.02,
                                 0,
                                 0.02,
                                 240,
                                 0,
                                 -240}},
    // S = j: an ideal reactance, R = 0 (Q divides by 1e-12), |S| = 1 (SWR infinite,
    // mismatch loss at its cap) and G = 0.
    {"refl S=j",
     C(0, 1),
     true,
     {0,    90,      kNaN,           kNaN, kNaN, kNaN,    kInf,       1, 0,     1,    0, 50,           50, 90,
      5e13, 50 / kW, -1 / (50 * kW), 1e30, 50,   50 / kW, -0.02 / kW, 0, -0.02, 0.02, 0, kMaxMismatch, 0}},
    {"refl S=0.5",
     C(0.5, 0),
     true,
     {kHalfDb,
      0,
      kNaN,
      kNaN,
      kNaN,
      kNaN,
      3,
      0.5,
      0.5,
      0,
      150,
      0,
      150,
      0,
      0,
      0,
      -1 / (1e-30 * kW),
      150,
      -1e30,
      -1 / (1e-30 * kW),
      0,
      1.0 / 150,
      0,
      1.0 / 150,
      -kHalfDb,
      -10 * std::log10(0.75),
      kHalfDb}},
    {"refl S=-0.5",
     C(-0.5, 0),
     true,
     {kHalfDb,
      180,
      kNaN,
      kNaN,
      kNaN,
      kNaN,
      3,
      0.5,
      -0.5,
      0,
      50.0 / 3,
      0,
      50.0 / 3,
      0,
      0,
      0,
      -1 / (1e-30 * kW),
      50.0 / 3,
      -1e30,
      -1 / (1e-30 * kW),
      0,
      0.06,
      0,
      0.06,
      -kHalfDb,
      -10 * std::log10(0.75),
      kHalfDb}},
    // Series-through impedance 100·(1−S)/S: S = 0.5 is 100 Ω.
    {"trans S=0.5",
     C(0.5, 0),
     false,
     {kHalfDb,
      0,
      kNaN,
      kNaN,
      kNaN,
      kNaN,
      3,
      0.5,
      0.5,
      0,
      100,
      0,
      100,
      0,
      0,
      0,
      -1 / (1e-30 * kW),
      100,
      -1e30,
      -1 / (1e-30 * kW),
      0,
      0.01,
      0,
      0.01,
      -kHalfDb,
      -10 * std::log10(0.75),
      kHalfDb}},
    // S = −j through: Z = 100·(1+j)/(−j) = −100 + 100j.
    {"trans S=-j",
     C(0, -1),
     false,
     {0,
      -90,
      kNaN,
      kNaN,
      kNaN,
      kNaN,
      kInf,
      1,
      0,
      -1,
      -100,
      100,
      100 * std::sqrt(2.0),
      135,
      1,
      100 / kW,
      -1 / (100 * kW),
      -200,
      200,
      1 / (0.005 * kW),
      -0.005 / kW,
      -0.005,
      -0.005,
      0.005 * std::sqrt(2.0),
      0,
      kMaxMismatch,
      0}},
};

} // namespace

class TestTraceFormat : public QObject {
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("polar");
        QTest::addColumn<double>("perDivision");
        QTest::addColumn<double>("referenceValue");
        QTest::addColumn<double>("referencePosition");
        QTest::addColumn<bool>("autoScale");
        // The second escape is the Greek capital omega, not the separate ohm sign U+2126. String
        // comparison does not unify the two, so the format table has to use the same code point.
        const QString deg = QStringLiteral("\u00B0"), ohm = QStringLiteral("\u03A9");
        // The short members feed the scale columns: pd is perDivision, rv is referenceValue, rp is
        // referencePosition and a is autoScale.
        struct Row {
            const char *name;
            QString unit;
            bool polar;
            double pd, rv, rp;
            bool a;
        };
        // Position gives the id: SWR is the seventh row, so it is checked as id 6.
        const Row rows[] = {
            {"LOGMAG", "dB", false, 10, 0, 11, false},
            {"PHASE", deg, false, 45, 0, 6, false},
            {"UNWRAPPED PHASE", deg, false, 360, 0, 6, false},
            {"DELAY", "s", false, 1e-9, 0, 6, true},
            {"SMITH", "", true, 1, 0, 0, true},
            {"POLAR", "", true, 1, 0, 0, true},
            {"SWR", "", false, 0.5, 1, 0, false},
            {"LINEAR", "", false, 0.125, 0, 0, true},
            {"REAL", "", false, 0.25, 0, 6, true},
            {"IMAG", "", false, 0.25, 0, 6, true},
            {"RESISTANCE", ohm, false, 25, 0, 0, true},
            {"REACTANCE", ohm, false, 25, 0, 6, true},
            {"|Z|", ohm, false, 25, 0, 0, true},
            {"Z PHASE", deg, false, 22.5, 0, 6, true},
            {"Q FACTOR", "", false, 5, 0, 0, true},
            {"SERIES L", "H", false, 1e-8, 0, 6, true},
            {"SERIES C", "F", false, 1e-11, 0, 6, true},
            {"PARALLEL R", ohm, false, 50, 0, 0, true},
            {"PARALLEL X", ohm, false, 50, 0, 6, true},
            {"PARALLEL L", "H", false, 1e-8, 0, 6, true},
            {"PARALLEL C", "F", false, 1e-11, 0, 6, true},
            {"CONDUCTANCE", "S", false, 0.005, 0, 0, true},
            {"SUSCEPTANCE", "S", false, 0.005, 0, 6, true},
            {"|Y|", "S", false, 0.005, 0, 0, true},
            {"RETURN LOSS", "dB", false, 5, 0, 0, true},
            {"MISMATCH LOSS", "dB", false, 1, 0, 0, true},
            {"GAIN", "dB", false, 10, 0, 11, true},
        };
        int id = 0;
        for (const Row &r : rows) {
            // Values must be streamed in the order and with the types of the addColumn calls
            // above.
            QTest::newRow(r.name) << id++ << QString::fromUtf8(r.name) << r.unit << r.polar << r.pd << r.rv << r.rp
                                  << r.a;
        }
    }

    void table()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(bool, polar);
        // A failed QCOMPARE returns from the slot, so a table of the wrong size stops here before
        // it is indexed.
        QCOMPARE(traceFormats().size(), TraceFormat::Count);
        const TraceFormatInfo &row = traceFormats().at(id);
        QCOMPARE(row.id, id);
        QCOMPARE(row.name, name);
        QCOMPARE(row.unit, unit);
        QCOMPARE(row.polar, polar);
        // Compares addresses, so the lookup has to return the table's own entry and not an equal
        // copy.
        QCOMPARE(&traceFormatInfo(id), &row);

        QFETCH(double, perDivision);
        QFETCH(double, referenceValue);
        QFETCH(double, referencePosition);
        QFETCH(bool, autoScale);
        const TraceScale scale = defaultTraceScale(id);
        // QCOMPARE on doubles is relative, so small steps such as 1e-9 s are still really checked,
        // while an expected 0 has to be met exactly.
        QCOMPARE(scale.perDivision, perDivision);
        QCOMPARE(scale.referenceValue, referenceValue);
        QCOMPARE(scale.referencePosition, referencePosition);
        QCOMPARE(scale.autoScale, autoScale);
    }

    void unknownIdsFallBackToLogMag_data()
    {
        QTest::addColumn<int>("id");
        // The first id past the end; the other rows cover a distant id and a negative one.
        QTest::newRow("27") << 27;
        QTest::newRow("99") << 99;
        QTest::newRow("-1") << -1;
    }

    void unknownIdsFallBackToLogMag()
    {
        QFETCH(int, id);
        QCOMPARE(&traceFormatInfo(id), &traceFormats().first());
        const TraceScale scale = defaultTraceScale(id);
        // These are the LOGMAG defaults from the first row of the table test.
        QCOMPARE(scale.perDivision, 10.0);
        QCOMPARE(scale.referenceValue, 0.0);
        QCOMPARE(scale.referencePosition, 11.0);
        QCOMPARE(scale.autoScale, false);
    }

    void formatValue_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<C>("s");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<bool>("reflection");
        QTest::addColumn<double>("expected");
        // Six cases times 27 formats give 162 rows, each named after both so that a failure points
        // to one number.
        for (const FormatCase &c : kCases) {
            for (int id = 0; id < TraceFormat::Count; ++id) {
                QTest::addRow("%s %s", c.name, qPrintable(traceFormats().at(id).name))
                    << id << c.s << kF << c.reflection << c.expected[id];
            }
        }
        // Unknown ids, the SWR and mismatch-loss limits, and a NaN input,
        // which stays NaN in every format (no floor may hide it).
        QTest::newRow("id 27") << 27 << C(0.5, 0) << kF << true << kNaN;
        // Value conversion treats unknown ids differently from the table lookup: the result is
        // NaN, not the LOGMAG value.
        QTest::newRow("id -1") << -1 << C(0.5, 0) << kF << true << kNaN;
        const double nearOne = 1 - 1e-9;
        // About 2e9, still finite: infinity may only appear once |S| reaches 1. The expected value
        // is computed from the same rounded nearOne, so the cancellation in 1 − nearOne matches.
        QTest::newRow("SWR just below 1")
            << int(TraceFormat::Swr) << C(nearOne, 0) << kF << true << (1 + nearOne) / (1 - nearOne);
        // The plain formula would give 2.5/(−0.5) = −5 here.
        QTest::newRow("SWR above 1") << int(TraceFormat::Swr) << C(0, 1.5) << kF << true << kInf;
        // Without the cap this would take the logarithm of 1 − 4 = −3.
        QTest::newRow("mismatch |S|=2") << int(TraceFormat::MismatchLoss) << C(2, 0) << kF << true << kMaxMismatch;
        // X is 50 Ω, so dividing by ω = 0 gives positive infinity.
        QTest::newRow("series L at f=0") << int(TraceFormat::SeriesL) << C(0, 1) << 0.0 << true << kInf;
        // A NaN part makes the whole value NaN, even where the format reads
        // only the other part (REAL, IMAG) or where an infinite part would
        // win in |S| (hypot(inf, NaN) is inf).
        for (int id = 0; id < TraceFormat::Count; ++id) {
            // Seven inputs, both reflection settings and 27 formats make 378 rows.
            for (const C &s :
                 {C(kNaN, 0), C(0, kNaN), C(kNaN, kNaN), C(0.3, kNaN), C(kNaN, 0.3), C(kInf, kNaN), C(kNaN, -kInf)}) {
                for (bool reflection : {true, false}) {
                    QTest::addRow("NaN %s (%g,%g) %s", qPrintable(traceFormats().at(id).name), s.real(), s.imag(),
                                  reflection ? "refl" : "trans")
                        << id << s << kF << reflection << kNaN;
                }
            }
        }
    }

    void formatValue()
    {
        QFETCH(int, format);
        QFETCH(C, s);
        QFETCH(double, frequency);
        QFETCH(bool, reflection);
        QFETCH(double, expected);
        const double actual = traceFormatValue(format, s, frequency, reflection);
        // sameValue is used because plain QCOMPARE would allow no rounding error where 0 is
        // expected.
        if (!sameValue(actual, expected))
            QFAIL(qPrintable(QStringLiteral("got %1, expected %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    // An ideal open as a reflection has no finite impedance.
    void idealOpenHasNonFiniteImpedance()
    {
        const C z = impedanceFromS(C(1, 0), true, 50);
        // The division is 100/0 in complex arithmetic, which may leave infinity or NaN in either
        // part, so one non-finite part is enough.
        QVERIFY(!std::isfinite(z.real()) || !std::isfinite(z.imag()));
        QVERIFY(!std::isfinite(traceFormatValue(TraceFormat::Resistance, C(1, 0), kF, true)));
        const C through = impedanceFromS(C(0.5, 0.5), false, 50);
        // Complex values are compared with ==, without tolerance; the inputs are exact in binary.
        QCOMPARE(through, C(0, -100)); // 100·(0.5−0.5j)/(0.5+0.5j)
    }

    void chartPlotKind_data()
    {
        using namespace TraceFormat;
        QTest::addColumn<QList<int>>("formats");
        // Entry i is the chart that holds trace i of the formats list.
        QTest::addColumn<QList<int>>("charts");
        QTest::addColumn<int>("chart");
        // The result combines bits: 1 for scalar traces, 2 for polar ones, 3 for both. A chart
        // without traces counts as scalar, so 0 is not expected in any row.
        QTest::addColumn<int>("expected");
        QTest::newRow("no traces") << QList<int>{} << QList<int>{} << 0 << 1;
        QTest::newRow("scalar") << QList<int>{LogMag, Phase} << QList<int>{0, 0} << 0 << 1;
        QTest::newRow("polar") << QList<int>{Smith, Polar} << QList<int>{1, 1} << 1 << 2;
        QTest::newRow("both") << QList<int>{Smith, Swr} << QList<int>{2, 2} << 2 << 3;
        QTest::newRow("other chart ignored") << QList<int>{Smith, LogMag} << QList<int>{0, 1} << 0 << 2;
        QTest::newRow("no trace on chart") << QList<int>{Smith} << QList<int>{0} << 3 << 1;
        // 99 adds the scalar bit and Smith the polar bit, 1 + 2 = 3.
        QTest::newRow("unknown id is scalar") << QList<int>{99, Smith} << QList<int>{0, 0} << 0 << 3;
        // LogMag has no chart entry and is left out, so the result is 2 and not 3.
        QTest::newRow("pairs only") << QList<int>{Smith, LogMag} << QList<int>{0} << 0 << 2;
    }

    void chartPlotKind()
    {
        QFETCH(QList<int>, formats);
        QFETCH(QList<int>, charts);
        QFETCH(int, chart);
        QFETCH(int, expected);
        // The leading :: is required, since this slot's own name hides the free function.
        QCOMPARE(::chartPlotKind(formats, charts, chart), expected);
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTraceFormat)
#include "tst_traceformat.moc"
