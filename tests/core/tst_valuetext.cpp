/*
 * Checks the conversion between numbers and text for quantities, frequencies, axis ticks, marker
 * values and impedance read-outs, and the rounding that picks axis steps. Tables pair an input
 * with the exact expected string. A global table makes Qt Test repeat every test for both locales:
 * init switches the process-wide locale before each row and cleanup puts the C locale back, so the
 * active locale is the only state the tests share. Code that formats or parses through the default
 * locale would show a decimal comma in the second pass and fail.
 */
#include "core/axisstep.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/valuetext.h"

#include <QLocale>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <limits>

// Makes the complex type known to Qt's meta-type system, which carries the cells of a test table.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::complex<double>)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using C = std::complex<double>;

// Platforms spell the same locale differently, so the names are tried in order and the first one
// accepted is used.
const char *const kGermanLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"};

// True when the C library's numeric locale could be switched to German too;
// Qt's default locale is always switched.
bool setGermanLocale(bool german)
{
    // Restores both locales. The result is false because the C library is not German afterwards,
    // not because the switch failed.
    if (!german) {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
        return false;
    }
    // Changes what a default-constructed QLocale gives. QLocale::system() is not affected, which
    // is why localeIsActive looks at it separately.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char *name : kGermanLocales) {
        // setlocale returns null for a name that is not installed and then leaves the current
        // locale as it was, so trying the next name is harmless.
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    }
    return false;
}

// Sets only the chosen parameter and leaves the others at their defaults. The 1 MHz default
// matters for read-outs with an inductance or capacitance, whose expected texts are computed for
// it.
SweepPoint pointWith(int param, C s, double frequency = 1e6)
{
    SweepPoint p;
    p.frequency = frequency;
    switch (param) {
    case 0:
        p.s11 = s;
        break;
    case 1:
        p.s21 = s;
        break;
    case 2:
        p.s12 = s;
        break;
    // Parameter 3 arrives here, and so would any other number.
    default:
        p.s22 = s;
        break;
    }
    return p;
}

} // namespace

// Every test runs twice: in the C locale and under a German locale (decimal
// comma), and must give the same text both times.
class TestValueText : public QObject {
    Q_OBJECT

private slots:
    // Data added in this slot is global: each test function runs once per row here, combined with
    // each row of its own table.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("C") << false;
        QTest::newRow("German") << true;
    }

    // Runs before every single row, so no test depends on the locale that an earlier one left
    // behind.
    void init()
    {
        QFETCH_GLOBAL(bool, german);
        setGermanLocale(german);
    }

    void cleanup() { setGermanLocale(false); }

    // The locale switch really takes: Qt formats with a comma, and so does
    // the C library when the German locale is installed.
    void localeIsActive()
    {
        // Switches again only to learn whether the C library followed, since init drops that
        // result.
        QFETCH_GLOBAL(bool, german);
        const bool clib = setGermanLocale(german);
        QCOMPARE(QLocale().toString(1.5, 'f', 1), german ? QStringLiteral("1,5") : QStringLiteral("1.5"));
        // A machine without a German C locale is noted but does not fail the test; Qt's default
        // locale is still German in that run.
        if (german && !clib)
            qInfo("no German C-library locale here; Qt's default locale is German");
        if (clib)
            QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        // Only meaningful when the environment itself asks for German, because the system locale
        // comes from there and not from the switch above.
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de")))
            QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    }

    void formatQuantity_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        const QString ohm = QStringLiteral("\u03A9");
        // The digits argument counts significant digits, not decimals: three digits give 4.70,
        // 10.0 and 123.
        QTest::newRow("mF") << 0.0047 << "F" << 3 << "4.70 mF";
        QTest::newRow("pF") << 1e-11 << "F" << 3 << "10.0 pF";
        QTest::newRow("kOhm") << 47000.0 << ohm << 3 << QStringLiteral("47.0 k\u03A9");
        QTest::newRow("negative") << -47000.0 << ohm << 3 << QStringLiteral("-47.0 k\u03A9");
        QTest::newRow("4 digits") << 50.0 << ohm << 4 << QStringLiteral("50.00 \u03A9");
        // Rounded to four digits this is 1000, which would need a fourth integer digit, so the
        // text moves up to 1.000 k instead of staying in plain ohms.
        QTest::newRow("rounds to next prefix") << 999.9996 << ohm << 4 << QStringLiteral("1.000 k\u03A9");
        // With no unit the blank before the prefix stays. When the prefix is missing too, as for
        // 12.3 below, nothing follows the number.
        QTest::newRow("three integer digits") << 123456.0 << "" << 3 << "123 k";
        QTest::newRow("micro") << 1e-6 << "H" << 3 << QStringLiteral("1.00 \u00B5H");
        QTest::newRow("tera") << 2.5e13 << "Hz" << 3 << "25.0 THz";
        QTest::newRow("femto") << 1e-15 << "F" << 3 << "1.00 fF";
        // No prefix is used below femto, so smaller values switch to exponent notation with the
        // same number of digits.
        QTest::newRow("below femto") << 5e-16 << "F" << 3 << "5.00e-16 F";
        // Zero has no magnitude to pick a prefix from and is written without decimals.
        QTest::newRow("zero") << 0.0 << "H" << 3 << "0 H";
        QTest::newRow("zero no unit") << 0.0 << "" << 3 << "0";
        QTest::newRow("no unit, no blank") << 12.3 << "" << 3 << "12.3";
        QTest::newRow("NaN") << kNaN << "F" << 3 << QStringLiteral("\u2014");
        QTest::newRow("+inf") << kInf << "F" << 3 << QStringLiteral("\u221E");
        QTest::newRow("-inf") << -kInf << "F" << 3 << QStringLiteral("\u2212\u221E");
    }

    void formatQuantity()
    {
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        // The :: picks the free function, which the slot of the same name would otherwise hide.
        // The other tests here do the same.
        QCOMPARE(::formatQuantity(value, unit, digits), expected);
    }

    void formatFrequency_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // The unit is chosen from the unrounded value, 999.9 being below 1000, and plain hertz
        // have no decimals. The text is therefore 1000 Hz and not 1.000 kHz, unlike
        // formatQuantity, which moves to the next prefix.
        QTest::newRow("unit before rounding") << 999.9 << 3 << "1000 Hz";
        // The decimals asked for are limited by the unit: nine become six for GHz, and six become
        // three for kHz further down.
        QTest::newRow("GHz capped at 6") << 1e9 << 9 << "1.000000 GHz";
        QTest::newRow("negative MHz") << -2.5e6 << 1 << "-2.5 MHz";
        QTest::newRow("MHz 6") << 900e6 << 6 << "900.000000 MHz";
        QTest::newRow("kHz capped at 3") << 50e3 << 6 << "50.000 kHz";
        QTest::newRow("MHz 2") << 433.92e6 << 2 << "433.92 MHz";
        QTest::newRow("zero") << 0.0 << 3 << "0 Hz";
        QTest::newRow("NaN") << kNaN << 3 << QStringLiteral("\u2014");
        QTest::newRow("+inf") << kInf << 3 << QStringLiteral("\u221E");
        QTest::newRow("-inf") << -kInf << 3 << QStringLiteral("\u2212\u221E");
    }

    void formatFrequency()
    {
        QFETCH(double, hz);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(::formatFrequency(hz, decimals), expected);
    }

    void formatFrequencyCompact_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.5G") << 1.5e9 << "1.5G";
        QTest::newRow("2G") << 2e9 << "2G";
        // Trailing zeros are removed only behind a decimal point, so 10 must not shrink to 1.
        QTest::newRow("10G keeps integer zero") << 10e9 << "10G";
        QTest::newRow("1M") << 1e6 << "1M";
        QTest::newRow("433.92M") << 433.92e6 << "433.92M";
        QTest::newRow("-2.5M") << -2.5e6 << "-2.5M";
        QTest::newRow("12.5k") << 12.5e3 << "12.5k";
        QTest::newRow("k rounds to 2") << 1234.567 << "1.23k";
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("NaN") << kNaN << QStringLiteral("\u2014");
        QTest::newRow("+inf") << kInf << QStringLiteral("\u221E");
    }

    void formatFrequencyCompact()
    {
        QFETCH(double, hz);
        QFETCH(QString, expected);
        QCOMPARE(::formatFrequencyCompact(hz), expected);
    }

    void parseFrequencyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("MHz") << "433.92 MHz" << 433.92e6 << true;
        // The exponent belongs to the number and the k is applied after it: 1500 * 1000 = 1.5e6.
        QTest::newRow("exponent and k") << "1.5e3k" << 1.5e6 << true;
        QTest::newRow("negative kHz") << "-10 kHz" << -10e3 << true;
        QTest::newRow("plus") << "+5" << 5.0 << true;
        QTest::newRow("Hz") << "100 Hz" << 100.0 << true;
        QTest::newRow("hz no blank") << "50hz" << 50.0 << true;
        QTest::newRow("trimmed GHz") << "  2.4 GHz " << 2.4e9 << true;
        // Case is ignored, so a small m means mega here and never milli.
        QTest::newRow("m is mega") << "5 mhz" << 5e6 << true;
        QTest::newRow("m alone") << "10 m" << 10e6 << true;
        QTest::newRow("G alone") << "3 G" << 3e9 << true;
        QTest::newRow("g no blank") << "3g" << 3e9 << true;
        QTest::newRow("upper case") << "100 KHZ" << 100e3 << true;
        QTest::newRow("blank inside unit") << "100 k Hz" << 100e3 << true;
        QTest::newRow("leading point") << "-.5k" << -500.0 << true;
        QTest::newRow("negative exponent") << "2e-3" << 0.002 << true;
        QTest::newRow("signed exponent") << "1E+3" << 1000.0 << true;
        // An e without digits behind it does not spoil the number: 7 is taken and the e is
        // dropped.
        QTest::newRow("exponent without digits") << "7e" << 7.0 << true;
        QTest::newRow("Hz 7") << "7 Hz" << 7.0 << true;
        QTest::newRow("empty") << "" << 0.0 << false;
        QTest::newRow("blank") << "   " << 0.0 << false;
        QTest::newRow("sign alone") << "+" << 0.0 << false;
        QTest::newRow("point alone") << "." << 0.0 << false;
        QTest::newRow("two points") << "1.2.3" << 0.0 << false;
        QTest::newRow("letters") << "abc" << 0.0 << false;
        QTest::newRow("12x") << "12x" << 0.0 << false;
        QTest::newRow("12 x") << "12 x" << 0.0 << false;
        QTest::newRow("trailing dot") << "2.4 Ghz." << 0.0 << false;
        QTest::newRow("z alone") << "1 z" << 0.0 << false;
        QTest::newRow("unit twice") << "1 mhzz" << 0.0 << false;
        // Must fail in the German pass too: the input format has a decimal point whatever the
        // locale.
        QTest::newRow("decimal comma") << "1,5 MHz" << 0.0 << false;
        // The blank ends the number, and e3 is not a unit.
        QTest::newRow("blank before exponent") << "5 e3" << 0.0 << false;
        QTest::newRow("overflow") << "1e999" << 0.0 << false;
        // The number alone fits a double, but 1e300 * 1e9 exceeds the largest one, about 1.8e308,
        // so the check has to come after the unit is applied.
        QTest::newRow("overflow by unit") << "1e300 GHz" << 0.0 << false;
    }

    void parseFrequencyText()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected flag, so a call that forgets to set it fails the
        // next check for good and bad input alike.
        bool parsedOk = !ok;
        QCOMPARE(::parseFrequencyText(text, &parsedOk), expected);
        QCOMPARE(parsedOk, ok);
        // Callers that need no flag may pass null and get the same value, which is 0 on failure.
        QCOMPARE(::parseFrequencyText(text, nullptr), expected);
    }

    void niceStep_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        // Rounds up to the next 1, 2 or 5 times a power of ten. A value already on that ladder
        // stays, 3 becomes 5, and 7 passes the top of its decade to 10.
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("2") << 2.0 << 2.0;
        QTest::newRow("3") << 3.0 << 5.0;
        QTest::newRow("7") << 7.0 << 10.0;
        QTest::newRow("0.3") << 0.3 << 0.5;
        QTest::newRow("0.07") << 0.07 << 0.1;
        // Zero, negative and non-finite input have no decade to round in, so they fall back to 1.
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("negative") << -1.0 << 1.0;
        QTest::newRow("NaN") << kNaN << 1.0;
        QTest::newRow("inf") << kInf << 1.0;
    }

    void niceStep()
    {
        QFETCH(double, x);
        QFETCH(double, expected);
        QCOMPARE(::niceStep(x), expected);
    }

    void niceScaleStep_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("expected");
        // Unlike niceStep this always moves on: 10 goes to 20 or 5. A value between two steps,
        // such as 0.3, goes to the neighbour on the chosen side, 0.5 or 0.2.
        QTest::newRow("10 up") << 10.0 << 1 << 20.0;
        QTest::newRow("10 down") << 10.0 << 0 << 5.0;
        QTest::newRow("1 down") << 1.0 << 0 << 0.5;
        QTest::newRow("0.3 down") << 0.3 << 0 << 0.2;
        QTest::newRow("0.3 up") << 0.3 << 1 << 0.5;
        QTest::newRow("5 up") << 5.0 << 1 << 10.0;
        QTest::newRow("2 up") << 2.0 << 1 << 5.0;
        // Both 0 and -1 mean down in this table; 1 means up.
        QTest::newRow("2 down") << 2.0 << -1 << 1.0;
        QTest::newRow("50 down") << 50.0 << 0 << 20.0;
        // A step that is not a positive number gives 10 going up and 1 going down, so repeated
        // changes can start from there.
        QTest::newRow("0 up") << 0.0 << 1 << 10.0;
        QTest::newRow("0 down") << 0.0 << -1 << 1.0;
        QTest::newRow("NaN up") << kNaN << 1 << 10.0;
        QTest::newRow("negative down") << -5.0 << 0 << 1.0;
    }

    void niceScaleStep()
    {
        QFETCH(double, step);
        QFETCH(int, direction);
        QFETCH(double, expected);
        QCOMPARE(::niceScaleStep(step, direction), expected);
    }

    void niceAxisRange_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<double>("floorValue");
        QTest::addColumn<double>("ceilingValue");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("first");
        // A span of 60.1 over 12 divisions is about 5.01 and rounds up to a step of 10. The start
        // is the multiple of 10 at or below -63.2. Zero as floor or ceiling means no limit.
        QTest::newRow("dB data") << QList<double>{-63.2, -3.1, -20} << 12 << 0.0 << 0.0 << 10.0 << -70.0;
        // With nothing to fit, the result is a step of 1 from 0. The same answer covers non-finite
        // data, zero divisions and a floor above all values.
        QTest::newRow("empty") << QList<double>{} << 12 << 0.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("non-finite only") << QList<double>{kNaN, kInf, -kInf} << 12 << 0.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("NaN ignored") << QList<double>{kNaN, -63.2, -3.1, kInf} << 12 << 0.0 << 0.0 << 10.0 << -70.0;
        // Equal values have no span of their own. The expected numbers fit a range widened by a
        // tenth each way: 4.5 to 5.5 over 12 divisions is about 0.083, which rounds up to 0.1.
        QTest::newRow("constant 5") << QList<double>{5, 5} << 12 << 0.0 << 0.0 << 0.1 << 4.5;
        QTest::newRow("constant 0") << QList<double>{0, 0} << 12 << 0.0 << 0.0 << 0.2 << -1.0;
        // A span of 4e-16 must count as flat, or the step would be of the size of the rounding
        // error.
        QTest::newRow("rounding noise of a flat trace")
            << QList<double>{-1.9382, -1.9382 + 4e-16} << 12 << 0.0 << 0.0 << 0.05 << -2.15;
        // The floor also pulls the range down to itself: 1 to 3.5 over 12 divisions is about 0.208
        // and gives 0.5, whereas starting at 1.2 would give 0.2.
        QTest::newRow("SWR") << QList<double>{1.2, 3.5} << 12 << 1.0 << 30.0 << 0.5 << 1.0;
        // Values above 30 are cut off, so the span is 29 and the step 5. The start is then the
        // multiple of 5 below 1, which is 0 and lies under the floor.
        QTest::newRow("ceiling caps") << QList<double>{1, 100} << 12 << 1.0 << 30.0 << 5.0 << 0.0;
        // The ceiling is only an upper bound; data ending at 2 keep the fine step 0.1.
        QTest::newRow("ceiling never extends") << QList<double>{1, 2} << 12 << 0.0 << 30.0 << 0.1 << 1.0;
        QTest::newRow("no divisions") << QList<double>{1, 2} << 0 << 0.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("floor above data") << QList<double>{1, 2} << 12 << 10.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("refit") << QList<double>{-9, 2} << 1 << 0.0 << 0.0 << 50.0 << -50.0;
    }

    void niceAxisRange()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, divisions);
        QFETCH(double, floorValue);
        QFETCH(double, ceilingValue);
        QFETCH(double, step);
        QFETCH(double, first);
        const std::pair<double, double> r = ::niceAxisRange(values, divisions, floorValue, ceilingValue);
        QCOMPARE(r.first, step);
        QCOMPARE(r.second, first);
    }

    // Tick labels carry the fewest digits that tell neighbouring ticks apart.
    void tickLabels_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QStringList>("labels");
        // The step of 0.41666 has no short decimal form. One decimal is enough because
        // neighbouring labels still differ, even though they are rounded.
        QTest::newRow("empty pane, 0 to 5 in twelve")
            << 0.0 << 5.0 << 5.0 / 12 << "f" << 1
            << QStringList{"0.0", "0.4", "0.8", "1.3", "1.7", "2.1", "2.5", "2.9", "3.3", "3.8", "4.2", "4.6", "5.0"};
        QTest::newRow("dB, 10 per division")
            << -110.0 << 10.0 << 10.0 << "f" << 0
            << QStringList{"-110", "-100", "-90", "-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10", "0", "10"};
        QTest::newRow("half steps") << 1.0 << 3.0 << 0.5 << "f" << 1 << QStringList{"1.0", "1.5", "2.0", "2.5", "3.0"};
        QTest::newRow("hundredths across zero")
            << -0.1 << 0.1 << 0.05 << "f" << 2 << QStringList{"-0.10", "-0.05", "0.00", "0.05", "0.10"};
        // Ticks lie at multiples of the step, here 0 and 0.5, and neither falls inside the range.
        QTest::newRow("range between ticks") << 0.3 << 0.45 << 0.5 << "f" << 0 << QStringList{};
        // For large numbers and tiny steps the expected format is g, where the precision counts
        // significant digits: two are needed to tell 1.1e+06 from 1.2e+06.
        QTest::newRow("large values") << 1e6 << 1.3e6 << 1e5 << "g" << 2
                                      << QStringList{"1e+06", "1.1e+06", "1.2e+06", "1.3e+06"};
        QTest::newRow("tiny steps") << 0.0 << 3e-10 << 1e-10 << "g" << 1 << QStringList{"0", "1e-10", "2e-10", "3e-10"};
        // The first two labels would manage with one digit, but 1.1e-09 and 1.2e-09 would not, so
        // the whole axis uses two.
        QTest::newRow("tiny steps near a nanosecond")
            << 0.9e-9 << 1.2e-9 << 1e-10 << "g" << 2 << QStringList{"9e-10", "1e-09", "1.1e-09", "1.2e-09"};
        QTest::newRow("no step") << 0.0 << 1.0 << 0.0 << "f" << 0 << QStringList{};
        QTest::newRow("NaN range") << kNaN << 1.0 << 0.1 << "f" << 0 << QStringList{};
    }

    void tickLabels()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, step);
        QFETCH(QString, format);
        QFETCH(int, precision);
        QFETCH(QStringList, labels);
        const TickLabelFormat f = ::tickLabelFormat(lower, upper, step);
        QCOMPARE(QString(QLatin1Char(f.format)), format);
        QCOMPARE(f.precision, precision);
        QStringList shown;
        // Rows without a usable range have only their fallback format checked, since dividing by a
        // zero step or looping from NaN would make no ticks.
        if (step > 0 && std::isfinite(lower)) {
            // Walks the tick numbers and not the values, so no rounding error adds up. The 1e-9
            // keeps end ticks whose quotient lands just off an integer, such as 5 / (5 / 12) next
            // to 12.
            for (double k = std::ceil(lower / step - 1e-9); k <= std::floor(upper / step + 1e-9); k += 1)
                shown << ::tickLabelText(k * step, step, f);
        }
        QCOMPARE(shown, labels);
    }

    // A tick that is zero but for rounding reads as zero, without a sign.
    void tickLabelOfRoundedZero()
    {
        const TickLabelFormat f{'f', 1};
        // What counts as zero is judged against the step: 1e-17 is nothing beside 0.1. Plain
        // formatting would print -0.0.
        QCOMPARE(::tickLabelText(-1e-17, 0.1, f), QStringLiteral("0.0"));
        QCOMPARE(::tickLabelText(-0.1, 0.1, f), QStringLiteral("-0.1"));
    }

    void formatMarkerValue_data()
    {
        using namespace TraceFormat;
        // The casts below give each cell the int type of this column; an enumerator would carry
        // its own type.
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const QString dash = QStringLiteral("\u2014");
        QTest::newRow("NaN") << int(LogMag) << kNaN << dash;
        QTest::newRow("infinite LOGMAG") << int(LogMag) << kInf << dash;
        // An infinite SWR is a real result for a reflection magnitude of 1 or more, so it gets its
        // own text, while an infinite level is shown as a dash.
        QTest::newRow("infinite SWR") << int(Swr) << kInf << QStringLiteral("\u221E (|\u0393| \u2265 1)");
        QTest::newRow("LOGMAG") << int(LogMag) << -3.14159 << "-3.14 dB";
        QTest::newRow("RETURN LOSS") << int(ReturnLoss) << 20.0 << "20.00 dB";
        QTest::newRow("MISMATCH LOSS") << int(MismatchLoss) << 0.5 << "0.50 dB";
        QTest::newRow("GAIN") << int(Gain) << 12.3456 << "12.35 dB";
        QTest::newRow("PHASE") << int(Phase) << 45.678 << QStringLiteral("45.68\u00B0");
        QTest::newRow("UNWRAPPED PHASE") << int(UnwrappedPhase) << -720.0 << QStringLiteral("-720.00\u00B0");
        QTest::newRow("Z PHASE") << int(ZPhase) << 90.0 << QStringLiteral("90.00\u00B0");
        QTest::newRow("SWR") << int(Swr) << 1.23456 << "1.235";
        QTest::newRow("LINEAR") << int(Linear) << 0.5 << "0.5000";
        QTest::newRow("REAL") << int(Real) << -0.25 << "-0.2500";
        QTest::newRow("IMAG") << int(Imag) << 1.0 << "1.0000";
        QTest::newRow("Q FACTOR") << int(QFactor) << 12.3456 << "12.35";
        // Formats without a fixed number of decimals get four significant digits and a prefix, as
        // the rows from here on show.
        QTest::newRow("DELAY") << int(Delay) << 1.5e-9 << "1.500 ns";
        QTest::newRow("RESISTANCE") << int(Resistance) << 50.0 << QStringLiteral("50.00 \u03A9");
        QTest::newRow("SERIES L") << int(SeriesL) << 1e-8 << "10.00 nH";
        QTest::newRow("CONDUCTANCE") << int(Conductance) << 0.02 << "20.00 mS";
        QTest::newRow("SMITH") << int(Smith) << 0.5 << "500.0 m";
        // The unit falls back to dB but the number does not follow the two decimals of LogMag,
        // which would read 5.00 dB.
        QTest::newRow("unknown id uses LOGMAG unit") << 99 << 5.0 << "5.000 dB";
    }

    void formatMarkerValue()
    {
        QFETCH(int, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(::formatMarkerValue(format, value), expected);
    }

    void formatImpedanceReadout_data()
    {
        using namespace SmithReadoutMode;
        QTest::addColumn<int>("param");
        QTest::addColumn<C>("s");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        const C z50j100(0.5, 0.5); // reflection: Z = 50 + 100j, Y = 0.004 − 0.008j
        QTest::newRow("S=0 R+jX") << 0 << C(0, 0) << int(RPlusJX) << QStringLiteral("50.00 + j0.00 \u03A9");
        // A reactance of zero is neither an inductance nor a capacitance, so the bracket holds a
        // dash while the impedance itself is still shown.
        QTest::newRow("S=0 R+L/C") << 0 << C(0, 0) << int(RPlusLC) << QStringLiteral("50.00 + j0.00 \u03A9 (\u2014)");
        QTest::newRow("S=j R+L/C") << 0 << C(0, 1) << int(RPlusLC)
                                   << QStringLiteral("0.00 + j50.00 \u03A9 (7.96 \u00B5H)");
        // The sign of X selects the component. For -50 ohm at 1 MHz it is a capacitance, 1 / (2π *
        // 1e6 * 50) = 3.18 nF. The parameter is S22 here, read as a reflection like S11.
        QTest::newRow("S=-j R+L/C") << 3 << C(0, -1) << int(RPlusLC)
                                    << QStringLiteral("0.00 \u2212 j50.00 \u03A9 (3.18 nF)");
        QTest::newRow("R+L/C") << 0 << z50j100 << int(RPlusLC)
                               << QStringLiteral("50.00 + j100.00 \u03A9 (15.9 \u00B5H)");
        // An unknown mode behaves like R + L/C.
        QTest::newRow("unknown mode") << 0 << z50j100 << 42 << QStringLiteral("50.00 + j100.00 \u03A9 (15.9 \u00B5H)");
        QTest::newRow("R+jX") << 0 << z50j100 << int(RPlusJX) << QStringLiteral("50.00 + j100.00 \u03A9");
        QTest::newRow("G+jB") << 0 << z50j100 << int(GPlusJB) << QStringLiteral("4.00 mS \u2212 j8.00 mS");
        QTest::newRow("G+jB S=0") << 0 << C(0, 0) << int(GPlusJB) << QStringLiteral("20.0 mS + j0 S");
        // The parallel parts are the reciprocals of the admittance: 1 / 0.004 = 250 and 1 / 0.008
        // = 125. At 1 MHz, 125 ohm corresponds to the 19.9 µH of the Rp + L/C row.
        QTest::newRow("Rp+jXp") << 0 << z50j100 << int(ParallelRPlusJX)
                                << QStringLiteral("250.00 \u2225 +j125.00 \u03A9");
        QTest::newRow("Rp+L/C") << 0 << z50j100 << int(ParallelRPlusLC)
                                << QStringLiteral("250.00 \u03A9 \u2225 19.9 \u00B5H");
        QTest::newRow("Lin angle") << 0 << z50j100 << int(LinearAngle) << QStringLiteral("0.7071 \u2220 45.00\u00B0");
        QTest::newRow("Log angle") << 0 << z50j100 << int(LogAngle) << QStringLiteral("-3.01 dB \u2220 45.00\u00B0");
        QTest::newRow("Re+Im") << 0 << z50j100 << int(RealImag) << QStringLiteral("0.5000 + j0.5000");
        QTest::newRow("Re-Im") << 0 << C(0.5, -0.5) << int(RealImag) << QStringLiteral("0.5000 \u2212 j0.5000");
        // The level is held at the -240 dB floor, so a zero S gives a number and not minus
        // infinity.
        QTest::newRow("Log angle S=0") << 0 << C(0, 0) << int(LogAngle)
                                       << QStringLiteral("-240.00 dB \u2220 0.00\u00B0");
        // Transmissions use a different rule from reflections. The result agrees with an impedance
        // in series between two 50 ohm ports, 100 * (1 - S) / S = 100; taken as a reflection, S =
        // 0.5 would give 150.
        QTest::newRow("through S21") << 1 << C(0.5, 0) << int(RPlusJX) << QStringLiteral("100.00 + j0.00 \u03A9");
        QTest::newRow("through S12") << 2 << C(0.5, 0) << int(RPlusJX) << QStringLiteral("100.00 + j0.00 \u03A9");
        // What cannot be computed reads "—", never "nan" or "inf".
        const double nan = std::nan("");
        // Taking the modes from the list itself means that a mode added there is tested for NaN as
        // well.
        for (const SmithReadoutModeName &m : ::smithReadoutModeNames()) {
            QTest::addRow("NaN point, %s", qPrintable(m.label)) << 0 << C(nan, nan) << m.mode << QStringLiteral("\u2014");
            QTest::addRow("NaN imaginary part, %s", qPrintable(m.label)) << 1 << C(0.5, nan) << m.mode
                                                                       << QStringLiteral("\u2014");
        }
        QTest::newRow("open R+jX") << 0 << C(1, 0) << int(RPlusJX) << QStringLiteral("\u2014");
        QTest::newRow("open R+L/C") << 0 << C(1, 0) << int(RPlusLC) << QStringLiteral("\u2014");
        // Magnitude and angle come straight from S, so an open that has no finite impedance can
        // still be shown in this mode.
        QTest::newRow("open Lin angle") << 0 << C(1, 0) << int(LinearAngle) << QStringLiteral("1.0000 \u2220 0.00\u00B0");
        QTest::newRow("no transmission R+jX") << 1 << C(0, 0) << int(RPlusJX) << QStringLiteral("\u2014");
    }

    void formatImpedanceReadout()
    {
        QFETCH(int, param);
        QFETCH(C, s);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(::formatImpedanceReadout(pointWith(param, s), param, mode), expected);
    }

    // An ideal open has no finite impedance; the read-out is still a text,
    // and never a "nan" or "inf".
    void idealOpenReadout()
    {
        // Covers the modes whose exact text for an open is not fixed in the table above, such as
        // the admittance ones.
        for (const SmithReadoutModeName &m : ::smithReadoutModeNames()) {
            const QString text = ::formatImpedanceReadout(pointWith(0, C(1, 0)), 0, m.mode);
            QVERIFY(!text.isEmpty());
            QVERIFY2(!text.contains(QLatin1String("nan")) && !text.contains(QLatin1String("inf")), qPrintable(text));
        }
    }

    void reactanceComponent_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        const QString dash = QStringLiteral("\u2014");
        QTest::newRow("inductive") << 50.0 << 1e6 << QStringLiteral("7.96 \u00B5H") << QStringLiteral("L 7.96 \u00B5H");
        QTest::newRow("capacitive") << -50.0 << 1e6 << "3.18 nF"
                                    << "C 3.18 nF";
        QTest::newRow("X = 0") << 0.0 << 1e6 << dash << dash;
        // A reactance this small is treated as zero; 5e-10 ohm at 1 MHz would otherwise show up as
        // a meaningless tiny inductance.
        QTest::newRow("negligible X") << 5e-10 << 1e6 << dash << dash;
        // Both component formulas need a positive frequency, so zero, negative and NaN frequencies
        // give a dash.
        QTest::newRow("f = 0") << 50.0 << 0.0 << dash << dash;
        QTest::newRow("negative f") << 50.0 << -1e6 << dash << dash;
        QTest::newRow("NaN X") << kNaN << 1e6 << dash << dash;
        QTest::newRow("NaN f") << 50.0 << kNaN << dash << dash;
    }

    void reactanceComponent()
    {
        QFETCH(double, x);
        QFETCH(double, frequency);
        QFETCH(QString, value);
        QFETCH(QString, text);
        // The two functions differ only by the leading L or C. When there is no component the
        // letter is dropped too, and both return the bare dash.
        QCOMPARE(reactanceComponentValue(x, frequency), value);
        QCOMPARE(reactanceComponentText(x, frequency), text);
    }

    void smithReadoutModeNames()
    {
        const QStringList labels{"R + L/C",
                                 "R + jX",
                                 "G + jB",
                                 "Rp + jXp",
                                 "Rp + L/C",
                                 QStringLiteral("Lin \u2220"),
                                 QStringLiteral("Log \u2220"),
                                 "Re + Im"};
        const QList<SmithReadoutModeName> &names = ::smithReadoutModeNames();
        QCOMPARE(names.size(), labels.size());
        // Each entry's mode number must equal its position, so a list index can serve as the mode.
        // Inserting or reordering entries would shift the meaning of stored indices.
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(names[i].mode, i);
            QCOMPARE(names[i].label, labels[i]);
        }
        // Compares addresses: repeated calls must hand out the same list, so a reference kept by a
        // caller does not refer to a temporary copy.
        QCOMPARE(&::smithReadoutModeNames(), &names);
    }
};

// Runs without a GUI application, as the code under test only handles numbers and text.
QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
