/*
 * Turns measured values and frequencies into display text, and reads typed frequencies back as
 * hertz. The formatters hand NaN and infinities to a shared helper first, then pick a scale from
 * the absolute value, so the sign never affects the choice. The parser moves one position through
 * the trimmed text, over number, exponent and unit in that order, and reports success only once
 * the final product is known to be finite.
 */
#include "core/valuetext.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace {

struct SiPrefix {
    double factor;
    const char16_t *prefix;
};

// Largest factor first.
constexpr SiPrefix kSiPrefixes[] = {
    {1e12, u"T"}, {1e9, u"G"},       {1e6, u"M"},  {1e3, u"k"},   {1, u""},
    {1e-3, u"m"}, {1e-6, u"\u00B5"}, {1e-9, u"n"}, {1e-12, u"p"}, {1e-15, u"f"},
};

// A value just below a prefix boundary that would round up to it takes the
// larger prefix: 999.9996 is shown as 1.000 k.
constexpr double kPrefixTolerance = 0.9999995;

// The text of a value that has no number to show, or an empty text.
QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("\u2014");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("\u221E") : QStringLiteral("\u2212\u221E");
    return QString();
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Unlike QChar::isDigit, this rejects digits of other scripts, which the exponent loop's
// subtraction of '0' would turn into wrong numbers.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Returns text.size() when only blanks are left, so callers check the result before they index
// with it.
qsizetype skipBlanks(const QString &text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;
    return pos;
}

// The multiplier of the unit after a number: nothing, "hz", or k/m/g with an
// optional "hz" (blanks allowed before the unit and before "hz"); 0 when the
// rest is anything else.
double unitMultiplier(const QString &rest)
{
    const QString unit = rest.toLower();
    qsizetype pos = skipBlanks(unit, 0);
    double multiplier = 1.0;
    if (pos < unit.size()) {
        const QChar c = unit.at(pos);
        if (c == QLatin1Char('k'))
            multiplier = 1e3;
        else if (c == QLatin1Char('m'))
            multiplier = 1e6;
        else if (c == QLatin1Char('g'))
            multiplier = 1e9;
        // A multiplier still at 1 means no prefix letter was found, so pos stays put and the tail
        // is compared whole. For " GHz" the g is consumed and "hz" remains, giving 1e9.
        if (multiplier != 1.0)
            pos = skipBlanks(unit, pos + 1);
    }
    const QStringView tail = QStringView(unit).mid(pos).trimmed();
    if (tail.isEmpty() || tail == QLatin1String("hz"))
        return multiplier;
    return 0.0;
}

} // namespace

QString formatQuantity(double value, const QString &unit, int digits)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Zero lies below every factor in the table and would otherwise end up in exponent form.
    if (value == 0.0)
        return (QStringLiteral("0 ") + unit).trimmed();

    const double magnitude = std::abs(value);
    for (const SiPrefix &p : kSiPrefixes) {
        if (magnitude < p.factor * kPrefixTolerance)
            continue;
        const double scaled = value / p.factor;
        const double scaledMagnitude = std::abs(scaled);
        // Digits before the point count towards the total: 12340 with digits 4 scales to 12.34,
        // which leaves two decimals and gives "12.34 k". With fewer digits than the integer part
        // has, decimals stop at 0 and the integer part stays whole.
        const int integerDigits = scaledMagnitude >= 100 ? 3 : scaledMagnitude >= 10 ? 2 : 1;
        const int decimals = std::max(0, digits - integerDigits);
        return (QString::number(scaled, 'f', decimals) + QLatin1Char(' ') + QString::fromUtf16(p.prefix) + unit)
            .trimmed();
    }
    // Reached only below the smallest prefix: 2e-17 with digits 3 gives "2.00e-17", one digit
    // standing before the point.
    return (QString::number(value, 'e', std::max(0, digits - 1)) + QLatin1Char(' ') + unit).trimmed();
}

QString formatFrequency(double hz, int decimals)
{
    if (!std::isfinite(hz))
        return nonFiniteText(hz);
    const double magnitude = std::abs(hz);
    if (magnitude >= 1e9)
        return QString::number(hz / 1e9, 'f', std::min(decimals, 6)) + QStringLiteral(" GHz");
    if (magnitude >= 1e6)
        return QString::number(hz / 1e6, 'f', std::min(decimals, 6)) + QStringLiteral(" MHz");
    if (magnitude >= 1e3)
        return QString::number(hz / 1e3, 'f', std::min(decimals, 3)) + QStringLiteral(" kHz");
    return QString::number(hz, 'f', 0) + QStringLiteral(" Hz");
}

QString formatFrequencyCompact(double hz)
{
    if (!std::isfinite(hz))
        return nonFiniteText(hz);
    const double magnitude = std::abs(hz);
    double scaled;
    int decimals;
    QChar letter;
    if (magnitude >= 1e9) {
        scaled = hz / 1e9;
        decimals = 3;
        letter = QLatin1Char('G');
    } else if (magnitude >= 1e6) {
        scaled = hz / 1e6;
        decimals = 3;
        letter = QLatin1Char('M');
    } else if (magnitude >= 1e3) {
        scaled = hz / 1e3;
        decimals = 2;
        letter = QLatin1Char('k');
    } else {
        return QString::number(hz, 'f', 0);
    }
    QString text = QString::number(scaled, 'f', decimals);
    // Stripping zeros cannot eat into the integer part, because the text has two or three decimals
    // and the loop stops at the point: "100.000" becomes "100." and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + letter;
}

// Zero and negative frequencies are valid results, so only ok tells a typed "0" from a failure,
// and range checks are left to the caller.
double parseFrequencyText(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;

    qsizetype pos = 0;
    if (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-'))
        ++pos;
    while (pos < t.size() && (isAsciiDigit(t.at(pos)) || t.at(pos) == QLatin1Char('.')))
        ++pos;
    if (pos == 0)
        return 0.0;
    bool numberOk = false;
    double value = t.left(pos).toDouble(&numberOk);
    if (!numberOk)
        return 0.0;

    if (pos < t.size() && (t.at(pos) == QLatin1Char('e') || t.at(pos) == QLatin1Char('E'))) {
        ++pos;
        int sign = 1;
        if (pos < t.size() && (t.at(pos) == QLatin1Char('+') || t.at(pos) == QLatin1Char('-'))) {
            sign = t.at(pos) == QLatin1Char('-') ? -1 : 1;
            ++pos;
        }
        // Capped: beyond this the result is 0 or infinite anyway.
        constexpr int kExponentCap = 100000;
        int exponent = 0;
        while (pos < t.size() && isAsciiDigit(t.at(pos))) {
            // Clamping at every digit keeps the intermediate product near a million at most, so a
            // long run of digits cannot overflow the int.
            exponent = std::min(kExponentCap, exponent * 10 + (t.at(pos).unicode() - '0'));
            ++pos;
        }
        value *= std::pow(10.0, sign * exponent);
    }

    const double multiplier = unitMultiplier(t.mid(pos));
    if (multiplier == 0.0)
        return 0.0;
    value *= multiplier;
    // Catches results too large for a double, such as "1e400".
    if (!std::isfinite(value))
        return 0.0;
    if (ok)
        *ok = true;
    return value;
}
