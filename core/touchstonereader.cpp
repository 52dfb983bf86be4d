// Reading of Touchstone and CSV text (declared in touchstone.h).
#include "core/touchstone.h"

#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr double kProgramImpedance = 50.0; // every trace and analysis works at 50 ohm
// Numbers up to this long take std::from_chars, which is many times faster
// than Qt's conversion; longer ones and everything from_chars refuses take
// Qt's, so that a number reads as QString::toDouble (C locale) reads it.
constexpr qsizetype kLongestPlainNumber = 64;
constexpr int kMostValues = 9; // frequency and four pairs

using Fields = QVarLengthArray<QStringView, 16>;

// White space as QChar::isSpace has it, for the ASCII lines.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAscii(std::string_view text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

// Splits at runs of white space (and of commas when asked); empty parts are
// dropped.
void splitFields(QStringView line, bool commas, Fields &fields)
{
    fields.clear();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i].isSpace() || (commas && line[i] == QLatin1Char(','));
        if (separator) {
            if (start >= 0)
                fields.append(line.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
}

// A number field of Latin-1 characters. from_chars takes no leading plus
// sign, so one is skipped unless a minus follows it.
double toNumber(const char *begin, const char *end, bool *ok)
{
    const char *digits = begin;
    if (end - begin > 1 && begin[0] == '+' && begin[1] != '-')
        ++digits;
    if (end - digits <= kLongestPlainNumber) {
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(digits, end, value);
        if (r.ec == std::errc() && r.ptr == end) {
            *ok = true;
            return value;
        }
    }
    return QString::fromLatin1(begin, end - begin).toDouble(ok);
}

double toNumber(QStringView field, bool *ok)
{
    char buffer[kLongestPlainNumber];
    if (field.size() <= kLongestPlainNumber) {
        bool ascii = true;
        for (qsizetype i = 0; i < field.size() && ascii; ++i) {
            const char16_t c = field[i].unicode();
            ascii = c < 0x80;
            buffer[i] = char(c);
        }
        if (ascii)
            return toNumber(buffer, buffer + field.size(), ok);
    }
    return field.toDouble(ok);
}

// The numbers of a data line: how many fields it has, the first ones
// converted and the text of each for a message.
class DataLine {
public:
    int count() const { return int(m_count); }
    double value(int i) const { return m_values[i]; }
    bool ok(int i) const { return m_ok[i]; }
    QString text(int i) const
    {
        return m_wide.isEmpty() ? QString::fromLatin1(m_narrow[i].data(), qsizetype(m_narrow[i].size()))
                                : m_wide[i].toString();
    }

    // Fields of an ASCII line, at white space and commas. A field starting
    // with a number from_chars reads to its end is converted on the spot.
    void split(std::string_view line)
    {
        clear();
        const char *p = line.data();
        const char *end = p + line.size();
        auto separator = [](char c) { return isAsciiSpace(c) || c == ','; };
        while (true) {
            while (p < end && separator(*p))
                ++p;
            if (p == end)
                return;
            const char *start = p;
            if (m_count < kMostValues) {
                const char *digits = p;
                if (end - p > 1 && p[0] == '+' && p[1] != '-' && !separator(p[1]))
                    ++digits;
                double value = 0.0;
                const std::from_chars_result r = std::from_chars(digits, end, value);
                if (r.ec == std::errc() && (r.ptr == end || separator(*r.ptr))
                    && r.ptr - digits <= kLongestPlainNumber) {
                    add(start, r.ptr, value, true);
                    p = r.ptr;
                    continue;
                }
            }
            while (p < end && !separator(*p))
                ++p;
            if (m_count < kMostValues) {
                bool ok = false;
                const double value = toNumber(start, p, &ok);
                add(start, p, value, ok);
            } else {
                ++m_count;
            }
        }
    }

    // Fields of any other line, split and read as text.
    void split(QStringView line)
    {
        clear();
        splitFields(line, true, m_wide);
        m_count = m_wide.size();
        for (int i = 0; i < std::min(count(), kMostValues); ++i) {
            bool ok = false;
            m_values[i] = toNumber(m_wide[i], &ok);
            m_ok[i] = ok;
        }
    }

private:
    void clear()
    {
        m_count = 0;
        m_wide.clear();
    }
    void add(const char *begin, const char *end, double value, bool ok)
    {
        m_narrow[m_count] = std::string_view(begin, size_t(end - begin));
        m_values[m_count] = value;
        m_ok[m_count] = ok;
        ++m_count;
    }

    qsizetype m_count = 0;
    double m_values[kMostValues] = {};
    bool m_ok[kMostValues] = {};
    std::string_view m_narrow[kMostValues];
    Fields m_wide;
};

struct ReaderState {
    double frequencyFactor = 1.0; // no option line at all: Hz and RI
    TouchstoneFormat format = TouchstoneFormat::RI;
    double referenceImpedance = kProgramImpedance;
    bool order1221 = false; // "[Two-Port Data Order] 12_21"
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
        else if (part == QLatin1String("Y") || part == QLatin1String("Z") || part == QLatin1String("H")
                 || part == QLatin1String("G")) {
            *error = lineError(lineNumber,
                               QStringLiteral("%1-parameters are not supported; "
                                              "only S-parameters can be read.")
                                   .arg(part));
            return false;
        } else if (part == QLatin1String("R")) {
            bool ok = false;
            const double r = i + 1 < parts.size() ? toNumber(parts[i + 1], &ok) : 0.0;
            if (!ok || !std::isfinite(r) || r <= 0.0) {
                *error = lineError(lineNumber,
                                   QStringLiteral("the reference impedance must be "
                                                  "a positive number."));
                return false;
            }
            state.referenceImpedance = r;
            ++i;
        } else if (part != QLatin1String("S")) {
            // An option the reader does not know ("PHz", say) would change
            // what every number means: refused rather than guessed.
            *error = lineError(lineNumber, QStringLiteral("unknown option \"%1\".").arg(parts[i].toString()));
            return false;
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

std::string_view beforeComment(std::string_view line)
{
    const size_t bang = line.find('!');
    return bang != std::string_view::npos ? line.substr(0, bang) : line;
}

QStringView trimmedLine(QStringView line)
{
    return line.trimmed();
}

std::string_view trimmedLine(std::string_view line)
{
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && isAsciiSpace(line[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(line[end - 1]))
        --end;
    return line.substr(begin, end - begin);
}

QStringView afterFirst(QStringView line)
{
    return line.mid(1);
}

std::string_view afterFirst(std::string_view line)
{
    return line.substr(1);
}

QStringView textOf(QStringView line, QString &)
{
    return line;
}

QStringView textOf(std::string_view line, QString &storage)
{
    storage = QString::fromLatin1(line.data(), qsizetype(line.size()));
    return storage;
}

// The sweep of a text, line by line. Points go into a list sized for every
// line at the start and cut to the data lines at the end.
class Reader {
public:
    enum class Step { Next, Stop, Fail };

    Reader(QList<SweepPoint> *points, qsizetype lines) : m_points(points) { m_points->resize(lines); }

    // One line without its line end and comment: empty, an option, a
    // keyword or a data line.
    template <class View>
    Step line(View line, int lineNumber)
    {
        line = trimmedLine(line);
        if (line.empty())
            return Step::Next;
        QString storage;
        if (line.front() == u'#')
            return readOptionLine(textOf(afterFirst(line), storage), lineNumber, m_state, &m_message) ? Step::Next
                                                                                                      : Step::Fail;
        if (line.front() == u'[')
            return readKeywordLine(textOf(line, storage), m_state) ? Step::Next : Step::Stop;
        m_fields.split(line);
        return dataLine(lineNumber);
    }

    const QString &message() const { return m_message; }

    bool finish(QString *error, bool *twoPort)
    {
        m_points->resize(m_count);
        if (m_count == 0)
            return fail(error, QStringLiteral("No data lines found."));
        if (m_repeatedFrequency && m_points->first().frequency != m_points->last().frequency)
            return fail(error, QStringLiteral("Touchstone sweep contains duplicate frequency points."));
        if (twoPort)
            *twoPort = m_allTwoPort;
        return true;
    }

    bool fail(QString *error, const QString &message)
    {
        m_points->clear();
        if (error)
            *error = message;
        return false;
    }

private:
    Step dataLine(int lineNumber)
    {
        const DataLine &parts = m_fields;
        if (parts.count() < 3)
            return Step::Next;
        if (!parts.ok(0))
            return Step::Next; // a CSV header or other text line
        const double frequency = parts.value(0) * m_state.frequencyFactor;
        SweepPoint *points = m_points->data();
        const double previous = m_count == 0 ? 0.0 : points[m_count - 1].frequency;
        if (m_count > 0 && frequency < previous && m_allTwoPort && parts.count() < 9)
            return Step::Stop; // the noise parameters after two-port network data
        if (!std::isfinite(frequency) || frequency < 0.0 || (m_count > 0 && frequency < previous)) {
            m_message = QStringLiteral("Touchstone frequencies must be finite, nonnegative, and ordered.");
            return Step::Fail;
        }
        if (m_count > 0 && frequency == previous)
            m_repeatedFrequency = true;

        const int used = parts.count() >= 9 ? 9 : parts.count() >= 5 ? 5 : 3;
        double v[9] = {};
        for (int i = 1; i < used; ++i) {
            if (!parts.ok(i)) {
                m_message = lineError(lineNumber, QStringLiteral("\"%1\" is not a number.").arg(parts.text(i)));
                return Step::Fail;
            }
            v[i] = parts.value(i);
        }

        SweepPoint p;
        p.frequency = frequency;
        const TouchstoneFormat format = m_state.format;
        p.s11 = pairValue(v[1], v[2], format);
        if (used >= 5)
            p.s21 = pairValue(v[3], v[4], format);
        bool lineTwoPort = false;
        if (used == 9) {
            bool valid = true;
            for (int i = 5; i < 9; ++i)
                valid = valid && std::isfinite(v[i]);
            if (format == TouchstoneFormat::MA && (v[5] < 0.0 || v[7] < 0.0))
                valid = false;
            const std::complex<double> s12 = pairValue(v[5], v[6], format);
            const std::complex<double> s22 = pairValue(v[7], v[8], format);
            valid = valid && std::isfinite(s12.real()) && std::isfinite(s12.imag()) && std::isfinite(s22.real())
                && std::isfinite(s22.imag());
            if (valid) {
                p.s12 = s12;
                p.s22 = s22;
                lineTwoPort = true;
            }
        }
        if (lineTwoPort && m_state.order1221)
            std::swap(p.s12, p.s21);
        if (m_state.referenceImpedance != kProgramImpedance)
            renormalise(p, m_state.referenceImpedance, lineTwoPort);
        m_allTwoPort = m_allTwoPort && lineTwoPort;
        points[m_count++] = p;
        return Step::Next;
    }

    QList<SweepPoint> *m_points;
    qsizetype m_count = 0;
    ReaderState m_state;
    bool m_allTwoPort = true;
    bool m_repeatedFrequency = false;
    DataLine m_fields;
    QString m_message;
};

// The number of lines, memchr being much faster than a loop over the bytes.
qsizetype lineCount(const char *data, qsizetype size)
{
    qsizetype lines = 1;
    const char *end = data + size;
    for (const char *p = data; p < end; ++lines) {
        p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!p)
            break;
        ++p;
    }
    return lines;
}

} // namespace

bool parseTouchstoneUtf8(QByteArrayView utf8, QList<SweepPoint> *points, QString *error, bool *twoPort)
{
    if (twoPort)
        *twoPort = false;
    if (!points)
        return false;
    points->clear();

    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    Reader reader(points, lineCount(data, size));
    int lineNumber = 0;
    qsizetype pos = 0;
    while (pos <= size) {
        const char *start = data + pos;
        const void *newline = size > pos ? std::memchr(start, '\n', size_t(size - pos)) : nullptr;
        const qsizetype end = newline ? static_cast<const char *>(newline) - data : size;
        const std::string_view line(start, size_t(end - pos));
        pos = end + 1;
        ++lineNumber;

        // A line with other than ASCII before its comment is read as text,
        // where white space is every character QChar::isSpace takes. The
        // bytes before a '!' decode to the text before it.
        const std::string_view content = beforeComment(line);
        Reader::Step step;
        if (isAscii(content)) {
            step = reader.line(content, lineNumber);
        } else {
            const QString text = QString::fromUtf8(content.data(), qsizetype(content.size()));
            step = reader.line(QStringView(text), lineNumber);
        }
        if (step == Reader::Step::Stop)
            break;
        if (step == Reader::Step::Fail)
            return reader.fail(error, reader.message());
    }
    return reader.finish(error, twoPort);
}

bool parseTouchstone(const QString &text, QList<SweepPoint> *points, QString *error, bool *twoPort)
{
    return parseTouchstoneUtf8(text.toUtf8(), points, error, twoPort);
}
