// Replies of the Fennix calibration module: a coefficient listing as its lines
// arrive (Latin-1, up to "END"), the option line and a ":PORT?" answer.
#include "calibration/fennixprotocol.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

namespace {

bool finite(const std::complex<double> &v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// The lines a listing is read into: trimmed, empty ones and the echo left
// out, up to "END".
QStringList listingLines(const QByteArray &bytes)
{
    QStringList lines;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line == QLatin1String("END"))
            break;
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

FUZZ_TARGET
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = listingLines(bytes);

    FennixCoefficients table;
    table.freqs = {-1.0};
    QString error = QStringLiteral("unchanged");
    const bool ok = parseFennixCoefficientRows(lines, QStringLiteral("OPEN"), &table, &error);
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        FUZZ_CHECK(table.freqs == QList<double>{-1.0} && table.s11.isEmpty());
    } else {
        FUZZ_CHECK(error.isEmpty());
        const qsizetype n = table.freqs.size();
        FUZZ_CHECK(n > 0);
        for (qsizetype i = 0; i < n; ++i) {
            const double f = table.freqs.at(i);
            FUZZ_CHECK(std::isfinite(f) && f >= 0.0);
            if (i > 0)
                FUZZ_CHECK(f > table.freqs.at(i - 1));
        }
        // S11 always; the others all or none, filled in their order.
        FUZZ_CHECK(table.s11.size() == n);
        for (const QList<std::complex<double>> *list : {&table.s21, &table.s12, &table.s22})
            FUZZ_CHECK(list->isEmpty() || list->size() == n);
        FUZZ_CHECK(table.s12.isEmpty() || !table.s21.isEmpty());
        FUZZ_CHECK(table.s22.isEmpty() || !table.s12.isEmpty());
        for (const QList<std::complex<double>> *list : {&table.s11, &table.s21, &table.s12, &table.s22}) {
            for (const std::complex<double> &v : *list)
                FUZZ_CHECK(finite(v));
        }
    }
    FennixCoefficients again;
    FUZZ_CHECK(parseFennixCoefficientRows(lines, QStringLiteral("OPEN"), &again, nullptr) == ok);
    FUZZ_CHECK(!parseFennixCoefficientRows(lines, QStringLiteral("OPEN"), nullptr, nullptr));

    const QString first = lines.value(0);
    double multiplier = -1.0;
    int format = -1;
    QString optionError;
    if (parseFennixOptionLine(first, &multiplier, &format, &optionError)) {
        FUZZ_CHECK(multiplier == 1.0 || multiplier == 1e3 || multiplier == 1e6 || multiplier == 1e9);
        FUZZ_CHECK(format == FennixRI || format == FennixMA || format == FennixDB);
    } else {
        FUZZ_CHECK(!optionError.isEmpty());
        FUZZ_CHECK(multiplier == -1.0 && format == -1);
    }

    // The second line stands for the state the caller set; an answer that
    // names exactly the expected state matches it.
    fennixPortStateMatches(first, lines.value(1));
    bool oneWord = !first.isEmpty();
    for (const QChar c : first)
        oneWord = oneWord && !c.isSpace();
    if (oneWord)
        FUZZ_CHECK(fennixPortStateMatches(first, first));
    return 0;
}
