/*
 * Checks the writing of sweeps as Touchstone and CSV text and the reading of such text back into
 * points. Writers are compared with literal text and with QString::number, and roundTrip feeds
 * their output to parseTouchstone and writes it again. The reader is run on inline texts and on
 * fixture files, and those two tests repeat each parse through sameThroughTextPath, which must
 * give the same result. The last test reads data at 75 ohm and checks its conversion to 50 ohm.
 * Expected points are built in the order S11, S21, S12, S22.
 */
#include "core/touchstone.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <complex>
#include <cstring>

using cd = std::complex<double>;

// Lets the format travel through the QVariant columns of the data tables. It specialises a Qt
// template, so it has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(TouchstoneFormat)

namespace {

// S21 comes before S12, as in the columns of a two-port file, so rows can be copied across in
// order. Values left out are zero, which is also what the reader is expected to give for them.
SweepPoint point(double f, cd s11, cd s21 = {}, cd s12 = {}, cd s22 = {})
{
    SweepPoint p;
    p.frequency = f;
    p.s11 = s11;
    p.s21 = s21;
    p.s12 = s12;
    p.s22 = s22;
    return p;
}

// Everything after the header line, which holds the time of writing.
QString body(const QString &text)
{
    // Two texts written in different seconds can then be compared. Without a line break indexOf
    // gives -1 and the whole text is returned. For CSV, which has no time line, this drops the
    // column names.
    return text.mid(text.indexOf(QLatin1Char('\n')) + 1);
}

QString fixture(const QString &name)
{
    // The directory macro is a string literal that the compiler joins to the next one, so it must
    // be defined when this is built. A file that cannot be opened gives a null string, which
    // fixtures() catches by its check for empty text.
    QFile file(QStringLiteral(PELORIX_TEST_DATA "/touchstone/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The magnitude is linear, so dB values must be converted first. Angles such as 180 leave a tiny
// imaginary part, one reason results are compared with near().
cd polarDeg(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees * M_PI / 180.0);
}

// The tolerance is absolute and applies to the distance in the complex plane. A NaN on either side
// makes the comparison false, so NaN results need a check of their own.
bool near(cd a, cd b, double tol = 1e-12)
{
    return std::abs(a - b) <= tol;
}

// The four parameters differ within each point, so a swapped pair shows up. The parts of the first
// point are exact in binary, which keeps its expected texts simple.
QList<SweepPoint> sampleSweep()
{
    return {point(1e6, {0.5, -0.25}, {0.125, 0.75}, {-0.5, 0.0625}, {0.0, -1.0}),
            point(2.5e9, {-1e-3, 2e-4}, {0.9, -0.1}, {0.89, -0.11}, {0.3, 0.3})};
}

// Lines with more than ASCII before their comment take the reader's text
// path; with a non-breaking space in front of every line (white space to
// QChar::isSpace) every line does. Both paths must give the same points, bit
// for bit, the same message and the same two-port flag.
void sameThroughTextPath(const QString &text, bool ok, const QList<SweepPoint> &points, const QString &message,
                         bool twoPort)
{
    // The space is added after each line break and once at the start, since the first line has no
    // break before it. A text ending in a line break gains a last line of white space only, which
    // must not count as data.
    QString wide = text;
    wide.replace(QLatin1Char('\n'), QStringLiteral("\n\u00A0"));
    wide.prepend(QChar(0x00A0));
    // The list starts with a stray point and the flag with the opposite value, so a reader that
    // left either one alone would fail, also when parsing fails.
    QList<SweepPoint> read{point(7, {})};
    QString wideMessage;
    bool wideTwoPort = !twoPort;
    // A failed QCOMPARE here leaves only this helper. The failure is recorded, but the calling
    // test goes on.
    QCOMPARE(parseTouchstone(wide, &read, &wideMessage, &wideTwoPort), ok);
    QCOMPARE(wideMessage, message);
    QCOMPARE(wideTwoPort, twoPort);
    QCOMPARE(read.size(), points.size());
    // Comparing bytes accepts equal NaN values, which == would reject, and tells 0 from -0.
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY(std::memcmp(&read[i], &points[i], sizeof(SweepPoint)) == 0);
}

// Reference values of the quirk fixtures.
cd renormalised75(cd s)
{
    // Goes from reflection to impedance at 75 ohm and back to reflection at 50 ohm. For s = 0, z
    // is 75 and the result is 25 / 125 = 0.2. s = 1, an open, would divide by zero.
    const cd z = 75.0 * (1.0 + s) / (1.0 - s);
    return (z - 50.0) / (z + 50.0);
}

} // namespace

class TestTouchstone : public QObject {
    Q_OBJECT

private slots:
    void formatValuePair_data()
    {
        QTest::addColumn<cd>("value");
        QTest::addColumn<TouchstoneFormat>("format");
        QTest::addColumn<QString>("expected");
        // Each number is written with a space before it and ten significant digits, so a pair can
        // be appended straight after the frequency or another pair.
        QTest::newRow("RI half") << cd(0.5, 0) << TouchstoneFormat::RI << " 5.000000000e-01 0.000000000e+00";
        QTest::newRow("RI negative") << cd(-1.5, 2e-10) << TouchstoneFormat::RI << " -1.500000000e+00 2.000000000e-10";
        QTest::newRow("MA j") << cd(0, 2) << TouchstoneFormat::MA << " 2.000000000e+00 9.000000000e+01";
        // 20 * log10(0.1) is -20 dB, and the minus sign of the value appears as an angle of 180
        // degrees.
        QTest::newRow("DB 0.1") << cd(-0.1, 0) << TouchstoneFormat::DB << " -2.000000000e+01 1.800000000e+02";
        // The logarithm of zero is minus infinity; the writer gives -300 dB instead, a finite
        // number that reads back as 1e-15.
        QTest::newRow("DB zero") << cd(0, 0) << TouchstoneFormat::DB << " -3.000000000e+02 0.000000000e+00";
        QTest::newRow("unknown is RI") << cd(0.25, -0.5) << static_cast<TouchstoneFormat>(7)
                                       << " 2.500000000e-01 -5.000000000e-01";
        QTest::newRow("NaN") << cd(NAN, 0) << TouchstoneFormat::RI << " nan 0.000000000e+00";
    }
    void formatValuePair()
    {
        QFETCH(cd, value);
        QFETCH(TouchstoneFormat, format);
        QFETCH(QString, expected);
        // Starting from "x" shows that the pair is appended and existing text kept. The call below
        // needs the leading :: because this slot has the same name as the function it tests.
        QString text = QStringLiteral("x");
        ::formatValuePair(text, value, format);
        QCOMPARE(text, QStringLiteral("x") + expected);
    }

    void header()
    {
        // Each line break inside a comment becomes one space, so "two\\nlines\\r" ends in a space.
        // Left in, a break would put the rest of the comment on a line of its own without the
        // leading mark.
        const QString text =
            writeTouchstone(TouchstoneFormat::MA, 50, {QStringLiteral("Hardware: V2"), QStringLiteral("two\nlines\r")});
        const QRegularExpression pattern(QStringLiteral(
            "^! Pelorix \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n! Hardware: V2\n! two lines \n# Hz S MA R 50\n$"));
        QVERIFY2(pattern.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(body(writeTouchstone(TouchstoneFormat::DB, 75.5, {})), QStringLiteral("# Hz S DB R 75.5\n"));
        // A format outside the enumeration is written as RI, and the option line says so too,
        // matching what formatValuePair does with the values.
        QCOMPARE(body(writeTouchstone(static_cast<TouchstoneFormat>(-1), 50, {})), QStringLiteral("# Hz S RI R 50\n"));
    }

    // Frequencies are written as plain numbers and values in fixed exponent form. In the DB case
    // below, S11 = 0.5 - 0.25j has magnitude 0.559, which is -5.05 dB at -26.57 degrees, and the
    // zero S22 takes the -300 dB floor.
    void exportTexts()
    {
        const QList<SweepPoint> sweep = sampleSweep();
        QCOMPARE(body(exportS1p(sweep, 50, TouchstoneFormat::RI, {})),
                 QStringLiteral("# Hz S RI R 50\n"
                                "1000000 5.000000000e-01 -2.500000000e-01\n"
                                "2500000000 -1.000000000e-03 2.000000000e-04\n"));
        QCOMPARE(body(exportS2p(sweep.mid(0, 1), 50, TouchstoneFormat::RI, {}, true)),
                 QStringLiteral("# Hz S RI R 50\n"
                                "1000000 5.000000000e-01 -2.500000000e-01 1.250000000e-01 7.500000000e-01"
                                " -5.000000000e-01 6.250000000e-02 0.000000000e+00 -1.000000000e+00\n"));
        // Not marked two-port: S12 repeats S21 and S22 is written as zero.
        QCOMPARE(body(exportS2p(sweep.mid(0, 1), 50, TouchstoneFormat::DB, {}, false)).section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("1000000 -5.051499783e+00 -2.656505118e+01 -2.379782499e+00 8.053767779e+01"
                                " -2.379782499e+00 8.053767779e+01 -3.000000000e+02 0.000000000e+00"));
        // CSV holds no comments and no time of writing, so the whole text can be compared. Values
        // have up to 12 significant digits without trailing zeros.
        QCOMPARE(exportCsv(sweep, false),
                 QStringLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im\n"
                                "1000000,0.5,-0.25,0.125,0.75\n"
                                "2500000000,-0.001,0.0002,0.9,-0.1\n"));
        // The UTF-8 writers give the same text as bytes, also with a comment
        // beyond ASCII.
        const QStringList comments{QStringLiteral("50 \u03A9, 20 \u00B0C")};
        // Each writer makes its own time line, and the two calls may fall in different seconds, so
        // only the bodies are compared.
        for (TouchstoneFormat format : {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB}) {
            QCOMPARE(body(QString::fromUtf8(exportS1pUtf8(sweep, 50, format, comments))),
                     body(exportS1p(sweep, 50, format, comments)));
            for (bool twoPort : {false, true})
                QCOMPARE(body(QString::fromUtf8(exportS2pUtf8(sweep, 50, format, comments, twoPort))),
                         body(exportS2p(sweep, 50, format, comments, twoPort)));
        }
        QCOMPARE(exportCsv(sweep.mid(0, 1), true),
                 QStringLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im,S12 Re,S12 Im,S22 Re,S22 Im\n"
                                "1000000,0.5,-0.25,0.125,0.75,-0.5,0.0625,0,-1\n"));
    }

    // The writers' fast number conversion gives QString::number's text.
    void numberFormsMatchQt()
    {
        // Covers both zeros, the smallest and largest doubles, powers of ten where the layout
        // changes between plain and exponent form, and values that round up to a further digit,
        // such as 9.9999999995e-01.
        QList<double> values{0.0,
                             -0.0,
                             1.0,
                             0.1,
                             1e9,
                             5e20,
                             1e21,
                             123456789012345678.0,
                             1e-5,
                             1e-4,
                             9.9999999995e-01,
                             0.99999999949,
                             1e-300,
                             4.9e-324,
                             1.7976931348623157e308,
                             -2.5e-7,
                             6.02214076e23,
                             1e16,
                             1e17,
                             12345.678901234567,
                             1.0009765625,
                             1225841793676463.25,
                             0.125,
                             1234567890.5,
                             2.5,
                             1e9 + 0.5};
        QRandomGenerator rng(3);
        // Spreads random values of both signs over about 60 powers of ten. The fixed seed gives
        // the same values in each run.
        for (int i = 0; i < 20000; ++i)
            values.append((rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(-30, 30)));
        // Values whose exact decimal form has one digit more than a width
        // written (10, 12 and 17 significant digits), a 5: N / 2^k with
        // N·5^k of that many digits, and integers ending in 5.
        for (int digits : {11, 13, 18}) {
            for (int k = 1; k <= 25; ++k) {
                // N / 2^k has the digits of N * 5^k, so these bounds give the wanted digit count.
                // For 11 digits and k = 1, N runs from 2e9 to 2e10, and N = 2000000001 gives
                // 1000000000.5. The upper bound is capped at 2^53 - 1, below which doubles hold
                // whole numbers exactly.
                const double lo = std::ceil(std::pow(10.0, digits - 1) / std::pow(5.0, k));
                const double hi = std::min(std::pow(10.0, digits) / std::pow(5.0, k), 9007199254740991.0);
                // The range is empty where no N fits: at 18 digits with k = 1 the lower bound lies
                // above the cap, and at 11 digits from k = 16 on the upper bound is below 1. Such
                // pairs are skipped.
                for (int j = 0; lo < hi && j < 8; ++j) {
                    double n = std::floor(lo + rng.generateDouble() * (hi - lo));
                    // N must be odd: an even N times 5^k ends in 0, not 5, and the value would no
                    // longer lie halfway between two outputs.
                    if (std::fmod(n, 2.0) == 0.0)
                        n += 1.0;
                    // ldexp only changes the exponent, so the halfway value stays exact. Both
                    // signs are tried because rounding must treat them alike.
                    values << std::ldexp(n, -k) << -std::ldexp(n, -k);
                }
            }
        }
        values << 12345678905.0 << 1234567890125.0 << -9876543210005.0 << 123456789012345685.0;
        for (double v : values) {
            // One value passes through the three widths: the frequency takes 17 digits, the S1P
            // pair 10 and the CSV fields 12. v / 3 adds digits that do not end, and v * 7
            // overflows to infinity for the largest double, which must also match Qt.
            const QList<SweepPoint> one{point(std::abs(v), {v, -v}, {v / 3, v * 7})};
            const QString e9 = QString::number(v, 'e', 9) + QLatin1Char(' ') + QString::number(-v, 'e', 9);
            // Section 0 of the body is the option line, so section 1 is the single data row. For
            // CSV below, section 0 is the line of column names.
            const QString s1p = body(exportS1p(one, 50, TouchstoneFormat::RI, {})).section(QLatin1Char('\n'), 1, 1);
            QCOMPARE(s1p, QString::number(std::abs(v), 'g', 17) + QLatin1Char(' ') + e9);
            const QString csv = exportCsv(one, false).section(QLatin1Char('\n'), 1, 1);
            QCOMPARE(csv,
                     QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(QString::number(std::abs(v), 'g', 17), QString::number(v, 'g', 12),
                              QString::number(-v, 'g', 12), QString::number(v / 3, 'g', 12),
                              QString::number(v * 7, 'g', 12)));
        }
        // Values that are not finite are written as words in both kinds of file, with the sign
        // kept for minus infinity.
        const QList<SweepPoint> odd{point(1, {NAN, INFINITY}, {-INFINITY, 0})};
        QCOMPARE(exportCsv(odd, false).section(QLatin1Char('\n'), 1, 1), QStringLiteral("1,nan,inf,-inf,0"));
        QCOMPARE(body(exportS1p(odd, 50, TouchstoneFormat::RI, {})).section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("1 nan inf"));
    }

    void emptySweep()
    {
        // A sweep without points still gives a complete heading: comments and option line, or the
        // column names in CSV.
        QCOMPARE(body(exportS1p({}, 50, TouchstoneFormat::RI, {QStringLiteral("c")})),
                 QStringLiteral("! c\n# Hz S RI R 50\n"));
        QCOMPARE(body(exportS2p({}, 50, TouchstoneFormat::MA, {}, true)), QStringLiteral("# Hz S MA R 50\n"));
        QCOMPARE(exportCsv({}, true),
                 QStringLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im,S12 Re,S12 Im,S22 Re,S22 Im\n"));
    }

    // Written text reads back; written again it is the same text.
    void roundTrip_data()
    {
        QTest::addColumn<int>("kind"); // 0 s1p, 1 s2p, 2 s2p not two-port, 3 csv, 4 csv two-port
        QTest::addColumn<TouchstoneFormat>("format");
        // The format matters only for the Touchstone kinds. CSV has a single form and takes RI
        // just to fill the column.
        for (int kind = 0; kind <= 2; ++kind) {
            QTest::addRow("kind %d RI", kind) << kind << TouchstoneFormat::RI;
            QTest::addRow("kind %d MA", kind) << kind << TouchstoneFormat::MA;
            QTest::addRow("kind %d DB", kind) << kind << TouchstoneFormat::DB;
        }
        QTest::newRow("csv") << 3 << TouchstoneFormat::RI;
        QTest::newRow("csv two-port") << 4 << TouchstoneFormat::RI;
    }
    void roundTrip()
    {
        QFETCH(int, kind);
        QFETCH(TouchstoneFormat, format);
        const QList<SweepPoint> sweep = sampleSweep();
        // One writer serves both passes, so the second text is made with the same settings as the
        // first.
        auto write = [&](const QList<SweepPoint> &s) {
            switch (kind) {
            case 0:
                return exportS1p(s, 50, format, {QStringLiteral("note")});
            case 1:
                return exportS2p(s, 50, format, {}, true);
            case 2:
                return exportS2p(s, 50, format, {}, false);
            case 3:
                return exportCsv(s, false);
            default:
                return exportCsv(s, true);
            }
        };
        const QString text = write(sweep);
        QList<SweepPoint> read;
        QString error;
        bool twoPort = false;
        QVERIFY2(parseTouchstone(text, &read, &error, &twoPort), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(read.size(), sweep.size());
        // Kind 2 counts as two-port although it was not written as such, because its lines still
        // have all nine columns. Five-column CSV does not.
        QCOMPARE(twoPort, kind == 1 || kind == 2 || kind == 4);
        for (int i = 0; i < sweep.size(); ++i) {
            // Seventeen digits are enough to restore a double, so the frequency needs no wider
            // tolerance. The values are written with fewer digits and are allowed 1e-9.
            QCOMPARE(read[i].frequency, sweep[i].frequency);
            QVERIFY(near(read[i].s11, sweep[i].s11, 1e-9));
            if (kind != 0)
                QVERIFY(near(read[i].s21, sweep[i].s21, 1e-9));
            if (kind == 1 || kind == 4) {
                QVERIFY(near(read[i].s12, sweep[i].s12, 1e-9));
                QVERIFY(near(read[i].s22, sweep[i].s22, 1e-9));
            }
            // The written file repeats S21 as S12. S22 comes back as zero from RI and MA, but from
            // DB as 1e-15, the -300 dB floor; the small factor allows for rounding in the power.
            if (kind == 2) {
                QVERIFY(near(read[i].s12, sweep[i].s21, 1e-9));
                QVERIFY(std::abs(read[i].s22) <= 1e-15 * 1.0000001);
            }
        }
        // Rounding happens in the first write only: values read from the text must format to the
        // same digits again.
        QCOMPARE(body(write(read)), body(text));
    }

    void parseText_data()
    {
        // A row with an error text must fail with exactly that message, a count of 0 and a false
        // flag. Only the first point is compared by value, so rows with several points check the
        // others by count alone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: reads
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<double>("f0");
        QTest::addColumn<cd>("s11");
        QTest::addColumn<cd>("s21");
        const QString ordered = QStringLiteral("Touchstone frequencies must be finite, nonnegative, and ordered.");
        const QString duplicate = QStringLiteral("Touchstone sweep contains duplicate frequency points.");
        const QString noData = QStringLiteral("No data lines found.");
        // Without an option line the reader takes Hz and RI, which suits CSV. With one, the parts
        // left out default to GHz and MA, as the rows for "# kHz" and "# RI" below show.
        QTest::newRow("no option line: Hz RI, inline comment") << "1e9 0.5 0 ! note\n"
                                                               << QString() << 1 << false << 1e9 << cd(0.5, 0) << cd();
        QTest::newRow("GHz MA") << "# GHz S MA R 50\n1.5 0.5 90\n"
                                << QString() << 1 << false << 1.5e9 << cd(0, 0.5) << cd();
        // The case of the option line does not matter. -20 dB at 180 degrees is -0.1, and the
        // second pair, -6 dB at 0 degrees, is about 0.501 and goes to S21.
        QTest::newRow("lower-case mhz db")
            << "# mhz s db r 50\n2 -20 180 -6 0\n"
            << QString() << 1 << false << 2e6 << cd(-0.1, 0) << polarDeg(std::pow(10, -6 / 20.0), 0);
        QTest::newRow("khz, format kept default MA") << "# kHz\n3 0.25 -90\n"
                                                     << QString() << 1 << false << 3e3 << cd(0, -0.25) << cd();
        QTest::newRow("unit left out takes GHz") << "# RI\n2 0.1 0.2\n"
                                                 << QString() << 1 << false << 2e9 << cd(0.1, 0.2) << cd();
        // Half a pair is dropped without an error, so the lone 7 leaves S21 at zero.
        QTest::newRow("four parts: S21 zero") << "1 0.5 0.5 7\n"
                                              << QString() << 1 << false << 1.0 << cd(0.5, 0.5) << cd();
        // Nine columns are needed for two-port data. With eight, S11 and S21 are kept and the
        // other three numbers are ignored.
        QTest::newRow("eight parts one-port") << "1 1 2 3 4 5 6 7\n"
                                              << QString() << 1 << false << 1.0 << cd(1, 2) << cd(3, 4);
        QTest::newRow("nine parts two-port") << "1 1 2 3 4 5 6 7 8 99\n"
                                             << QString() << 1 << true << 1.0 << cd(1, 2) << cd(3, 4);
        // An infinite S12 is not an error, but that line loses its two-port data. One such line
        // clears the flag for the whole sweep, although the second line is complete.
        QTest::newRow("infinite S12 makes the line one-port") << "1 1 2 3 4 inf 6 7 8\n2 1 2 3 4 5 6 7 8\n"
                                                              << QString() << 2 << false << 1.0 << cd(1, 2) << cd(3, 4);
        QTest::newRow("negative MA magnitude makes it one-port")
            << "# Hz S MA R 50\n1 1 0 1 0 -1 0 1 0\n"
            << QString() << 1 << false << 1.0 << cd(1, 0) << cd(1, 0);
        QTest::newRow("CSV header skipped") << "Frequency Hz,S11 Re,S11 Im\n5,0.5,0.25\n"
                                            << QString() << 1 << false << 5.0 << cd(0.5, 0.25) << cd();
        // Fewer than three columns cannot hold a frequency and S11, so the line is passed over and
        // reading continues.
        QTest::newRow("short line skipped") << "1 2\n3 0.5 0\n" << QString() << 1 << false << 3.0 << cd(0.5, 0) << cd();
        QTest::newRow("frequency 0") << "0 0.5 0\n1 0.5 0\n" << QString() << 2 << false << 0.0 << cd(0.5, 0) << cd();
        // A sweep with one frequency throughout is accepted. The "duplicate" row below repeats a
        // frequency among others and is refused.
        QTest::newRow("CW sweep") << "5 1 0\n5 1 0\n5 1 0\n" << QString() << 3 << false << 5.0 << cd(1, 0) << cd();
        // This text does not pass through fixture(), which opens files in text mode, so the
        // carriage returns do reach the reader.
        QTest::newRow("CR LF") << "# Hz S RI R 50\r\n1 0.5 0\r\n2 0.5 0\r\n"
                               << QString() << 2 << false << 1.0 << cd(0.5, 0) << cd();
        // The last line has frequency 1 again and only five columns. Read as network data it would
        // change the count and the flag, so reading must stop at the keyword.
        QTest::newRow("[Noise Data] ends the network data")
            << "# Hz S RI R 50\n1 1 2 3 4 5 6 7 8\n[Noise Data]\n1 0.5 0.6 30 0.3\n"
            << QString() << 1 << true << 1.0 << cd(1, 2) << cd(3, 4);
        // With this keyword the pair after S11 is S12, so S21 is the later pair, 5 and 6. The next
        // row has the same numbers in the usual order.
        QTest::newRow("12_21 data order swaps S21 and S12")
            << "[Two-Port Data Order] 12_21\n# Hz S RI R 50\n1 1 2 3 4 5 6 7 8\n"
            << QString() << 1 << true << 1.0 << cd(1, 2) << cd(5, 6);
        QTest::newRow("21_12 data order keeps them")
            << "[Two-Port Data Order] 21_12\n# Hz S RI R 50\n1 1 2 3 4 5 6 7 8\n"
            << QString() << 1 << true << 1.0 << cd(1, 2) << cd(3, 4);
        // The text "nan" is accepted as a value of S11, unlike other words. The test looks for it
        // with isnan, since near() would refuse it.
        QTest::newRow("NaN S11 is a number") << "1 nan 0\n" << QString() << 1 << false << 1.0 << cd(NAN, 0) << cd();
        QTest::newRow("duplicate") << "1 0 0\n2 0 0\n2 0 0\n3 0 0\n" << duplicate << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("unordered") << "2 0 0\n1 0 0\n" << ordered << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("negative") << "-1 0 0\n" << ordered << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("infinite frequency") << "inf 0 0\n" << ordered << 0 << false << 0.0 << cd() << cd();
        // A falling frequency in a line of five columns is still an ordering error when the lines
        // before it are one-port.
        QTest::newRow("noise-like drop in one-port data") << "1 0 0\n2 0 0\n1 0 0 0 0\n"
                                                          << ordered << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("comments only") << "! a\n# GHz S MA R 50\n! b\n" << noData << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("empty") << QString() << noData << 0 << false << 0.0 << cd() << cd();
        // The message quotes the token as it stands in the text, and lines count from 1. Comment
        // and blank lines count too, as the rows with a leading comment or line break show.
        QTest::newRow("S11 not a number")
            << "1 0.5 0\n2 x 0\n"
            << QStringLiteral("Touchstone line 2: \"x\" is not a number.") << 0 << false << 0.0 << cd() << cd();
        // Text that is no number is an error even in the last pair, whereas an infinite value
        // there only makes the line one-port.
        QTest::newRow("S22 not a number")
            << "1 1 2 3 4 5 6 7 -\n"
            << QStringLiteral("Touchstone line 1: \"-\" is not a number.") << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("Z-parameters") << "\n# GHz Z RI R 50\n1 1 1\n"
                                      << QStringLiteral("Touchstone line 2: Z-parameters are not supported; only "
                                                        "S-parameters can be read.")
                                      << 0 << false << 0.0 << cd() << cd();
        // A token of the option line the reader does not know refuses the
        // file, naming the line: a unit read as Hz would be 1e15 off.
        QTest::newRow("unit PHz") << "! note\n# PHz S RI R 50\n1 0.5 0\n"
                                  << QStringLiteral("Touchstone line 2: unknown option \"PHz\".") << 0 << false << 0.0
                                  << cd() << cd();
        QTest::newRow("format XY") << "# Hz S XY R 50\n1 0.5 0\n"
                                   << QStringLiteral("Touchstone line 1: unknown option \"XY\".") << 0 << false << 0.0
                                   << cd() << cd();
        // The 75 follows the value that R has already taken, so it stands alone as an unknown
        // option.
        QTest::newRow("stray number") << "# Hz S RI R 50 75\n1 0.5 0\n"
                                      << QStringLiteral("Touchstone line 1: unknown option \"75\".") << 0 << false
                                      << 0.0 << cd() << cd();
        QTest::newRow("lower-case units and parameter") << "# khz s ri r 50\n1 0.5 0\n"
                                                        << QString() << 1 << false << 1000.0 << cd(0.5, 0) << cd();
        QTest::newRow("R without a value") << "# GHz S RI R\n1 1 1\n"
                                           << QStringLiteral("Touchstone line 1: the reference impedance must be a "
                                                             "positive number.")
                                           << 0 << false << 0.0 << cd() << cd();
        // A run of different wide spaces separates like a single one: the no-break space and the
        // em space before 0.25 give no empty column.
        QTest::newRow("non-breaking spaces separate, a comment beyond ASCII")
            << QStringLiteral("# Hz S RI R 50 ! 50 \u03A9\n1\u00A00.5\u00A0\u20030.25\n") << QString() << 1 << false
            << 1.0 << cd(0.5, 0.25) << cd();
        // The degree sign stays part of its token, so 0.5 is not read on its own and the message
        // shows the whole token.
        QTest::newRow("a degree sign is not a number")
            << QStringLiteral("1 0.5 0\n2 0.5\u00B0 0\n")
            << QStringLiteral("Touchstone line 2: \"0.5\u00B0\" is not a number.") << 0 << false << 0.0 << cd() << cd();
        QTest::newRow("R zero") << "# GHz S RI R 0\n1 1 1\n"
                                << QStringLiteral(
                                       "Touchstone line 1: the reference impedance must be a positive number.")
                                << 0 << false << 0.0 << cd() << cd();
    }
    void parseText()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(bool, twoPort);
        QFETCH(double, f0);
        QFETCH(cd, s11);
        QFETCH(cd, s21);
        // The outputs start with values the reader must change or leave alone: the stray point has
        // to go, also on failure, and the flag has to become false where no two-port data is read.
        QList<SweepPoint> points{point(7, {})}; // replaced, never appended to
        QString message = QStringLiteral("untouched");
        bool gotTwoPort = true;
        const bool ok = parseTouchstone(text, &points, &message, &gotTwoPort);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(points.size(), count);
        QCOMPARE(gotTwoPort, twoPort);
        // The helper starts with an empty message, so on success an empty one is expected there,
        // not the "untouched" text used here.
        sameThroughTextPath(text, ok, points, ok ? QString() : message, gotTwoPort);
        if (!ok) {
            QCOMPARE(message, error);
            return;
        }
        QCOMPARE(message, QStringLiteral("untouched")); // written only on failure
        QCOMPARE(points.first().frequency, f0);
        if (std::isnan(s11.real()))
            QVERIFY(std::isnan(points.first().s11.real()));
        else
            QVERIFY(near(points.first().s11, s11));
        QVERIFY(near(points.first().s21, s21));
    }

    // The message and the two-port flag may be left out, on success and on failure. The list is
    // required: a null pointer makes the call return false even for valid text.
    void optionalOutputs()
    {
        QList<SweepPoint> points;
        QVERIFY(parseTouchstone(QStringLiteral("1 0 0\n"), &points));
        QVERIFY(!parseTouchstone(QStringLiteral("x"), &points));
        QVERIFY(!parseTouchstone(QStringLiteral("1 0 0\n"), nullptr));
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<SweepPoint>>("expected");
        QTest::addColumn<bool>("twoPort");
        // The expected values come from magnitude and angle although the test name mentions a bare
        // option line, which fits the GHz and MA defaults tested above.
        QTest::newRow("bare option line")
            << "bare_option_line.s1p" << QString()
            << QList<SweepPoint>{point(1e9, polarDeg(0.5, 90)), point(1.5e9, polarDeg(0.25, -45)),
                                 point(2e9, polarDeg(0.125, 180))}
            << false;
        // Expects the three network points only, still marked as two-port, so the noise lines must
        // add no point and must not clear the flag.
        QTest::newRow("noise block") << "noise_block.s2p" << QString()
                                     << QList<SweepPoint>{point(1e9, polarDeg(0.8, -40), polarDeg(5, 150),
                                                                polarDeg(0.04, 60), polarDeg(0.6, -30)),
                                                          point(2e9, polarDeg(0.7, -80), polarDeg(4, 120),
                                                                polarDeg(0.06, 40), polarDeg(0.5, -60)),
                                                          point(3e9, polarDeg(0.6, -120), polarDeg(3, 90),
                                                                polarDeg(0.07, 20), polarDeg(0.45, -90))}
                                     << true;
        // Lets the DB rows be typed as dB and degrees: -6 dB gives a magnitude of about 0.501.
        auto db = [](double d, double a) { return polarDeg(std::pow(10.0, d / 20.0), a); };
        QTest::newRow("comments anywhere")
            << "comments_anywhere.s2p" << QString()
            << QList<SweepPoint>{point(1e6, db(-3, 10), db(-0.5, -20), db(-40, 0), db(-6, 45)),
                                 point(2e6, db(-4, 20), db(-0.6, -40), db(-41, 10), db(-7, 55)),
                                 point(3e6, db(-5, 30), db(-0.7, -60), db(-42, 20), db(-8, 65))}
            << true;
        QTest::newRow("CR LF") << "crlf_line_ends.s1p" << QString()
                               << QList<SweepPoint>{point(1e5, {0.5, 0.1}), point(2e5, {0.4, 0.2}),
                                                    point(3e5, {0.3, 0.3})}
                               << false;
        QTest::newRow("tabs and commas") << "tabs_and_commas.s1p" << QString()
                                         << QList<SweepPoint>{point(1e3, {0.5, 0.1}), point(2e3, {0.4, 0.2}),
                                                              point(3e3, {0.3, 0.3})}
                                         << false;
        // The points are in the order of point(), S21 before S12, whatever the order of the
        // columns in the file.
        QTest::newRow("12_21 order") << "data_order_12_21.s2p" << QString()
                                     << QList<SweepPoint>{point(1e9, {0.1, 0}, {0.9, -0.1}, {0.01, 0.02}, {0.2, 0}),
                                                          point(2e9, {0.2, 0}, {0.8, -0.2}, {0.03, 0.04}, {0.3, 0})}
                                     << true;
        QTest::newRow("no option line") << "no_option_line.s1p" << QString()
                                        << QList<SweepPoint>{point(1e9, {0.5, 0}), point(2e9, {0, 0.5})} << false;
        QTest::newRow("Y-parameters")
            << "y_parameters.s2p"
            << "Touchstone line 1: Y-parameters are not supported; only S-parameters can be read."
            << QList<SweepPoint>() << false;
        // The token holds the letter O where a zero is meant, so the line must be refused and not
        // skipped.
        QTest::newRow("not a number") << "not_a_number.s1p"
                                      << "Touchstone line 3: \"O.2\" is not a number." << QList<SweepPoint>() << false;
        QTest::newRow("bad reference impedance")
            << "bad_reference_impedance.s1p"
            << "Touchstone line 1: the reference impedance must be a positive number." << QList<SweepPoint>() << false;
        QTest::newRow("unordered") << "unordered_frequencies.s1p"
                                   << "Touchstone frequencies must be finite, nonnegative, and ordered."
                                   << QList<SweepPoint>() << false;
        QTest::newRow("duplicate") << "duplicate_frequencies.s1p"
                                   << "Touchstone sweep contains duplicate frequency points." << QList<SweepPoint>()
                                   << false;
        QTest::newRow("no data") << "no_data_lines.s1p"
                                 << "No data lines found." << QList<SweepPoint>() << false;
    }
    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(QList<SweepPoint>, expected);
        QFETCH(bool, twoPort);
        const QString text = fixture(file);
        // Tells a missing file from one without data, which would otherwise also end in "No data
        // lines found."
        QVERIFY(!text.isEmpty());
        QList<SweepPoint> points;
        QString message;
        // Starting from the opposite value proves that the reader sets the flag in all rows,
        // including those that fail.
        bool gotTwoPort = !twoPort;
        const bool ok = parseTouchstone(text, &points, &message, &gotTwoPort);
        sameThroughTextPath(text, ok, points, message, gotTwoPort);
        // The message starts empty and is written only on failure, so one comparison serves both
        // outcomes.
        QCOMPARE(message, error);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(gotTwoPort, twoPort);
        if (!ok) {
            // No points may remain from the lines read before the error.
            QVERIFY(points.isEmpty());
            return;
        }
        QCOMPARE(points.size(), expected.size());
        for (int i = 0; i < points.size(); ++i) {
            QCOMPARE(points[i].frequency, expected[i].frequency);
            QVERIFY2(near(points[i].s11, expected[i].s11), qPrintable(QString::number(i)));
            QVERIFY(near(points[i].s21, expected[i].s21));
            QVERIFY(near(points[i].s12, expected[i].s12));
            QVERIFY(near(points[i].s22, expected[i].s22));
        }
    }

    // Data at 75 ohm reads at 50 ohm; checked through the impedance matrix
    // the data stands for, Z = 75 (I + S)(I - S)^-1, seen at 50 ohm.
    void renormalise()
    {
        QList<SweepPoint> points;
        // The second line has a complex S11, so the conversion is also checked where the phase
        // changes.
        QVERIFY(parseTouchstone(QStringLiteral("# Hz S RI R 75\n1 0 0\n2 0.2 -0.3\n"), &points));
        QVERIFY(near(points[0].s11, cd(0.2, 0))); // a 75 ohm load seen at 50 ohm
        QVERIFY(near(points[1].s11, renormalised75({0.2, -0.3})));

        bool twoPort = false;
        // The list still holds the two points from above and must be replaced. A null message is
        // allowed while the flag after it is asked for.
        QVERIFY(parseTouchstone(fixture(QStringLiteral("reference_75_ohm.s2p")), &points, nullptr, &twoPort));
        QVERIFY(twoPort);
        // The data of the fixture as written at 75 ohm, one row per frequency, in the order S11,
        // S21, S12, S22. S21 and S12 differ slightly, so swapping them would show.
        const cd raw[3][4] = {{{0.1, 0.2}, {0.7, -0.1}, {0.69, -0.11}, {0.05, -0.3}},
                              {{0.15, 0.1}, {0.6, -0.3}, {0.61, -0.29}, {0.1, -0.2}},
                              {{-0.2, 0.05}, {0.4, -0.5}, {0.41, -0.5}, {0.2, 0.1}}};
        QCOMPARE(points.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // A two-port has to be converted as a whole: the product of S12 and S21 enters each
            // diagonal term, so S11 cannot be handled alone as in renormalised75.
            const cd s11 = raw[i][0], s21 = raw[i][1], s12 = raw[i][2], s22 = raw[i][3];
            // Z = 75 (I + S)(I - S)^-1
            const cd d = (1.0 - s11) * (1.0 - s22) - s12 * s21;
            // The matrix product is written out by element, with d the determinant of I - S.
            // Without coupling this becomes 75 (1 + s11) / (1 - s11), the one-port formula.
            const cd z11 = 75.0 * ((1.0 + s11) * (1.0 - s22) + s12 * s21) / d;
            const cd z12 = 75.0 * 2.0 * s12 / d;
            const cd z21 = 75.0 * 2.0 * s21 / d;
            const cd z22 = 75.0 * ((1.0 - s11) * (1.0 + s22) + s12 * s21) / d;
            // S' = (Z - 50)(Z + 50)^-1
            const cd e = (z11 + 50.0) * (z22 + 50.0) - z12 * z21;
            // e is the determinant of Z + 50. The off-diagonal terms reduce to 2 * 50 * z / e,
            // which is where the 100 comes from.
            const cd t11 = ((z11 - 50.0) * (z22 + 50.0) - z12 * z21) / e;
            const cd t12 = 100.0 * z12 / e;
            const cd t21 = 100.0 * z21 / e;
            const cd t22 = ((z11 + 50.0) * (z22 - 50.0) - z12 * z21) / e;
            QCOMPARE(points[i].frequency, 1e8 * (i + 1));
            QVERIFY(near(points[i].s11, t11));
            QVERIFY(near(points[i].s21, t21));
            QVERIFY(near(points[i].s12, t12));
            QVERIFY(near(points[i].s22, t22));
        }
    }
};

// The main function creates a QCoreApplication, so no display is needed. The .moc file is included
// after it because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestTouchstone)
#include "tst_touchstone.moc"
