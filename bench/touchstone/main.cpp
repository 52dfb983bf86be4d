// Write and read times of one- and two-port Touchstone files of long sweeps
// (a long sweep is auto-saved after every sweep), as UTF-8 bytes the way
// they go to and come from a file, beside references for the same work:
// a bare std::to_chars writer of the same numbers (the frequency in 17
// significant digits, the pairs in exponent form with 9 decimals) into a
// plain buffer, and a bare std::from_chars scan of the same bytes that
// skips the comment and option lines and turns each pair into a complex
// value in the file's format. Prints "name value unit" lines and the ratio.
#include "../sidebyside.h"
#include "core/touchstone.h"

#include <QElapsedTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;
constexpr double kDegToRad = M_PI / 180.0;

// Spreads n points evenly from 50 kHz to 6 GHz with both ends included. Dividing by n - 1 means n
// must be at least 2: with n = 1 the only frequency would be 0 / 0, a NaN.
QList<SweepPoint> sweepOf(int n)
{
    QList<SweepPoint> sweep;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 50e3 + i * (6e9 - 50e3) / (n - 1);
        // The phase falls with frequency, reaching -12 rad at 6 GHz, so the real and imaginary
        // parts keep changing sign and digits along the sweep.
        const double phase = -p.frequency * 2e-9;
        p.s11 = std::polar(0.3, phase);
        p.s21 = std::polar(0.9, phase * 0.5);
        p.s12 = std::polar(0.89, phase * 0.5);
        p.s22 = std::polar(0.25, phase * 1.5);
        sweep.append(p);
    }
    return sweep;
}

// Returns the position just past the last digit, so calls can be chained. Nothing is terminated,
// and the caller must leave 32 writable bytes at out.
char *referenceNumber(char *out, double v, std::chars_format format, int precision)
{
    return std::to_chars(out, out + 32, v, format, precision).ptr;
}

// Writes each number with a space before it, so a row is the frequency followed by pairs and needs
// no separator logic. Angles are in degrees.
char *referencePair(char *out, std::complex<double> s, TouchstoneFormat format)
{
    double first = s.real();
    double second = s.imag();
    if (format != TouchstoneFormat::RI) {
        const double m = std::hypot(s.real(), s.imag());
        // The floor keeps log10 away from zero: a magnitude of 0 is written as -300 dB instead of
        // minus infinity.
        first = format == TouchstoneFormat::DB ? 20.0 * std::log10(std::max(m, 1e-15)) : m;
        second = std::atan2(s.imag(), s.real()) * kRadToDeg;
    }
    *out++ = ' ';
    out = referenceNumber(out, first, std::chars_format::scientific, 9);
    *out++ = ' ';
    return referenceNumber(out, second, std::chars_format::scientific, 9);
}

std::string referenceWrite(const std::vector<SweepPoint> &points, TouchstoneFormat format, bool s2p)
{
    std::string text = "! Pelorix\n# Hz S RI R 50\n";
    const size_t head = text.size();
    // Sized once so that the loop needs no bounds checks. With these sweeps a number takes at most
    // 16 characters plus its space and the frequency at most 18, so a one-port row needs up to 53
    // bytes and a two-port row up to 155.
    text.resize(head + points.size() * (s2p ? 200 : 80));
    char *out = text.data() + head;
    for (const SweepPoint &p : points) {
        out = referenceNumber(out, p.frequency, std::chars_format::general, 17);
        out = referencePair(out, p.s11, format);
        if (s2p) {
            out = referencePair(out, p.s21, format);
            out = referencePair(out, p.s12, format);
            out = referencePair(out, p.s22, format);
        }
        *out++ = '\n';
    }
    // Cuts off the part of the buffer the rows did not use.
    text.resize(size_t(out - text.data()));
    return text;
}

// Undoes referencePair: -20 dB at 90 degrees becomes magnitude 0.1 and angle pi/2, so about 0 +
// 0.1i.
std::complex<double> referenceValue(double first, double second, TouchstoneFormat format)
{
    if (format == TouchstoneFormat::RI)
        return {first, second};
    const double m = format == TouchstoneFormat::DB ? std::pow(10.0, first / 20.0) : first;
    const double a = second * kDegToRad;
    return {m * std::cos(a), m * std::sin(a)};
}

std::vector<SweepPoint> referenceRead(const QByteArray &bytes, TouchstoneFormat format)
{
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    std::vector<SweepPoint> points;
    // One newline per row, plus those of the skipped lines, gives an upper bound for
    // newline-terminated rows, so push_back does not reallocate.
    points.reserve(size_t(std::count(p, end, '\n')));
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        // The last line may lack its newline; it then ends with the data.
        if (!lineEnd)
            lineEnd = end;
        // Only the first character decides whether a line is skipped. Every other line becomes one
        // point, with zeros for numbers that were not parsed.
        if (*p != '!' && *p != '#') {
            double v[9] = {};
            int count = 0;
            while (count < 9) {
                // from_chars does not skip leading spaces itself. At the end of the line it gets
                // an empty range and reports an error, which ends the row.
                while (p < lineEnd && *p == ' ')
                    ++p;
                const std::from_chars_result r = std::from_chars(p, lineEnd, v[count]);
                if (r.ec != std::errc())
                    break;
                p = r.ptr;
                ++count;
            }
            SweepPoint s;
            s.frequency = v[0];
            s.s11 = referenceValue(v[1], v[2], format);
            // Nine numbers are the frequency and four pairs, in the order s11, s21, s12, s22 that
            // referenceWrite uses. A one-port row stops at three, and its other parameters keep
            // their defaults.
            if (count == 9) {
                s.s21 = referenceValue(v[3], v[4], format);
                s.s12 = referenceValue(v[5], v[6], format);
                s.s22 = referenceValue(v[7], v[8], format);
            }
            points.push_back(s);
        }
        p = lineEnd + 1;
    }
    return points;
}

} // namespace

int main(int argc, char **argv)
{
    bench::setFigureFilter(argc, argv);
    const TouchstoneFormat formats[] = {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB};
    const char *names[] = {"ri", "ma", "db"};
    const QStringList comments{QStringLiteral("Hardware: bench")};
    // Stores to a volatile cannot be dropped, so the results of the timed calls count as used.
    volatile double sink = 0;
    for (int n : {10001, 20001, 65535}) {
        const QList<SweepPoint> sweep = sweepOf(n);
        // The reference works on a std::vector; the copy is made here, outside the timed calls.
        const std::vector<SweepPoint> plain(sweep.cbegin(), sweep.cend());
        for (bool s2p : {false, true}) {
            for (int f = 0; f < 3; ++f) {
                const TouchstoneFormat format = formats[f];
                const std::string name = std::string(s2p ? "s2p_" : "s1p_") + std::to_string(n) + "_" + names[f];
                auto write = [&] {
                    return s2p ? exportS2pUtf8(sweep, 50, format, comments, true)
                               : exportS1pUtf8(sweep, 50, format, comments);
                };
                bench::measure(
                    "touchstone_write_" + name, [&] { sink = write().size(); },
                    [&] { sink = referenceWrite(plain, format, s2p).size(); }, 1e-6, "ms");
                // Written once before the read figure, so both readers parse the same bytes and no
                // writing is timed with them.
                const QByteArray bytes = write();
                bench::measure(
                    "touchstone_read_" + name,
                    [&] {
                        QList<SweepPoint> points;
                        parseTouchstoneUtf8(bytes, &points);
                        sink = points.last().s11.real();
                    },
                    [&] { sink = referenceRead(bytes, format).back().s11.real(); }, 1e-6, "ms");
            }
        }
    }
    if (bench::wanted("csv_write")) {
        const QList<SweepPoint> sweep = sweepOf(65535);
        // Has no reference, so it is timed here directly: the fastest of seven runs counts, which
        // leaves out runs slowed by other activity.
        double best = 1e300;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            sink = exportCsv(sweep, true).size();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        std::printf("csv_write_65535 %.2f ms\n", best);
    }
    return 0;
}
