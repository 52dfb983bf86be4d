/*
 * Reads and writes the numbers of a double spin box. Typed text is judged by validate and turned
 * into a value by valueFromText; both use parseScaleText, so they agree on what a number is.
 * textFromValue writes exponents in a form that parseScaleText reads back.
 */
#include "ui/scalespinbox.h"

#include <QRegularExpression>

namespace {

// Enough for 1e-12 with six significant digits; QDoubleSpinBox rounds every
// value to its decimals.
constexpr int storedDecimals = 20;
constexpr int shownDigits = 6;

// completeNumber lets through only letters that have a case here, so both lists change together: a
// letter added to the pattern alone would multiply by 1.
double prefixFactor(QChar prefix)
{
    switch (prefix.unicode()) {
    case u'f':
        return 1e-15;
    case u'p':
        return 1e-12;
    case u'n':
        return 1e-9;
    case u'u':
    case u'\u00B5':
        return 1e-6;
    case u'm':
        return 1e-3;
    case u'k':
        return 1e3;
    case u'M':
        return 1e6;
    case u'G':
        return 1e9;
    case u'T':
        return 1e12;
    default:
        return 1.0;
    }
}

const QRegularExpression &completeNumber()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*([fpnu\u00B5mkMGT]?)\\s*$"));
    return re;
}

// What a number looks like while it is being typed.
const QRegularExpression &partialNumber()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*[+-]?\\d*\\.?\\d*(?:[eE][+-]?\\d*)?\\s*[fpnu\u00B5mkMGT]?\\s*$"));
    return re;
}

} // namespace

ScaleSpinBox::ScaleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(storedDecimals);
}

bool ScaleSpinBox::parseScaleText(const QString &text, double *value)
{
    const QRegularExpressionMatch m = completeNumber().match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // An exponent too large for a double, such as 1e400, matches the pattern but fails here.
    const double number = m.captured(1).toDouble(&ok);
    if (!ok)
        return false;
    const QString prefix = m.captured(2);
    *value = number * (prefix.isEmpty() ? 1.0 : prefixFactor(prefix.at(0)));
    return true;
}

QString ScaleSpinBox::textFromValue(double value) const
{
    return QString::number(value, 'g', shownDigits);
}

double ScaleSpinBox::valueFromText(const QString &text) const
{
    double value = 0.0;
    if (!parseScaleText(text, &value))
        return this->value();
    return value;
}

QValidator::State ScaleSpinBox::validate(QString &input, int &) const
{
    double value = 0.0;
    // A number out of range stays Intermediate, since more typing can bring it in: with a minimum
    // of 10, 15 starts as 1.
    if (parseScaleText(input, &value))
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    return partialNumber().match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}
