/*
 * Lets a number outside the range stay in the box while it is typed and limits it afterwards.
 * validate() asks Qt first and softens a refusal only for a complete number beyond a limit;
 * fixup() then replaces such text with the nearest limit. Both read the text through the same two
 * helpers, so they agree on what a number is.
 */
#include "ui/numberentry.h"

#include <QLocale>
#include <algorithm>

namespace {

// The number in a box's text, without its prefix, suffix and blanks.
QString numberPart(const QString &input, const QString &prefix, const QString &suffix)
{
    QStringView text(input);
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text = text.mid(prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    return text.trimmed().toString();
}

// A complete plain number: digits with at most one point and at most
// `decimals` digits after it, a leading minus only where negatives exist.
bool plainNumber(const QString &text, int decimals, bool signAllowed, double *value)
{
    qsizetype pos = 0;
    if (signAllowed && pos < text.size() && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+')))
        ++pos;
    int digits = 0;
    // Stays -1 until a point is seen, then counts the digits after it; a second point is refused.
    int fraction = -1;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c == QLatin1Char('.') && fraction < 0 && decimals > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    // A lone sign or point has no digits. With two decimals allowed, "1.234" counts three and
    // fails.
    if (digits == 0 || fraction > decimals)
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

void commaAsPoint(QString &input)
{
    input.replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

NumberEntrySpinBox::NumberEntrySpinBox(QWidget *parent) : QSpinBox(parent)
{
    setLocale(QLocale::c());
}

QValidator::State NumberEntrySpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    double v = 0;
    // Invalid would drop the keystroke, while Intermediate keeps the text for fixup(). Letters or
    // a second point stay Invalid.
    if (plainNumber(numberPart(input, prefix(), suffix()), 0, minimum() < 0, &v) && (v > maximum() || v < minimum()))
        return QValidator::Intermediate;
    return state;
}

void NumberEntrySpinBox::fixup(QString &input) const
{
    double v = 0;
    if (plainNumber(numberPart(input, prefix(), suffix()), 0, minimum() < 0, &v)) {
        // Limited as a double before the cast, so a number too large for int never reaches it.
        const double bounded = std::clamp(v, double(minimum()), double(maximum()));
        input = prefix() + textFromValue(int(bounded)) + suffix();
        return;
    }
    QSpinBox::fixup(input);
}

NumberEntryDoubleSpinBox::NumberEntryDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // The C locale makes the box read and print the point as decimal separator.
    setLocale(QLocale::c());
}

QValidator::State NumberEntryDoubleSpinBox::validate(QString &input, int &pos) const
{
    // Changed in place before Qt checks it, so a typed "2,5" goes on as "2.5".
    commaAsPoint(input);
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    double v = 0;
    if (plainNumber(numberPart(input, prefix(), suffix()), decimals(), minimum() < 0, &v)
        && (v > maximum() || v < minimum()))
        return QValidator::Intermediate;
    return state;
}

void NumberEntryDoubleSpinBox::fixup(QString &input) const
{
    commaAsPoint(input);
    double v = 0;
    if (plainNumber(numberPart(input, prefix(), suffix()), decimals(), minimum() < 0, &v)) {
        // The prefix and suffix were cut off for reading and have to go back around the limited
        // number.
        input = prefix() + textFromValue(std::clamp(v, minimum(), maximum())) + suffix();
        return;
    }
    QDoubleSpinBox::fixup(input);
}
