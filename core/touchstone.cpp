#include "core/touchstone.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;
constexpr double kDbFloor = 1e-15;   // a zero value is written as -300 dB
constexpr int kHeaderLineCapacity = 48;
constexpr int kOnePortLineCapacity = 64;
constexpr int kTwoPortLineCapacity = 160;

QString frequencyText(double hz)
{
    return QString::number(hz, 'g', 17);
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
        text += frequencyText(p.frequency);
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
    text += QString::number(first, 'e', 9);
    text += QLatin1Char(' ');
    text += QString::number(second, 'e', 9);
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
    auto g12 = [](double v) { return QString::number(v, 'g', 12); };
    for (const SweepPoint &p : points) {
        text += QStringLiteral("%1,%2,%3,%4,%5")
                    .arg(frequencyText(p.frequency), g12(p.s11.real()), g12(p.s11.imag()),
                         g12(p.s21.real()), g12(p.s21.imag()));
        if (twoPort) {
            text += QStringLiteral(",%1,%2,%3,%4")
                        .arg(g12(p.s12.real()), g12(p.s12.imag()), g12(p.s22.real()),
                             g12(p.s22.imag()));
        }
        text += QLatin1Char('\n');
    }
    return text;
}
