#include "core/touchstone.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;
constexpr double kDbFloor = 1e-15;   // a zero value is written as -300 dB
constexpr int kHeaderLineCapacity = 48;
constexpr int kOnePortLineCapacity = 64;
constexpr int kTwoPortLineCapacity = 160;

// Whether value may lie exactly half-way between two numbers of
// `significant` digits: then its next digit is a 5.
bool mayBeTie(double value, int significant)
{
    char buffer[48];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                 std::chars_format::scientific, significant);
    const char *e = std::find(buffer, r.ptr, 'e');
    return r.ec != std::errc() || e == buffer || e[-1] == '5';
}

// Appends value as QString::number(value, form, precision) writes it, for
// the forms 'e' and 'g'. std::to_chars writes the same text several times
// faster and without an allocation (a long sweep is written after every
// sweep while auto-save is on); only non-finite values and possible ties,
// which to_chars rounds to even and Qt away from zero, take Qt's way.
void appendNumber(QString &text, double value, char form, int precision)
{
    const int significant = form == 'e' ? precision + 1 : precision;
    if (std::isfinite(value) && !mayBeTie(value, significant)) {
        if (value == 0.0)
            value = 0.0;   // Qt writes a negative zero without its sign
        char buffer[40];
        const std::chars_format format =
            form == 'e' ? std::chars_format::scientific : std::chars_format::general;
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
        if (r.ec == std::errc()) {
            text += QLatin1String(buffer, int(r.ptr - buffer));
            return;
        }
    }
    text += QString::number(value, form, precision);
}

void appendFrequency(QString &text, double hz)
{
    appendNumber(text, hz, 'g', 17);
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString exportTouchstone(const QList<SweepPoint> &points, double referenceImpedance,
                         TouchstoneFormat format, const QStringList &commentLines,
                         bool s2p, bool twoPort)
{
    QString text;
    text.reserve(kHeaderLineCapacity * (commentLines.size() + 2)
                 + (s2p ? kTwoPortLineCapacity : kOnePortLineCapacity) * points.size());
    text += writeTouchstone(format, referenceImpedance, commentLines);
    for (const SweepPoint &p : points) {
        appendFrequency(text, p.frequency);
        formatValuePair(text, p.s11, format);
        if (s2p) {
            formatValuePair(text, p.s21, format);
            formatValuePair(text, twoPort ? p.s12 : p.s21, format);
            formatValuePair(text, twoPort ? p.s22 : std::complex<double>(), format);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

void formatValuePair(QString &text, std::complex<double> value, TouchstoneFormat format)
{
    const double re = value.real();
    const double im = value.imag();
    double first = re;
    double second = im;
    if (format == TouchstoneFormat::MA) {
        first = std::hypot(re, im);
        second = std::atan2(im, re) * kRadToDeg;
    } else if (format == TouchstoneFormat::DB) {
        first = 20.0 * std::log10(std::max(std::hypot(re, im), kDbFloor));
        second = std::atan2(im, re) * kRadToDeg;
    }
    text += QLatin1Char(' ');
    appendNumber(text, first, 'e', 9);
    text += QLatin1Char(' ');
    appendNumber(text, second, 'e', 9);
}

QString writeTouchstone(TouchstoneFormat format, double referenceImpedance,
                        const QStringList &commentLines)
{
    QString text = QStringLiteral("! Pelorix ")
                   + QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n');
    for (const QString &line : commentLines)
        text += QStringLiteral("! ") + oneLine(line) + QLatin1Char('\n');
    const char *name = format == TouchstoneFormat::MA ? "MA"
                       : format == TouchstoneFormat::DB ? "DB"
                                                        : "RI";
    text += QStringLiteral("# Hz S ") + QLatin1String(name) + QStringLiteral(" R ")
            + QString::number(referenceImpedance, 'g', 12) + QLatin1Char('\n');
    return text;
}

QString exportS1p(const QList<SweepPoint> &points, double referenceImpedance,
                  TouchstoneFormat format, const QStringList &commentLines)
{
    return exportTouchstone(points, referenceImpedance, format, commentLines, false, false);
}

QString exportS2p(const QList<SweepPoint> &points, double referenceImpedance,
                  TouchstoneFormat format, const QStringList &commentLines, bool twoPort)
{
    return exportTouchstone(points, referenceImpedance, format, commentLines, true, twoPort);
}

QString exportCsv(const QList<SweepPoint> &points, bool twoPort)
{
    QString text = QStringLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im");
    if (twoPort)
        text += QStringLiteral(",S12 Re,S12 Im,S22 Re,S22 Im");
    text += QLatin1Char('\n');
    text.reserve(text.size() + (twoPort ? kTwoPortLineCapacity : kOnePortLineCapacity) * points.size());
    // Each row is "%1,%2,%3,%4,%5", followed by ",%1,%2,%3,%4" for two-port.
    auto add = [&text](double v) {
        text += QLatin1Char(',');
        appendNumber(text, v, 'g', 12);
    };
    for (const SweepPoint &p : points) {
        appendFrequency(text, p.frequency);
        add(p.s11.real());
        add(p.s11.imag());
        add(p.s21.real());
        add(p.s21.imag());
        if (twoPort) {
            add(p.s12.real());
            add(p.s12.imag());
            add(p.s22.real());
            add(p.s22.imag());
        }
        text += QLatin1Char('\n');
    }
    return text;
}
