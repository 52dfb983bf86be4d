// Memory math: the quotient, sum and difference of the complex values taken
// before the format, the gap an unchanged device leaves in "data − memory",
// the quotient's delay as the difference of delays, and the normalisations
// on displayed values.
#include "core/memorymath.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/tracemodes.h"

#include <QtTest>
#include <cmath>

namespace {

using cd = std::complex<double>;

// S11 = a·e^(jφ0) with a group delay τ: φ = φ0 − 2πfτ.
QList<SweepPoint> sweepOf(double magnitude, double phaseDeg, double delay = 0.0, int points = 21)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // 100 MHz upwards in 5 MHz steps; the default 21 points end at 200 MHz.
        p.frequency = 100e6 + i * 5e6;
        const double phi = phaseDeg * M_PI / 180.0 - 2 * M_PI * p.frequency * delay;
        p.s11 = std::polar(magnitude, phi);
        // Half the magnitude and half the phase of S11, so mixing up reflection and transmission
        // changes the result.
        p.s21 = std::polar(magnitude * 0.5, phi / 2);
        p.s12 = p.s21;
        p.s22 = p.s11;
        out.append(p);
    }
    return out;
}

} // namespace

// Works from the inside out: complexTable checks the numbers, sweepOfEveryParameter the combined
// complex sweep, and drawnValues the choice between combined and plain values. Sweeps have
// constant magnitude, so most expected results are one number for the whole trace.
class TestMemoryMath : public QObject {
    Q_OBJECT

private slots:
    void complexTable_data()
    {
        QTest::addColumn<QList<SweepPoint>>("data");
        QTest::addColumn<QList<SweepPoint>>("memory");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("expected"); // NaN: a gap
        // Used as data and memory at once in several rows, so that the quotient is exactly 1 and
        // the difference exactly 0.
        const QList<SweepPoint> dut = sweepOf(0.3, 40);
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("data / memory, same sweep, LOGMAG")
            << dut << dut << int(MemoryMath::DividedByMemory) << int(TraceFormat::LogMag) << 0.0;
        QTest::newRow("data / memory, same sweep, PHASE")
            << dut << dut << int(MemoryMath::DividedByMemory) << int(TraceFormat::Phase) << 0.0;
        // 0.1 / 0.5 is 0.2, or -13.98 dB: -20 dB minus -6.02 dB.
        QTest::newRow("data / memory, LOGMAG and PHASE subtract")
            << sweepOf(0.1, 0) << sweepOf(0.5, 90) << int(MemoryMath::DividedByMemory) << int(TraceFormat::LogMag)
            << 20 * std::log10(0.1) - 20 * std::log10(0.5);
        QTest::newRow("data / memory, phase") << sweepOf(0.1, 0) << sweepOf(0.5, 90) << int(MemoryMath::DividedByMemory)
                                              << int(TraceFormat::Phase) << -90.0;
        // A division by zero leaves a gap, not an infinite value.
        QTest::newRow("data / zero memory")
            << dut << sweepOf(0.0, 0) << int(MemoryMath::DividedByMemory) << int(TraceFormat::LogMag) << qQNaN();
        // The logarithm of a zero difference is minus infinity. Return loss has the opposite sign,
        // hence plus infinity in the next row.
        QTest::newRow("data - memory, same sweep, LOGMAG")
            << dut << dut << int(MemoryMath::MinusMemory) << int(TraceFormat::LogMag) << -inf;
        QTest::newRow("data - memory, same sweep, RETURN LOSS")
            << dut << dut << int(MemoryMath::MinusMemory) << int(TraceFormat::ReturnLoss) << inf;
        QTest::newRow("data - memory, same sweep, REAL")
            << dut << dut << int(MemoryMath::MinusMemory) << int(TraceFormat::Real) << 0.0;
        // Not a division of dB by dB: 0.3∠0 − 0.1∠0 = 0.2.
        QTest::newRow("data - memory, LINEAR")
            << sweepOf(0.3, 0) << sweepOf(0.1, 0) << int(MemoryMath::MinusMemory) << int(TraceFormat::Linear) << 0.2;
        // 0.1 at 180 degrees is -0.1, so the sum is 0.2. Adding the magnitudes would give 0.4.
        QTest::newRow("data + memory, LINEAR")
            << sweepOf(0.3, 0) << sweepOf(0.1, 180) << int(MemoryMath::PlusMemory) << int(TraceFormat::Linear) << 0.2;
        QTest::newRow("data + memory, same sweep, LOGMAG")
            << dut << dut << int(MemoryMath::PlusMemory) << int(TraceFormat::LogMag) << 20 * std::log10(0.6);
        // A quotient's group delay is the difference of the delays.
        QTest::newRow("data / memory, DELAY") << sweepOf(0.3, 10, 2.5e-9) << sweepOf(0.5, 0, 1e-9)
                                              << int(MemoryMath::DividedByMemory) << int(TraceFormat::Delay) << 1.5e-9;
        // The delay turns the phase, but the magnitude is 0.3 throughout, so each dB value minus
        // the first one is 0.
        QTest::newRow("normalize, minus the first value")
            << sweepOf(0.3, 40, 1e-9) << dut << int(MemoryMath::MinusFirst) << int(TraceFormat::LogMag) << 0.0;
        // The real part is the same at all points, so dividing by the peak gives 1 throughout.
        QTest::newRow("normalize peak") << dut << dut << int(MemoryMath::NormalisedToPeak) << int(TraceFormat::Real)
                                        << 1.0;
        // 5 memory points against 21 data points cannot be paired. The math is left out and the
        // data's own 0.3 is returned.
        QTest::newRow("memory of another length")
            << dut << sweepOf(0.3, 40, 0, 5) << int(MemoryMath::MinusMemory) << int(TraceFormat::Linear) << 0.3;
    }

    void complexTable()
    {
        QFETCH(QList<SweepPoint>, data);
        QFETCH(QList<SweepPoint>, memory);
        QFETCH(int, mode);
        QFETCH(int, format);
        QFETCH(double, expected);
        const QList<double> values = memoryMathValues(data, memory, 0, format, mode);
        // The length follows the data, also for gaps and for a memory of another length.
        QCOMPARE(values.size(), data.size());
        for (double v : values) {
            // NaN is unequal to itself and needs its own test. Infinity needs one too, because the
            // difference of two equal infinities is NaN and would fail the tolerance check.
            if (std::isnan(expected))
                QVERIFY2(std::isnan(v), qPrintable(QString::number(v)));
            else if (std::isinf(expected))
                QCOMPARE(v, expected);
            else
                QVERIFY2(std::abs(v - expected) <= 1e-9 * std::max(1.0, std::abs(expected))
                             || (format == TraceFormat::Delay && std::abs(v - expected) < 1e-15),
                         qPrintable(QStringLiteral("%1 instead of %2").arg(v).arg(expected)));
        }
    }

    // Every S-parameter is combined, at the data's frequencies.
    void sweepOfEveryParameter()
    {
        QList<SweepPoint> data = sweepOf(0.4, 30, 0, 3);
        QList<SweepPoint> memory = sweepOf(0.2, 30, 0, 3);
        // Moves one memory point by 1 kHz. Points are paired by index, and the result keeps the
        // data's frequency.
        memory[1].frequency += 1e3;
        const QList<SweepPoint> ratio = memoryMathSweep(data, memory, MemoryMath::DividedByMemory);
        QCOMPARE(ratio[1].frequency, data[1].frequency);
        for (int param = 0; param < 4; ++param) {
            // 0.4 / 0.2 for the reflections and 0.2 / 0.1 for the transmissions both give 2, and
            // the equal phases cancel.
            const cd v = sweepPointParam(ratio[2], param);
            QVERIFY(std::abs(v - cd(2.0, 0.0)) < 1e-12);
        }
        // This mode works on displayed values, so the complex sweep passes through unchanged.
        QCOMPARE(memoryMathSweep(data, memory, MemoryMath::MinusFirst)[0].s11, data[0].s11);
    }

    // What a chart draws for a trace: the math only against a memory of the
    // sweep's length; a polar format reads its magnitude in dB, unmixed.
    void drawnValues_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("memoryPoints");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("math");
        QTest::newRow("data / memory") << 1 << 21 << int(TraceFormat::LogMag) << int(MemoryMath::DividedByMemory) << true;
        QTest::newRow("data - memory") << 1 << 21 << int(TraceFormat::Phase) << int(MemoryMath::MinusMemory) << true;
        QTest::newRow("normalize") << 1 << 21 << int(TraceFormat::LogMag) << int(MemoryMath::MinusFirst) << true;
        QTest::newRow("memory of another length") << 1 << 11 << int(TraceFormat::LogMag)
                                                  << int(MemoryMath::DividedByMemory) << false;
        QTest::newRow("no slot") << -1 << 21 << int(TraceFormat::LogMag) << int(MemoryMath::DividedByMemory) << false;
        // There are four memories, slots 0 to 3, so 4 is the first index past the end.
        QTest::newRow("slot out of range") << 4 << 21 << int(TraceFormat::LogMag) << int(MemoryMath::PlusMemory)
                                           << false;
        // The memory fits in slot and length, yet the polar format alone keeps the math out.
        QTest::newRow("polar") << 1 << 21 << int(TraceFormat::Smith) << int(MemoryMath::DividedByMemory) << false;
    }
    void drawnValues()
    {
        QFETCH(int, slot);
        QFETCH(int, memoryPoints);
        QFETCH(int, format);
        QFETCH(int, mode);
        QFETCH(bool, math);
        const QList<SweepPoint> data = sweepOf(0.5, 30.0, 2e-9);
        // Slot 1 is the one that is filled; the others stand for memories never stored.
        const QList<QList<SweepPoint>> memories{{}, sweepOf(0.25, 10.0, 1e-9, memoryPoints), {}, {}};
        const int shown = traceFormatInfo(format).polar ? int(TraceFormat::LogMag) : format;
        // The expected list comes from the library itself, so this test covers which path is
        // taken. The arithmetic of that path is checked in complexTable.
        const QList<double> expected = math ? memoryMathValues(data, memories[slot], 0, format, mode)
                                            : traceValuesForParam(data, 0, shown);
        const QList<double> drawn =
            drawnTraceValues(data, traceMemory(slot, memories, data.size()), 0, format, mode);
        QCOMPARE(drawn, expected);
        // The lookup returns null for a bad slot or a different length. The format plays no part
        // in it: in the polar row the pointer is set, and drawnTraceValues decides not to use it.
        QCOMPARE(traceMemory(slot, memories, data.size()) != nullptr, slot == 1 && memoryPoints == 21);
    }
};

QTEST_GUILESS_MAIN(TestMemoryMath)
#include "tst_memorymath.moc"
