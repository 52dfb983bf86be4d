// Solve and apply times of the one-port and twelve-term calibrations at
// realistic sweep sizes. Apply runs on every displayed sweep, so each apply
// figure has a reference beside it: the same correction formula over plain
// arrays of std::complex<double> (std::vector, the result allocated per
// call), off the calibration grid with the same linear interpolation of
// the terms; for the terms alone, the fastest plain loop over separate real
// and imaginary arrays. Then the wait from "Done (apply)" to the first corrected trace
// drawn, offscreen, with settings and data in a folder of its own. Prints
// "name value unit" lines and the ratio.
#include "../sidebyside.h"
#include "applytodraw.h"
#include "calibration/calrecords.h"
#include "calibration/twelveterm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using cd = std::complex<double>;
using Values = std::vector<cd>;

constexpr int kSolveRepeats = 5;
constexpr double kPi = 3.14159265358979323846;

double bestMs(const std::function<void()> &work)
{
    double best = 1e300;
    for (int r = 0; r < kSolveRepeats; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

cd randomC(QRandomGenerator &rng, double scale)
{
    return {scale * (rng.generateDouble() - 0.5), scale * (rng.generateDouble() - 0.5)};
}

QList<SweepPoint> sweep(QRandomGenerator &rng, int n, double shiftHz = 0.0)
{
    QList<SweepPoint> s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s.append({1e6 + 6e9 * i / (n - 1) + shiftHz, randomC(rng, 0.2), randomC(rng, 0.2), randomC(rng, 0.2),
                  randomC(rng, 0.2)});
    return s;
}

Values values(const ComplexList &list)
{
    return Values(list.cbegin(), list.cend());
}

// A sweep as plain arrays.
struct PlainSweep {
    explicit PlainSweep(const QList<SweepPoint> &points)
    {
        for (const SweepPoint &p : points) {
            f.push_back(p.frequency);
            s11.push_back(p.s11);
            s21.push_back(p.s21);
            s12.push_back(p.s12);
            s22.push_back(p.s22);
        }
    }
    std::vector<double> f;
    Values s11, s21, s12, s22;
};

// Where each frequency of a sweep falls on an ascending grid, found by
// walking forward: index i and fraction t of the way to i + 1, held at the
// first and last value outside the grid.
struct Bracket {
    size_t i;
    double t;
};

struct Walker {
    explicit Walker(const std::vector<double> &grid) : g(grid) {}
    Bracket at(double f)
    {
        const size_t n = g.size();
        if (f <= g[0])
            return {0, 0.0};
        if (f >= g[n - 1])
            return {n - 2, 1.0};
        while (i + 2 < n && f > g[i + 1])
            ++i;
        return {i, (f - g[i]) / (g[i + 1] - g[i])};
    }
    const std::vector<double> &g;
    size_t i = 0;
};

cd lerp(const Values &v, Bracket b)
{
    const cd a = v[b.i];
    return a + (v[b.i + 1] - a) * b.t;
}

// The terms-only one-port and response correction as the fastest plain loop:
// separate arrays of real and imaginary parts, the complex products and
// quotients written out, so that the compiler can vectorise the loop.
struct PlainOnePortReference {
    explicit PlainOnePortReference(const std::vector<Values> &terms)
    {
        for (int k = 0; k < 4; ++k) {
            for (const cd &v : terms[size_t(k)]) {
                re[k].push_back(v.real());
                im[k].push_back(v.imag());
            }
        }
    }
    // Returns S11 and S21, real and imaginary parts.
    std::array<std::vector<double>, 4> apply(const std::vector<double> &mr11, const std::vector<double> &mi11,
                                             const std::vector<double> &mr21, const std::vector<double> &mi21) const
    {
        const size_t n = mr11.size();
        std::array<std::vector<double>, 4> out{std::vector<double>(n), std::vector<double>(n),
                                               std::vector<double>(n), std::vector<double>(n)};
        const double *dr = re[0].data(), *di = im[0].data(), *sr = re[1].data(), *si = im[1].data();
        const double *rr = re[2].data(), *ri = im[2].data(), *tr = re[3].data(), *ti = im[3].data();
        double *gr = out[0].data(), *gi = out[1].data(), *yr = out[2].data(), *yi = out[3].data();
        for (size_t i = 0; i < n; ++i) {
            // g = x / (r + s·x), x = m − d
            const double xr = mr11[i] - dr[i], xi = mi11[i] - di[i];
            const double qr = rr[i] + sr[i] * xr - si[i] * xi, qi = ri[i] + sr[i] * xi + si[i] * xr;
            const double q2 = qr * qr + qi * qi;
            const double g_r = (xr * qr + xi * qi) / q2, g_i = (xi * qr - xr * qi) / q2;
            // y = m21 / t · (1 − s·g)
            const double t2 = tr[i] * tr[i] + ti[i] * ti[i];
            const double ur = (mr21[i] * tr[i] + mi21[i] * ti[i]) / t2, ui = (mi21[i] * tr[i] - mr21[i] * ti[i]) / t2;
            const double vr = 1.0 - (sr[i] * g_r - si[i] * g_i), vi = -(sr[i] * g_i + si[i] * g_r);
            gr[i] = g_r;
            gi[i] = g_i;
            yr[i] = ur * vr - ui * vi;
            yi[i] = ur * vi + ui * vr;
        }
        return out;
    }
    std::vector<double> re[4], im[4];
};

// One-port and response correction with port extension and loss on S11.
struct OnePortReference {
    std::vector<double> grid;
    Values e00, e11, e10e01, e10e32;
    PortCorrection pc;

    std::pair<Values, Values> apply(const PlainSweep &m, bool onGrid) const
    {
        const size_t n = m.f.size();
        Values s11(n), s21(n);
        Walker walker(grid);
        const bool extension = pc.s11Delay != 0.0;
        const bool loss = pc.s11DcLossDb != 0.0 || pc.s11LossFreq != 0.0;
        for (size_t i = 0; i < n; ++i) {
            cd d, s, r, t;
            if (onGrid) {
                d = e00[i], s = e11[i], r = e10e01[i], t = e10e32[i];
            } else {
                const Bracket b = walker.at(m.f[i]);
                d = lerp(e00, b), s = lerp(e11, b), r = lerp(e10e01, b), t = lerp(e10e32, b);
            }
            const cd x = m.s11[i] - d;
            cd g = x / (r + s * x);
            const cd y = m.s21[i] / t * (1.0 - s * g);
            if (extension)
                g *= std::polar(1.0, 2.0 * kPi * m.f[i] * pc.s11Delay);
            if (loss) {
                const double db = pc.s11DcLossDb + pc.s11LossDb * std::sqrt(m.f[i] / pc.s11LossFreq);
                g *= std::pow(10.0, db / 10.0);
            }
            s11[i] = g;
            s21[i] = y;
        }
        return {s11, s21};
    }
};

// The twelve-term correction of all four parameters.
struct TwelveTermReference {
    std::vector<double> grid;
    Values f[6], r[6]; // directivity, source match, reflection tracking, load match,
                       // transmission tracking, isolation

    std::vector<Values> apply(const PlainSweep &m, bool onGrid) const
    {
        const size_t n = m.f.size();
        std::vector<Values> out(4, Values(n));
        Walker walker(grid);
        for (size_t i = 0; i < n; ++i) {
            cd a[6], b[6];
            if (onGrid) {
                for (int k = 0; k < 6; ++k)
                    a[k] = f[k][i], b[k] = r[k][i];
            } else {
                const Bracket at = walker.at(m.f[i]);
                for (int k = 0; k < 6; ++k)
                    a[k] = lerp(f[k], at), b[k] = lerp(r[k], at);
            }
            const cd x1 = m.s11[i] - a[0];
            const cd g1 = x1 / (a[2] + a[1] * x1);
            const cd x2 = m.s22[i] - b[0];
            const cd g2 = x2 / (b[2] + b[1] * x2);
            const cd n21 = (m.s21[i] - a[5]) / a[4];
            const cd n12 = (m.s12[i] - b[5]) / b[4];
            const cd x = n21 * n12 * (1.0 - a[1] * g1) * (1.0 - b[1] * g2);
            const cd delta = 1.0 - b[3] * a[3] * x;
            const cd s11 = (g1 - a[3] * x) / delta;
            const cd s22 = (g2 - b[3] * x) / delta;
            out[0][i] = s11;
            out[3][i] = s22;
            out[1][i] = n21 * (1.0 - a[1] * g1) * (1.0 - a[3] * s22);
            out[2][i] = n12 * (1.0 - b[1] * g2) * (1.0 - b[3] * s11);
        }
        return out;
    }
};

template <class Program, class Reference>
void measureApply(const std::string &name, Program program, Reference reference)
{
    bench::measure(name, program, reference, 1e-6, "ms");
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
    std::printf("oneport_solve_%d %.3f ms\n", n, solve);

    const QList<SweepPoint> on = sweep(rng, n);
    const QList<SweepPoint> off = sweep(rng, n, 1234.5);
    const PlainSweep plainOn(on), plainOff(off);
    PortCorrection pc;
    pc.s11Delay = 1e-11;
    pc.s11LossDb = 0.2;
    pc.s11LossFreq = 1e9;
    OnePortReference reference{std::vector<double>(terms.freqs.cbegin(), terms.freqs.cend()),
                               values(terms.directivity),
                               values(terms.sourceMatch),
                               values(terms.reflectionTracking),
                               values(terms.transmissionTracking),
                               pc};
    volatile double sink = 0.0;
    const std::string size = std::to_string(n);
    // With port extension and loss on S11, on and off the grid; and the
    // error terms alone.
    measureApply(
        "oneport_apply_" + size, [&] { sink = terms.apply(on, pc).last().s11.real(); },
        [&] { sink = reference.apply(plainOn, true).first.back().real(); });
    measureApply(
        "oneport_apply_offgrid_" + size, [&] { sink = terms.apply(off, pc).last().s11.real(); },
        [&] { sink = reference.apply(plainOff, false).first.back().real(); });
    reference.pc = PortCorrection::none();
    // The terms alone beside the fastest plain loop.
    const PlainOnePortReference plain({reference.e00, reference.e11, reference.e10e01, reference.e10e32});
    std::vector<double> mr11, mi11, mr21, mi21;
    for (size_t i = 0; i < plainOn.f.size(); ++i) {
        mr11.push_back(plainOn.s11[i].real());
        mi11.push_back(plainOn.s11[i].imag());
        mr21.push_back(plainOn.s21[i].real());
        mi21.push_back(plainOn.s21[i].imag());
    }
    measureApply(
        "oneport_apply_termsonly_" + size, [&] { sink = terms.apply(on, PortCorrection::none()).last().s11.real(); },
        [&] { sink = plain.apply(mr11, mi11, mr21, mi21)[0].back(); });
}

void twelveTerm(int n)
{
    QRandomGenerator rng(2);
    TwoPortStandards st;
    for (int i = 0; i < n; ++i) {
        const double f = 1e6 + 6e9 * i / (n - 1);
        auto refl = [&](cd g) {
            return SweepPoint{f, g + randomC(rng, 0.05), randomC(rng, 1e-3), randomC(rng, 1e-3),
                              g + randomC(rng, 0.05)};
        };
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
    std::printf("twelveterm_solve_%d %.3f ms\n", n, solve);

    const QList<SweepPoint> on = sweep(rng, n);
    const QList<SweepPoint> off = sweep(rng, n, 1234.5);
    const PlainSweep plainOn(on), plainOff(off);
    TwelveTermReference reference;
    reference.grid.assign(cal->freqs.cbegin(), cal->freqs.cend());
    for (int d = 0; d < 2; ++d) {
        const TermSet &s = d == 0 ? cal->forward : cal->reverse;
        Values *v = d == 0 ? reference.f : reference.r;
        v[0] = values(s.directivity);
        v[1] = values(s.sourceMatch);
        v[2] = values(s.reflectionTracking);
        v[3] = values(s.loadMatch);
        v[4] = values(s.transmissionTracking);
        v[5] = values(s.isolation);
    }
    volatile double sink = 0.0;
    const std::string size = std::to_string(n);
    measureApply(
        "twelveterm_apply_" + size, [&] { sink = cal->apply(on).last().s11.real(); },
        [&] { sink = reference.apply(plainOn, true)[0].back().real(); });
    measureApply(
        "twelveterm_apply_offgrid_" + size, [&] { sink = cal->apply(off).last().s11.real(); },
        [&] { sink = reference.apply(plainOff, false)[0].back().real(); });
}

} // namespace

int main(int argc, char **argv)
{
    bench::setFigureFilter(argc, argv);
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    for (int n : {1001, 10001, 65535}) {
        onePort(n);
        twelveTerm(n);
    }
    for (int n : {1001, 10001})
        benchApplyToFirstTrace(n);
    return 0;
}
