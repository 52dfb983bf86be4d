/*
 * Turns the text lines of a coefficient listing into numeric tables, and builds and checks the
 * names used in port switching. parseFennixCoefficientRows strips remarks from a listing, passes a
 * '#' line to parseFennixOptionLine and hands data rows to RowParser. The option line has to come
 * before the data, because its unit and format are applied while a row is being taken. Rows
 * collect in the parser's own table, which is moved to the caller only after the listing has been
 * accepted.
 */
#include "calibration/fennixprotocol.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

const QRegularExpression &rowSeparators()
{
    static const QRegularExpression re(QStringLiteral("[\\s,]+"));
    return re;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool validColumnCount(qsizetype m)
{
    return m == 3 || m == 5 || m == 7 || m == 9;
}

// One value pair of a data row in the table's format; false when unusable.
bool pairValue(double a, double b, int format, std::complex<double> *value)
{
    switch (format) {
    case FennixMA:
        // std::polar is undefined for a negative magnitude, so such a pair is refused before the
        // call.
        if (a < 0.0)
            return false;
        *value = std::polar(a, b * DegreesToRadians);
        break;
    case FennixDB:
        *value = std::polar(std::pow(10.0, a / 20.0), b * DegreesToRadians);
        // The level is an amplitude in dB: -20 gives 10^(-20/20) = 0.1.
        break;
    default:
        *value = {a, b};
        break;
    }
    // Finite input can still overflow: 7000 dB asks for 10^350, which is infinite in a double.
    return std::isfinite(value->real()) && std::isfinite(value->imag());
}

// Without an option line, rows are read as GHz with real and imaginary parts.
struct RowParser {
    double multiplier = 1e9;
    int format = FennixRI;
    qsizetype columns = 0; // numbers per data row, fixed by the first
    FennixCoefficients table;

    bool take(const QString &row)
    {
        const QStringList parts = row.split(rowSeparators(), Qt::SkipEmptyParts);
        const qsizetype m = parts.size();
        // A row is one frequency plus one to four value pairs, hence an odd count from 3 to 9.
        if (!validColumnCount(m) || (columns != 0 && m != columns))
            return false;
        QList<double> numbers;
        numbers.reserve(m);
        for (const QString &part : parts) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return false;
            numbers.append(v);
        }
        const double f = numbers.first() * multiplier;
        // The product is tested again because scaling can overflow. Writing !(f > last) also
        // refuses a repeated frequency.
        if (!std::isfinite(f) || f < 0.0 || (!table.freqs.isEmpty() && !(f > table.freqs.last())))
            return false;
        // Pairs are gathered here first, so a bad later pair leaves the table's lists equal in
        // length.
        QList<std::complex<double>> values;
        for (qsizetype k = 1; k + 1 < m; k += 2) {
            std::complex<double> v;
            if (!pairValue(numbers[k], numbers[k + 1], format, &v))
                return false;
            values.append(v);
        }
        // The order of the targets is the column order: a five-column row fills s11 and s21 and
        // leaves the other two empty.
        QList<std::complex<double>> *targets[] = {&table.s11, &table.s21, &table.s12, &table.s22};
        for (qsizetype k = 0; k < values.size(); ++k)
            targets[k]->append(values[k]);
        table.freqs.append(f);
        columns = m;
        return true;
    }
};

} // namespace

bool parseFennixOptionLine(const QString &line, double *frequencyMultiplier, int *format, QString *error)
{
    // mid(1) drops the '#'. Words not known below are passed over, and of two units or two formats
    // the later one counts.
    const QStringList parts = line.mid(1).toUpper().split(whiteSpace(), Qt::SkipEmptyParts);
    double multiplier = 0.0;
    int code = -1;
    for (const QString &part : parts) {
        if (part == QLatin1String("HZ"))
            multiplier = 1.0;
        else if (part == QLatin1String("KHZ"))
            multiplier = 1e3;
        else if (part == QLatin1String("MHZ"))
            multiplier = 1e6;
        else if (part == QLatin1String("GHZ"))
            multiplier = 1e9;
        else if (part == QLatin1String("RI"))
            code = FennixRI;
        else if (part == QLatin1String("MA"))
            code = FennixMA;
        else if (part == QLatin1String("DB"))
            code = FennixDB;
    }
    // Unit and format must both be present; "# GHZ" alone is refused rather than completed from
    // the parser's defaults.
    if (multiplier == 0.0 || code < 0) {
        setError(error, QStringLiteral("Unsupported Fennix option line: %1").arg(line));
        return false;
    }
    if (frequencyMultiplier)
        *frequencyMultiplier = multiplier;
    if (format)
        *format = code;
    return true;
}

bool parseFennixCoefficientRows(const QStringList &lines, const QString &standard, FennixCoefficients *out,
                                QString *error)
{
    if (!out) {
        setError(error, QStringLiteral("Missing Fennix coefficient output target."));
        return false;
    }
    RowParser parser;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].section(QLatin1Char('!'), 0, 0).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("START")) || line.startsWith(QLatin1String("OPTION")))
            continue;
        // Lines after "END" are not looked at. A listing without it is read to its last line.
        if (line == QLatin1String("END"))
            break;
        bool valid = true;
        if (line.startsWith(QLatin1Char('#'))) {
            // A new unit or format after the first data row would mix scales within one table.
            if (!parser.table.freqs.isEmpty())
                valid = false;
            else if (!parseFennixOptionLine(line, &parser.multiplier, &parser.format, error))
                return false;
        } else {
            valid = parser.take(line);
        }
        if (!valid) {
            // The row number counts from 1 over the lines passed in, skipped ones included.
            setError(error,
                     QStringLiteral("Invalid Fennix coefficient row %1 for %2.").arg(QString::number(i + 1), standard));
            return false;
        }
    }
    if (parser.table.freqs.isEmpty()) {
        setError(error, QStringLiteral("No coefficient data returned for %1.").arg(standard));
        return false;
    }
    *out = std::move(parser.table);
    setError(error, QString());
    return true;
}

QString fennixStandardName(const QString &standard, int port, int partner)
{
    if (standard == QLatin1String("THROUGH"))
        return QStringLiteral("P%1%2_THROUGH").arg(port).arg(partner);
    return QStringLiteral("P%1_%2").arg(QString::number(port), standard);
}

bool fennixPortStateMatches(const QString &answer, const QString &expected)
{
    const QString a = answer.toUpper();
    const QString e = expected.toUpper();
    const QString through = QStringLiteral("THROUGH");
    // For "THROUGH 2" the answer must contain both THROUGH and "2"; a bare "THROUGH" accepts
    // whatever partner is reported.
    if (e.startsWith(through)) {
        const QString partner = e.mid(through.size()).trimmed();
        return a.contains(through) && (partner.isEmpty() || a.contains(partner));
    }
    // Other states must appear as a whole word, so "OPENED" does not pass for "OPEN".
    return a.split(whiteSpace(), Qt::SkipEmptyParts).contains(e);
}
