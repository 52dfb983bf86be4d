// Solve and apply times of the one-port and twelve-term calibrations at
// realistic sweep sizes (apply runs on every displayed sweep), and the wait
// from "Done (apply)" to the first corrected trace drawn. Runs offscreen,
// with settings and data in a folder of its own.
#include "applytodraw.h"
#include "calibration/calrecords.h"
#include "calibration/twelveterm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

namespace {

using cd = std::complex<double>;

constexpr int kRepeats = 20;

double bestMs(const std::function<void()>& work)
{
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

cd randomC(QRandomGenerator& rng, double scale)
{
    return {scale * (rng.generateDouble() - 0.5), scale * (rng.generateDouble() - 0.5)};
}

QList<SweepPoint> sweep(QRandomGenerator& rng, int n, double shiftHz = 0.0)
{
    QList<SweepPoint> s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s.append({1e6 + 6e9 * i / (n - 1) + shiftHz, randomC(rng, 0.2), randomC(rng, 0.2),
                  randomC(rng, 0.2), randomC(rng, 0.2)});
    return s;
}

void onePort(int n)
{
    QRandomGenerator rng(1);
    CalSlot slot;
    for (int i = 0; i < n; ++i) {
        slot.freqs.append(1e6 + 6e9 * i / (n - 1));
        slot.open.append(cd(0.9, 0.1) + randomC(rng, 0.05));
        slot.short_.append(cd(-0.9, 0.1) + randomC(rng, 0.05));
        slot.load.append(randomC(rng, 0.05));
        slot.thru.append(cd(0.8, -0.3) + randomC(rng, 0.05));
        slot.thru11.append(randomC(rng, 0.05));
    }
    slot.enhanced = true;
    slot.kit.open.C0 = 40.0;
    slot.kit.short_.L0 = 10.0;
    slot.kit.through.delay = 50.0;
    ErrorTerms terms;
    const double solve = bestMs([&] { terms = slot.solve(); });
    const QList<SweepPoint> on = sweep(rng, n);
    const QList<SweepPoint> off = sweep(rng, n, 1234.5);
    PortCorrection pc;
    pc.s11Delay = 1e-11;
    pc.s11LossDb = 0.2;
    pc.s11LossFreq = 1e9;
    volatile double sink = 0.0;
    const double applyOn = bestMs([&] { sink = sink + terms.apply(on, pc).last().s11.real(); });
    const double applyOff = bestMs([&] { sink = sink + terms.apply(off, pc).last().s11.real(); });
    std::printf("oneport_solve_%d %.3f ms\n", n, solve);
    std::printf("oneport_apply_%d %.3f ms\n", n, applyOn);
    std::printf("oneport_apply_offgrid_%d %.3f ms\n", n, applyOff);
}

void twelveTerm(int n)
{
    QRandomGenerator rng(2);
    TwoPortStandards st;
    for (int i = 0; i < n; ++i) {
        const double f = 1e6 + 6e9 * i / (n - 1);
        auto refl = [&](cd g) { return SweepPoint{f, g + randomC(rng, 0.05), randomC(rng, 1e-3), randomC(rng, 1e-3), g + randomC(rng, 0.05)}; };
        st.openP1.append(refl(cd(0.9, 0.1)));
        st.shortP1.append(refl(cd(-0.9, 0.1)));
        st.loadP1.append(refl(cd()));
        st.thru.append({f, randomC(rng, 0.05), cd(0.8, -0.2), cd(0.8, -0.2), randomC(rng, 0.05)});
        st.actualP1.open.append(cd(1, 0));
        st.actualP1.short_.append(cd(-1, 0));
        st.actualP1.load.append(cd());
    }
    st.openP2 = st.openP1;
    st.shortP2 = st.shortP1;
    st.loadP2 = st.loadP1;
    st.isolation = st.loadP1;
    std::optional<TwelveTermCal> cal;
    CalError error;
    const double solve = bestMs([&] { cal = solveTwelveTerm(st, &error); });
    if (!cal) {
        std::printf("twelveterm_solve_%d failed code %d\n", n, int(error.code));
        return;
    }
    const QList<SweepPoint> on = sweep(rng, n);
    const QList<SweepPoint> off = sweep(rng, n, 1234.5);
    volatile double sink = 0.0;
    const double applyOn = bestMs([&] { sink = sink + cal->apply(on).last().s11.real(); });
    const double applyOff = bestMs([&] { sink = sink + cal->apply(off).last().s11.real(); });
    std::printf("twelveterm_solve_%d %.3f ms\n", n, solve);
    std::printf("twelveterm_apply_%d %.3f ms\n", n, applyOn);
    std::printf("twelveterm_apply_offgrid_%d %.3f ms\n", n, applyOff);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    for (int n : {1001, 10001}) {
        onePort(n);
        twelveTerm(n);
    }
    for (int n : {1001, 10001})
        benchApplyToFirstTrace(n);
    return 0;
}
