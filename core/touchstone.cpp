#include "core/touchstone.h"

#include <QDateTime>
#include <QtAlgorithms>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;
constexpr double kDbFloor = 1e-15; // a zero value is written as -300 dB
// Room for any one number text: the longest the writers make is 24
// characters ("-1.2345678901234567e-308").
constexpr int kNumberCapacity = 32;
// The longest texts of the three number forms: 'g' 17 (frequency), 'e' 9
// (Touchstone values) and 'g' 12 (CSV values), each with its separator.
constexpr int kFrequencyBound = 25;
constexpr int kValueBound = 18;
constexpr int kCsvValueBound = 20;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether value may lie exactly half-way between two numbers of
// `significant` digits: then its next digit is a 5.
bool mayBeTie(double value, int significant)
{
    char buffer[48];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant);
    const char *e = std::find(buffer, r.ptr, 'e');
    return r.ec != std::errc() || e == buffer || e[-1] == '5';
}

// Whether rounding a finite value to `significant` digits may meet an exact
// tie, that is whether its exact decimal value has significant + 1 digits.
// Nearly every measured value has far more: a value N·2^-k (N odd) has the
// digits of N·5^k. An integer below 10^significant has no more than
// `significant` digits; larger integers are taken as possible ties.
bool mayBeExactTie(double value, int significant)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int field = int((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int exponent = field - 1075;
    if (field == 0)
        exponent = -1074; // subnormal
    else
        mantissa |= std::uint64_t(1) << 52;
    if (mantissa == 0)
        return false;
    const int zeros = int(qCountTrailingZeroBits(mantissa));
    mantissa >>= zeros;
    exponent += zeros;
    if (exponent >= 0)
        return significant > 22 || std::abs(value) >= kPowersOfTen[significant];
    // N·5^k has at least k·log10(5) digits.
    const int k = -exponent;
    constexpr double kLog10Of5 = 0.69897000433601886;
    if (k * kLog10Of5 >= significant + 1)
        return false;
#ifdef __SIZEOF_INT128__
    // N·5^k < 2^53·5^31 < 2^128; k < 26 for every form written here.
    using Wide = unsigned __int128;
    struct Powers {
        Wide five[32];
        Wide ten[39];
    };
    static constexpr Powers kPowers = [] {
        Powers p{};
        p.five[0] = 1;
        for (int i = 1; i < 32; ++i)
            p.five[i] = p.five[i - 1] * 5;
        p.ten[0] = 1;
        for (int i = 1; i < 39; ++i)
            p.ten[i] = p.ten[i - 1] * 10;
        return p;
    }();
    if (significant + 1 < 39 && k < 32) {
        const Wide digits = Wide(mantissa) * kPowers.five[k];
        return digits >= kPowers.ten[significant] && digits < kPowers.ten[significant + 1];
    }
#endif
    return true;
}

// Writes value as QString::number(value, form, precision) writes it, for the
// forms 'e' and 'g', and returns the end. std::to_chars writes the same text
// many times faster and without an allocation (a long sweep is written after
// every sweep while auto-save is on). The texts differ only where the value
// lies exactly half-way between two candidates (to_chars rounds to even, Qt
// away from zero) and for non-finite values; those take Qt's way.
char *writeNumber(char *out, double value, char form, int precision)
{
    const int significant = form == 'e' ? precision + 1 : precision;
    const std::chars_format format = form == 'e' ? std::chars_format::scientific : std::chars_format::general;
    if (std::isfinite(value) && (!mayBeExactTie(value, significant) || !mayBeTie(value, significant))) {
        if (value == 0.0)
            value = 0.0; // Qt writes a negative zero without its sign
        const std::to_chars_result r = std::to_chars(out, out + kNumberCapacity, value, format, precision);
        if (r.ec == std::errc())
            return r.ptr;
    }
    const QByteArray qt = QString::number(value, form, precision).toLatin1();
    const qsizetype length = std::min<qsizetype>(qt.size(), kNumberCapacity);
    std::memcpy(out, qt.constData(), size_t(length));
    return out + length;
}

char *writeFrequency(char *out, double hz)
{
    return writeNumber(out, hz, 'g', 17);
}

// " first second" of one value pair.
char *writePair(char *out, std::complex<double> value, TouchstoneFormat format)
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
    *out++ = ' ';
    out = writeNumber(out, first, 'e', 9);
    *out++ = ' ';
    return writeNumber(out, second, 'e', 9);
}

// Appends lines through a raw cursor into room made for the longest line,
// so that no number goes through a size check or a UTF-16 string.
class LineWriter {
public:
    LineWriter(QByteArray &text, qsizetype expectedLines, qsizetype lineBound)
        : m_text(text),
          m_used(text.size()),
          m_bound(lineBound)
    {
        m_text.resize(m_used + expectedLines * lineBound + kNumberCapacity);
    }
    ~LineWriter() { m_text.resize(m_used); }
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // The cursor, with room for one line after it (and for the end of the
    // range the last number's std::to_chars is given).
    char *lineStart()
    {
        if (m_text.size() - m_used < m_bound + kNumberCapacity)
            m_text.resize(std::max(2 * m_text.size(), m_used + m_bound + kNumberCapacity));
        return m_text.data() + m_used;
    }
    void lineEnd(const char *cursor) { m_used = cursor - m_text.constData(); }

private:
    QByteArray &m_text;
    qsizetype m_used;
    qsizetype m_bound;
};

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Appends the data lines of a Touchstone text (ASCII).
void appendTouchstoneLines(QByteArray &text, const QList<SweepPoint> &points, TouchstoneFormat format, bool s2p,
                           bool twoPort)
{
    LineWriter writer(text, points.size(), kFrequencyBound + (s2p ? 8 : 2) * kValueBound + 1);
    for (const SweepPoint &p : points) {
        char *out = writer.lineStart();
        out = writeFrequency(out, p.frequency);
        out = writePair(out, p.s11, format);
        if (s2p) {
            out = writePair(out, p.s21, format);
            out = writePair(out, twoPort ? p.s12 : p.s21, format);
            out = writePair(out, twoPort ? p.s22 : std::complex<double>(), format);
        }
        *out++ = '\n';
        writer.lineEnd(out);
    }
}

QByteArray exportTouchstoneUtf8(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                                const QStringList &commentLines, bool s2p, bool twoPort)
{
    QByteArray text = writeTouchstone(format, referenceImpedance, commentLines).toUtf8();
    appendTouchstoneLines(text, points, format, s2p, twoPort);
    return text;
}

QString exportTouchstone(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                         const QStringList &commentLines, bool s2p, bool twoPort)
{
    QByteArray lines;
    appendTouchstoneLines(lines, points, format, s2p, twoPort);
    return writeTouchstone(format, referenceImpedance, commentLines) + QString::fromLatin1(lines);
}

} // namespace

void formatValuePair(QString &text, std::complex<double> value, TouchstoneFormat format)
{
    char buffer[2 * (kNumberCapacity + 1)];
    const char *end = writePair(buffer, value, format);
    text += QLatin1String(buffer, int(end - buffer));
}

QString writeTouchstone(TouchstoneFormat format, double referenceImpedance, const QStringList &commentLines)
{
    QString text =
        QStringLiteral("! Pelorix ") + QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n');
    for (const QString &line : commentLines)
        text += QStringLiteral("! ") + oneLine(line) + QLatin1Char('\n');
    const char *name = format == TouchstoneFormat::MA ? "MA" : format == TouchstoneFormat::DB ? "DB" : "RI";
    text += QStringLiteral("# Hz S ") + QLatin1String(name) + QStringLiteral(" R ")
        + QString::number(referenceImpedance, 'g', 12) + QLatin1Char('\n');
    return text;
}

QString exportS1p(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                  const QStringList &commentLines)
{
    return exportTouchstone(points, referenceImpedance, format, commentLines, false, false);
}

QString exportS2p(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                  const QStringList &commentLines, bool twoPort)
{
    return exportTouchstone(points, referenceImpedance, format, commentLines, true, twoPort);
}

QByteArray exportS1pUtf8(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                         const QStringList &commentLines)
{
    return exportTouchstoneUtf8(points, referenceImpedance, format, commentLines, false, false);
}

QByteArray exportS2pUtf8(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                         const QStringList &commentLines, bool twoPort)
{
    return exportTouchstoneUtf8(points, referenceImpedance, format, commentLines, true, twoPort);
}

QString exportCsv(const QList<SweepPoint> &points, bool twoPort)
{
    QByteArray text = twoPort
        ? QByteArrayLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im,S12 Re,S12 Im,S22 Re,S22 Im\n")
        : QByteArrayLiteral("Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im\n");
    {
        LineWriter writer(text, points.size(), kFrequencyBound + (twoPort ? 8 : 4) * kCsvValueBound + 1);
        // Each row is "%1,%2,%3,%4,%5", followed by ",%1,%2,%3,%4" for two-port.
        for (const SweepPoint &p : points) {
            char *out = writer.lineStart();
            auto add = [&out](double v) {
                *out++ = ',';
                out = writeNumber(out, v, 'g', 12);
            };
            out = writeFrequency(out, p.frequency);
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
            *out++ = '\n';
            writer.lineEnd(out);
        }
    }
    return QString::fromLatin1(text);
}
