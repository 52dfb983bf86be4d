// Touchstone and CSV text as read from a file (UTF-8).
#include "core/touchstone.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

namespace {

bool plainNumber(double v)
{
    const double a = std::fabs(v);
    return a == 0.0 || (a >= 1e-290 && a <= 1e290);
}

bool plainPoint(const SweepPoint &p)
{
    for (const std::complex<double> &s : {p.s11, p.s21, p.s12, p.s22}) {
        if (!plainNumber(s.real()) || !plainNumber(s.imag()))
            return false;
    }
    return true;
}

bool close(std::complex<double> a, std::complex<double> b)
{
    const auto near = [](double x, double y) {
        return std::fabs(x - y) <= 1e-10 * std::max(std::fabs(x), std::fabs(y));
    };
    return near(a.real(), b.real()) && near(a.imag(), b.imag());
}

} // namespace

FUZZ_TARGET
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QList<SweepPoint> points(3); // whatever the caller had is replaced
    QString error = QStringLiteral("unchanged");
    bool twoPort = true;
    const bool ok = parseTouchstone(text, &points, &error, &twoPort);

    if (!ok) {
        FUZZ_CHECK(points.isEmpty());
        FUZZ_CHECK(!twoPort);
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        return 0;
    }
    FUZZ_CHECK(!points.isEmpty());
    // Frequencies finite, nonnegative and ordered; repeated only in a sweep
    // that stays on one frequency.
    const bool fixed = points.first().frequency == points.last().frequency;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double f = points.at(i).frequency;
        FUZZ_CHECK(std::isfinite(f) && f >= 0.0);
        if (i > 0)
            FUZZ_CHECK(fixed ? f == points.at(i - 1).frequency : f > points.at(i - 1).frequency);
    }

    // The optional outputs change nothing.
    QList<SweepPoint> again;
    FUZZ_CHECK(parseTouchstone(text, &again, nullptr, nullptr));
    FUZZ_CHECK(again.size() == points.size());

    // What was read is written and read back the same: frequencies exactly,
    // values to the written digits.
    bool plain = true;
    for (const SweepPoint &p : points)
        plain = plain && plainNumber(p.frequency) && plainPoint(p);
    if (!plain)
        return 0;
    const QString csv = exportCsv(points, twoPort);
    QList<SweepPoint> back;
    QString backError;
    bool backTwoPort = !twoPort;
    FUZZ_CHECK(parseTouchstone(csv, &back, &backError, &backTwoPort));
    FUZZ_CHECK(back.size() == points.size());
    FUZZ_CHECK(backTwoPort == twoPort);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const SweepPoint &a = points.at(i);
        const SweepPoint &b = back.at(i);
        FUZZ_CHECK(a.frequency == b.frequency);
        FUZZ_CHECK(close(a.s11, b.s11) && close(a.s21, b.s21));
        if (twoPort)
            FUZZ_CHECK(close(a.s12, b.s12) && close(a.s22, b.s22));
    }
    return 0;
}
