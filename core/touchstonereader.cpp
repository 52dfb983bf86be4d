// Reading of Touchstone and CSV text (declared in touchstone.h).
#include "core/touchstone.h"

#include <QStringView>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr double kProgramImpedance = 50.0;   // every trace and analysis works at 50 ohm

using Fields = QVarLengthArray<QStringView, 16>;

// Splits at runs of white space (and of commas when asked); empty parts are
// dropped.
void splitFields(QStringView line, bool commas, Fields &fields)
{
    fields.clear();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i].isSpace()
                               || (commas && line[i] == QLatin1Char(','));
        if (separator) {
            if (start >= 0)
                fields.append(line.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
}

// Reads a number as QString::toDouble does (C locale). Plain ASCII numbers,
// nearly all of a file, take std::from_chars, which is many times faster;
// everything else takes Qt's own conversion.
double toNumber(QStringView field, bool *ok)
{
    constexpr qsizetype kLongestPlainNumber = 64;
    char buffer[kLongestPlainNumber];
    qsizetype length = field.size();
    qsizetype begin = 0;
    if (length > 1 && field[0] == QLatin1Char('+') && field[1] != QLatin1Char('-'))
        begin = 1;   // from_chars takes no leading plus sign
    if (length - begin <= kLongestPlainNumber) {
        bool ascii = true;
        for (qsizetype i = begin; i < length && ascii; ++i) {
            const char16_t c = field[i].unicode();
            ascii = c < 0x80;
            buffer[i - begin] = char(c);
        }
        if (ascii) {
            double value = 0.0;
            const char *end = buffer + (length - begin);
            const std::from_chars_result r = std::from_chars(buffer, end, value);
            if (r.ec == std::errc() && r.ptr == end) {
                *ok = true;
                return value;
            }
        }
    }
    return field.toDouble(ok);
}

struct ReaderState {
    double frequencyFactor = 1.0;   // no option line at all: Hz and RI
    TouchstoneFormat format = TouchstoneFormat::RI;
    double referenceImpedance = kProgramImpedance;
    bool order1221 = false;         // "[Two-Port Data Order] 12_21"
};

QString lineError(int lineNumber, const QString &what)
{
    return QStringLiteral("Touchstone line %1: %2").arg(lineNumber).arg(what);
}

// An option line states the whole format; what it leaves out takes the
// Touchstone defaults, so a bare "#" means "# GHz S MA R 50".
bool readOptionLine(QStringView rest, int lineNumber, ReaderState &state, QString *error)
{
    state.frequencyFactor = 1e9;
    state.format = TouchstoneFormat::MA;
    state.referenceImpedance = kProgramImpedance;
    Fields parts;
    splitFields(rest, false, parts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].toString().toUpper();
        if (part == QLatin1String("HZ"))
            state.frequencyFactor = 1.0;
        else if (part == QLatin1String("KHZ"))
            state.frequencyFactor = 1e3;
        else if (part == QLatin1String("MHZ"))
            state.frequencyFactor = 1e6;
        else if (part == QLatin1String("GHZ"))
            state.frequencyFactor = 1e9;
        else if (part == QLatin1String("RI"))
            state.format = TouchstoneFormat::RI;
        else if (part == QLatin1String("MA"))
            state.format = TouchstoneFormat::MA;
        else if (part == QLatin1String("DB"))
            state.format = TouchstoneFormat::DB;
        else if (part == QLatin1String("Y") || part == QLatin1String("Z")
                 || part == QLatin1String("H") || part == QLatin1String("G")) {
            *error = lineError(lineNumber, QStringLiteral("%1-parameters are not supported; "
                                                          "only S-parameters can be read.")
                                               .arg(part));
            return false;
        } else if (part == QLatin1String("R")) {
            bool ok = false;
            const double r = i + 1 < parts.size() ? toNumber(parts[i + 1], &ok) : 0.0;
            if (!ok || !std::isfinite(r) || r <= 0.0) {
                *error = lineError(lineNumber, QStringLiteral("the reference impedance must be "
                                                              "a positive number."));
                return false;
            }
            state.referenceImpedance = r;
            ++i;
        }
    }
    return true;
}

// "[Keyword] value" lines of Touchstone 2.0. Returns false when the network
// data ends here.
bool readKeywordLine(QStringView line, ReaderState &state)
{
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return true;
    const QString keyword = line.mid(1, close - 1).toString().simplified().toLower();
    const QStringView value = line.mid(close + 1).trimmed();
    if (keyword == QLatin1String("two-port data order"))
        state.order1221 = value.compare(QLatin1String("12_21"), Qt::CaseInsensitive) == 0;
    return keyword != QLatin1String("noise data") && keyword != QLatin1String("end");
}

std::complex<double> pairValue(double first, double second, TouchstoneFormat format)
{
    if (format == TouchstoneFormat::RI)
        return {first, second};
    const double magnitude = format == TouchstoneFormat::DB ? std::pow(10.0, first / 20.0) : first;
    const double angle = second * kDegToRad;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

// From a real reference impedance r to the program's 50 ohm, the same on
// both ports: S' = (S - gI)(I - gS)^-1 with g = (50 - r)/(50 + r).
void renormalise(SweepPoint &p, double r, bool twoPort)
{
    const double g = (kProgramImpedance - r) / (kProgramImpedance + r);
    if (!twoPort) {
        p.s11 = (p.s11 - g) / (1.0 - g * p.s11);
        return;
    }
    const std::complex<double> a11 = p.s11 - g, a12 = p.s12, a21 = p.s21, a22 = p.s22 - g;
    const std::complex<double> b11 = 1.0 - g * p.s11, b12 = -g * p.s12;
    const std::complex<double> b21 = -g * p.s21, b22 = 1.0 - g * p.s22;
    const std::complex<double> det = b11 * b22 - b12 * b21;
    // A times the inverse of B.
    p.s11 = (a11 * b22 - a12 * b21) / det;
    p.s12 = (a12 * b11 - a11 * b12) / det;
    p.s21 = (a21 * b22 - a22 * b21) / det;
    p.s22 = (a22 * b11 - a21 * b12) / det;
}

bool fail(QList<SweepPoint> *points, QString *error, const QString &message)
{
    points->clear();
    if (error)
        *error = message;
    return false;
}

} // namespace

bool parseTouchstone(const QString &text, QList<SweepPoint> *points, QString *error, bool *twoPort)
{
    if (twoPort)
        *twoPort = false;
    if (!points)
        return false;
    points->clear();

    ReaderState state;
    bool allTwoPort = true;
    bool repeatedFrequency = false;
    Fields parts;
    QString message;
    int lineNumber = 0;
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(pos, end - pos);
        pos = end + 1;
        ++lineNumber;

        const qsizetype bang = line.indexOf(QLatin1Char('!'));
        if (bang >= 0)
            line = line.left(bang);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            if (!readOptionLine(line.mid(1), lineNumber, state, &message))
                return fail(points, error, message);
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!readKeywordLine(line, state))
                break;
            continue;
        }

        splitFields(line, true, parts);
        if (parts.size() < 3)
            continue;
        bool ok = false;
        const double frequency = toNumber(parts[0], &ok) * state.frequencyFactor;
        if (!ok)
            continue;   // a CSV header or other text line
        const double previous = points->isEmpty() ? 0.0 : points->last().frequency;
        if (!points->isEmpty() && frequency < previous && allTwoPort && parts.size() < 9) {
            break;      // the noise parameters after two-port network data
        }
        if (!std::isfinite(frequency) || frequency < 0.0
            || (!points->isEmpty() && frequency < previous)) {
            return fail(points, error,
                        QStringLiteral("Touchstone frequencies must be finite, nonnegative, and ordered."));
        }
        if (!points->isEmpty() && frequency == previous)
            repeatedFrequency = true;

        const int used = parts.size() >= 9 ? 9 : parts.size() >= 5 ? 5 : 3;
        double v[9] = {};
        for (int i = 1; i < used; ++i) {
            v[i] = toNumber(parts[i], &ok);
            if (!ok) {
                return fail(points, error,
                            lineError(lineNumber, QStringLiteral("\"%1\" is not a number.")
                                                      .arg(parts[i].toString())));
            }
        }

        SweepPoint p;
        p.frequency = frequency;
        p.s11 = pairValue(v[1], v[2], state.format);
        if (used >= 5)
            p.s21 = pairValue(v[3], v[4], state.format);
        bool lineTwoPort = false;
        if (used == 9) {
            bool valid = true;
            for (int i = 5; i < 9; ++i)
                valid = valid && std::isfinite(v[i]);
            if (state.format == TouchstoneFormat::MA && (v[5] < 0.0 || v[7] < 0.0))
                valid = false;
            const std::complex<double> s12 = pairValue(v[5], v[6], state.format);
            const std::complex<double> s22 = pairValue(v[7], v[8], state.format);
            valid = valid && std::isfinite(s12.real()) && std::isfinite(s12.imag())
                    && std::isfinite(s22.real()) && std::isfinite(s22.imag());
            if (valid) {
                p.s12 = s12;
                p.s22 = s22;
                lineTwoPort = true;
            }
        }
        if (lineTwoPort && state.order1221)
            std::swap(p.s12, p.s21);
        if (state.referenceImpedance != kProgramImpedance)
            renormalise(p, state.referenceImpedance, lineTwoPort);
        allTwoPort = allTwoPort && lineTwoPort;
        points->append(p);
    }

    if (points->isEmpty())
        return fail(points, error, QStringLiteral("No data lines found."));
    if (repeatedFrequency && points->first().frequency != points->last().frequency)
        return fail(points, error, QStringLiteral("Touchstone sweep contains duplicate frequency points."));
    if (twoPort)
        *twoPort = allTwoPort;
    return true;
}
