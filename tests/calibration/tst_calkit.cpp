// Kit model: the standards' actual values and the offset line, beyond the
// scikit-rf cross-check (exact values, signs, degenerate cases).
#include "calibration/calkit.h"
#include "calibration/calrecords.h"

#include <QtTest>
#include <cmath>

using cd = std::complex<double>;

namespace {
constexpr double kPi = 3.14159265358979323846;
// One infinite or NaN part is enough to make the whole value count as not finite.
bool finite(cd v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}
} // namespace

class TestCalKit : public QObject {
    Q_OBJECT
private slots:
    void idealStandards_data();
    void idealStandards();
    void idealKitIsNamedDefault();
    void negativeCapacitanceIsNoCapacitance();
    void parallelCapacitanceOrder();
    void offsetWithoutDelayOrLossIsExact();
    void delayRotatesPhase();
    void lossScalesWithRootFrequency();
    void zeroHertzIsNotFinite();
    void portCorrectionNoneIsZero();
};

// Eight rows: a default-constructed kit and the ideal kit must give the same values at each of the
// four frequencies.
void TestCalKit::idealStandards_data()
{
    QTest::addColumn<bool>("ideal");
    QTest::addColumn<double>("f");
    for (double f : {1e3, 1e6, 3e9, 60e9}) {
        QTest::addRow("default %g", f) << false << f;
        QTest::addRow("ideal %g", f) << true << f;
    }
}

void TestCalKit::idealStandards()
{
    QFETCH(bool, ideal);
    QFETCH(double, f);
    const CalKit kit = ideal ? CalKit::ideal() : CalKit();
    // Complex values are compared with ==, without the tolerance QCOMPARE has for plain doubles,
    // so even a rounding error in the last digit would fail.
    QCOMPARE(kit.standardGamma(CalKit::Open, f), cd(1.0, 0.0));
    QCOMPARE(kit.standardGamma(CalKit::Short, f), cd(-1.0, 0.0));
    QCOMPARE(kit.standardGamma(CalKit::Load, f), cd(0.0, 0.0));
    QCOMPARE(kit.standardGamma(7, f), cd(0.0, 0.0)); // any other kind is the load
    QCOMPARE(kit.throughTransmission(f), cd(1.0, 0.0));
}

void TestCalKit::idealKitIsNamedDefault()
{
    const CalKit &a = CalKit::ideal();
    // Comparing addresses shows that ideal() hands out one shared object and not a new kit per
    // call.
    QCOMPARE(&a, &CalKit::ideal());
    QCOMPARE(a.name, QStringLiteral("Ideal"));
    QCOMPARE(a.load.resistance, 50.0);
    QVERIFY(a.load.Cfirst);
    QCOMPARE(a.open.C0, 0.0);
    QCOMPARE(a.through.delay, 0.0);
}

// A negative C0 is treated as zero and gives exactly 1, while a negative L0 goes into the formula.
// At 2 GHz, -20 pH is about -0.251 ohm of reactance, which moves the reflection slightly off -1;
// the last check makes sure that it was not cut to zero.
void TestCalKit::negativeCapacitanceIsNoCapacitance()
{
    CalKit kit;
    kit.open.C0 = -20.0;
    QCOMPARE(kit.standardGamma(CalKit::Open, 2e9), cd(1.0, 0.0));
    kit.short_.L0 = -20.0; // a negative inductance is used as it is
    const cd z(0.0, 2 * kPi * 2e9 * -20e-12);
    const cd g = kit.standardGamma(CalKit::Short, 2e9);
    QVERIFY(std::abs(g - (z - 50.0) / (z + 50.0)) < 1e-15);
    QVERIFY(g != cd(-1.0, 0.0));
}

// The order of the coil and the capacitor matters only when there is a capacitor. With Cparallel
// at 0 or -1 both settings of Cfirst must give the very same value; with 0.3 pF beside 200 pH
// (about 6.3 ohm at 5 GHz) they must differ.
void TestCalKit::parallelCapacitanceOrder()
{
    CalKit kit;
    kit.load.Lseries = 200.0;
    kit.load.Cparallel = 0.0;
    const cd noC = kit.standardGamma(CalKit::Load, 5e9);
    kit.load.Cparallel = -1.0;
    QCOMPARE(kit.standardGamma(CalKit::Load, 5e9), noC);
    kit.load.Cfirst = false;
    QCOMPARE(kit.standardGamma(CalKit::Load, 5e9), noC);
    kit.load.Cparallel = 0.3;
    const cd lFirst = kit.standardGamma(CalKit::Load, 5e9);
    kit.load.Cfirst = true;
    const cd cFirst = kit.standardGamma(CalKit::Load, 5e9);
    QVERIFY(std::abs(lFirst - cFirst) > 1e-3);
}

void TestCalKit::offsetWithoutDelayOrLossIsExact()
{
    const cd g(0.123456789, -0.987654321);
    const cd out = applyOffsetLine(g, 1e9, 0.0, 0.0);
    QCOMPARE(out.real(), g.real());
    QCOMPARE(out.imag(), g.imag());
}

// A reflection crosses the offset line twice, hence the extra factor 2. At 3 GHz, 50 ps is 0.15 of
// a turn, or 54 degrees each way, so the phase falls by 108 degrees while the magnitude stays at
// 0.7.
void TestCalKit::delayRotatesPhase()
{
    const cd g = std::polar(0.7, 0.4);
    const double f = 3e9, delayPs = 50.0;
    const cd out = applyOffsetLine(g, f, delayPs, 0.0);
    const cd expected = g * std::polar(1.0, -2.0 * 2 * kPi * f * delayPs * 1e-12);
    QVERIFY(std::abs(std::abs(out) - 0.7) < 1e-15);
    QVERIFY(std::abs(out - expected) < 1e-14);
}

void TestCalKit::lossScalesWithRootFrequency()
{
    CalKit kit;
    kit.through.delay = 40.0;
    kit.through.loss = 2.0;
    // Attenuation in nepers grows with sqrt(f / 1 GHz): four times the
    // frequency is twice the attenuation.
    const double a1 = -std::log(std::abs(kit.throughTransmission(1e9)));
    // The through is crossed once. At 1 GHz the expected attenuation is 2.0 * 1e9 * 40e-12 / 100 =
    // 0.0008 nepers, and at 4 GHz 0.0016. The logarithm is negated because the magnitude is below
    // 1.
    const double a4 = -std::log(std::abs(kit.throughTransmission(4e9)));
    QVERIFY(a1 > 0.0);
    QVERIFY(std::abs(a4 / a1 - 2.0) < 1e-12);
    QVERIFY(std::abs(a1 - 2.0 * 1e9 * 40e-12 / 100.0) < 1e-15);
    const cd lossy = applyOffsetLine(cd(-1.0, 0.0), 1e9, 40.0, 2.0);
    QVERIFY(std::abs(lossy) < 1.0);
}

// The model does not replace 0 Hz by a limit value, neither for an open with capacitance nor for a
// short behind a lossy offset. Code that evaluates such kits has to deal with 0 Hz itself.
void TestCalKit::zeroHertzIsNotFinite()
{
    CalKit kit;
    kit.open.C0 = 10.0;
    QVERIFY(!finite(kit.standardGamma(CalKit::Open, 0.0)));
    CalKit offset;
    offset.short_.delay = 10.0;
    offset.short_.loss = 1.0;
    QVERIFY(!finite(offset.standardGamma(CalKit::Short, 0.0)));
}

void TestCalKit::portCorrectionNoneIsZero()
{
    const PortCorrection &n = PortCorrection::none();
    const PortCorrection d;
    // Member pointers let one list check both the shared none() object and a default-constructed
    // one. A field added to PortCorrection is tested only once it is added here too.
    const double PortCorrection::*fields[] = {&PortCorrection::s11Delay,    &PortCorrection::s21Delay,
                                              &PortCorrection::s21OffsetDb, &PortCorrection::s11DcLossDb,
                                              &PortCorrection::s11LossDb,   &PortCorrection::s11LossFreq,
                                              &PortCorrection::s22Delay,    &PortCorrection::s22DcLossDb,
                                              &PortCorrection::s22LossDb,   &PortCorrection::s22LossFreq};
    for (auto field : fields) {
        QCOMPARE(n.*field, 0.0);
        QCOMPARE(d.*field, 0.0);
    }
}

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestCalKit)
#include "tst_calkit.moc"
