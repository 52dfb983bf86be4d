// Replies of the Tamsel shell, each the bytes before a "ch>" prompt, in the
// order a connection and one sweep ask for them: info, version, bandwidth,
// vbat, then the sweep's frequency and data replies.
#include "devices/tamsel/tamselprotocol.h"
#include "tests/fuzz/fuzzinput.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace tamsel;

namespace {

// Two prompts give three pieces, the last being whatever follows the second. Empty pieces are
// kept, because the caller finds each reply by its position and a dropped one would shift all that
// follow.
QList<QByteArray> splitAtPrompts(const QByteArray &bytes)
{
    QList<QByteArray> replies;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = bytes.indexOf(kPrompt, from);
        if (at < 0)
            break;
        replies.append(bytes.mid(from, at - from));
        // Moving past the prompt keeps it out of the next piece and makes the search advance.
        from = at + kPrompt.size();
    }
    replies.append(bytes.mid(from));
    return replies;
}

// Exact equality, except that two NaNs match; a plain == would report a difference for a NaN
// handed on unchanged.
bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same(std::complex<double> value, const QPair<double, double> &pair)
{
    return same(value.real(), pair.first) && same(value.imag(), pair.second);
}

// Returns the reply's lines after checking that the echoed command, blank lines and outer spaces
// are gone. The command must therefore be the text that was sent, or its echo would count as data.
QStringList checkedLines(const QByteArray &reply, const QString &command)
{
    const QStringList lines = replyLines(reply, command);
    // Two newlines separate at most three lines, so more would mean that a line was split or
    // invented.
    FUZZ_CHECK(lines.size() <= reply.count('\n') + 1);
    for (const QString &line : lines)
        FUZZ_CHECK(!line.isEmpty() && line == line.trimmed() && line != command);
    return lines;
}

// A reply that does not parse ends the check. Otherwise its rate and code give a base rate, from
// which the option table and the command for the requested bandwidth must agree.
void checkBandwidth(const QStringList &lines, int requestedHz)
{
    int code = -1;
    int hz = -1;
    if (!parseBandwidthReply(lines.join(QLatin1Char(' ')).trimmed(), &code, &hz))
        return;
    FUZZ_CHECK(code >= 0 && hz >= 0);
    // The base rate as a device with this reply runs at; beyond the int
    // range it has none to offer.
    const qint64 base = qint64(hz) * (qint64(code) + 1);
    // A reply of 1000 Hz with code 3 gives 1000 * 4 = 4000. The product is formed in 64 bits, so
    // 1000000 Hz with code 2999 is seen as 3000000000, above INT_MAX, and becomes 0, for which the
    // table must be empty.
    const int baseHz = base <= INT_MAX ? int(base) : 0;
    const QList<IfBandwidthOption> options = ifBandwidthTable(baseHz);
    FUZZ_CHECK(options.isEmpty() == (baseHz <= 0));
    for (const IfBandwidthOption &option : options)
        FUZZ_CHECK(option.hz > 0 && option.code >= 0);
    // Options are checked to be above 0, so a result left at -1 cannot match one by chance.
    int result = -1;
    FUZZ_CHECK(!bandwidthCommand(baseHz, requestedHz, &result).isEmpty());
    if (!options.isEmpty()) {
        FUZZ_CHECK(std::any_of(options.begin(), options.end(),
                               [result](const IfBandwidthOption &o) { return o.hz == result; }));
    }
}

} // namespace

// Fourteen bytes give the range, point count and bandwidth; the rest is the shell's output. Start
// may lie above stop. Asking for a reply past the last one gives an empty array, so a connection
// cut short runs through the same parsers. The version reply selects the scan method, and with it
// how many sweep replies are read.
FUZZ_TARGET
{
    FuzzInput input(data, size);
    const qint64 startHz = input.u32();
    const qint64 stopHz = input.u32();
    const int requestedPoints = input.u16();
    const int requestedBandwidth = int(input.u32() & 0x7FFFFFFF);
    const QList<QByteArray> replies = splitAtPrompts(input.rest());
    const auto reply = [&replies](int i) { return replies.value(i); };

    const QStringList info = checkedLines(reply(0), QStringLiteral("info"));
    const QString model = modelFromInfo(info.join(QLatin1Char('\n')));
    FUZZ_CHECK(model == kModelQ || model == kModelQ7);
    const int maxPoints = maxPointsForModel(model);
    FUZZ_CHECK(maxPoints == 101 || maxPoints == 401);
    FUZZ_CHECK(!screenSizeForModel(model).isEmpty());

    const QStringList versionLines = checkedLines(reply(1), QStringLiteral("version"));
    const FirmwareVersion version = parseVersion(versionLines.value(0));
    FUZZ_CHECK(version.major >= 0 && version.minor >= 0 && version.patch >= 0);
    const int method = scanMethodForVersion(version);
    FUZZ_CHECK(method == ScanSweep || method == ScanPlain || method == ScanMask);
    FUZZ_CHECK(!scanMethodName(method).isEmpty());

    checkBandwidth(checkedLines(reply(2), QStringLiteral("bandwidth")), requestedBandwidth);

    const double volts =
        parseBatteryVolts(checkedLines(reply(3), QStringLiteral("vbat")).join(QLatin1Char(' ')).trimmed());
    FUZZ_CHECK(!std::isnan(volts) && volts >= 0.0);

    // One sweep.
    const int n = std::min(std::max(requestedPoints, 2), maxPoints);
    QList<double> frequencies;
    QList<QPair<double, double>> s11;
    QList<QPair<double, double>> s21;
    if (method == ScanMask) {
        // Both replies are filtered with the full command text, built from the same range and n as
        // the request, since that is what the shell echoes.
        const QStringList freqLines = checkedLines(reply(4), maskFrequencyCommand(startHz, stopHz, n));
        frequencies = parseWholeLines(freqLines);
        FUZZ_CHECK(frequencies.size() == freqLines.size());
        const QStringList dataLines = checkedLines(reply(5), maskDataCommand(startHz, stopHz, n, false));
        parseMaskRows(dataLines, &s11, &s21);
        // One row per line in both lists keeps row i tied to line i, and so to frequency i.
        FUZZ_CHECK(s11.size() == dataLines.size() && s21.size() == dataLines.size());
    } else {
        // This path reads three replies, with each parameter in its own, where the mask path reads
        // two.
        const QStringList freqLines = checkedLines(reply(4), QStringLiteral("frequencies"));
        frequencies = parseFrequencyLines(freqLines);
        FUZZ_CHECK(frequencies.size() == freqLines.size());
        const QStringList data0 = checkedLines(reply(5), QStringLiteral("data 0"));
        const QStringList data1 = checkedLines(reply(6), QStringLiteral("data 1"));
        s11 = parseNumberRows(data0);
        s21 = parseNumberRows(data1);
        // Only an upper bound holds here: unlike mask rows, these lists may be shorter than their
        // replies.
        FUZZ_CHECK(s11.size() <= data0.size() && s21.size() <= data1.size());
    }

    // Point i holds what came for index i; a frequency that did not come is
    // spread over the range.
    const QList<SweepPoint> points = assemblePoints(frequencies, s11, s21, startHz, stopHz);
    FUZZ_CHECK(points.size() <= std::max({frequencies.size(), s11.size(), s21.size()}));
    const qint64 low = std::min(startHz, stopHz);
    const qint64 high = std::max(startHz, stopHz);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const SweepPoint &p = points.at(i);
        // The lists may differ in length. With 3 frequencies and 5 rows of s11, points 3 and 4
        // have no frequency of their own and must fall between low and high, which are sorted
        // because the range may run backwards.
        if (i < frequencies.size())
            FUZZ_CHECK(same(p.frequency, frequencies.at(i)));
        else
            FUZZ_CHECK(p.frequency >= double(low) && p.frequency <= double(high));
        // A point past the end of a list has nothing to be compared with, so each parameter is
        // checked only as far as its own rows reach.
        if (i < s11.size())
            FUZZ_CHECK(same(p.s11, s11.at(i)));
        if (i < s21.size())
            FUZZ_CHECK(same(p.s21, s21.at(i)));
    }
    return 0;
}
