"""Trace values of the program against scikit-rf on random data: LOGMAG,
PHASE, SWR, impedance (R, X), series L and C, and group delay, to 1e-9
relative. Argument: the path of tracevalues_dump."""
import subprocess
import sys

import numpy
numpy.complex = complex  # scikit-rf 0.15 still uses the removed alias
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

LOGMAG, PHASE, DELAY, SWR, RESISTANCE, REACTANCE, SERIES_L, SERIES_C = 0, 1, 3, 6, 10, 11, 15, 16
S11, S21 = 0, 1
TOLERANCE = 1e-9

program = sys.argv[1]
rng = numpy.random.default_rng(20240611)
failures = []


def run(f, s11, s21, requests):
    zeros = numpy.zeros_like(s11)
    rows = numpy.column_stack([f, s11.real, s11.imag, s21.real, s21.imag,
                               zeros.real, zeros.imag, zeros.real, zeros.imag])
    text = "\n".join(" ".join(repr(float(x)) for x in row) for row in rows) + "\n"
    args = ["%d:%d" % r for r in requests]
    out = subprocess.run([program] + args, input=text, capture_output=True, text=True, check=True).stdout
    lines = out.strip().split("\n")
    return [numpy.array([float(x) for x in line.split()]) for line in lines]


def check(name, ours, theirs, scale=None):
    theirs = numpy.asarray(theirs, dtype=float)
    if scale is None:
        scale = numpy.abs(theirs)
    scale = numpy.maximum(scale, 1e-300)
    err = numpy.abs(ours - theirs) / scale
    worst = int(numpy.argmax(err))
    print("%-28s n=%d worst relative error %.3g" % (name, len(ours), err[worst]))
    if ours.shape != theirs.shape or not numpy.all(err <= TOLERANCE):
        failures.append("%s: at %d ours %r theirs %r" % (name, worst, ours[worst], theirs[worst]))


def random_gamma(n, limit=0.98):
    return numpy.sqrt(rng.uniform(0, limit ** 2, n)) * numpy.exp(1j * rng.uniform(-numpy.pi, numpy.pi, n))


def network(f, s):
    return skrf.Network(frequency=skrf.Frequency.from_f(f, unit="hz"), s=s, z0=50)


# Point formats on random reflections.
n = 500
f = numpy.sort(rng.uniform(1e5, 6e9, n))
s11 = random_gamma(n)
ntw = network(f, s11)
ours = run(f, s11, s11, [(S11, LOGMAG), (S11, PHASE), (S11, SWR), (S11, RESISTANCE), (S11, REACTANCE),
                         (S11, SERIES_L), (S11, SERIES_C)])
z = ntw.z[:, 0, 0]
w = 2 * numpy.pi * f
check("LOGMAG", ours[0], ntw.s_db[:, 0, 0], numpy.maximum(numpy.abs(ntw.s_db[:, 0, 0]), 1))
check("PHASE", ours[1], ntw.s_deg[:, 0, 0], numpy.maximum(numpy.abs(ntw.s_deg[:, 0, 0]), 1))
check("SWR", ours[2], ntw.s_vswr[:, 0, 0])
check("RESISTANCE (reflection)", ours[3], z.real, numpy.abs(z))
check("REACTANCE (reflection)", ours[4], z.imag, numpy.abs(z))
check("SERIES L (reflection, z)", ours[5], z.imag / w, numpy.abs(z) / w)
check("SERIES C (reflection, z)", ours[6], -1 / (z.imag * w), numpy.abs(1 / (z.imag * w)))

# Series-through impedance from the ABCD matrix of a random series element.
zs = rng.uniform(0.1, 500, n) + 1j * rng.uniform(-500, 500, n)
abcd = numpy.zeros((n, 2, 2), dtype=complex)
abcd[:, 0, 0] = 1
abcd[:, 0, 1] = zs
abcd[:, 1, 1] = 1
s = skrf.network.a2s(abcd, 50)
ours = run(f, s[:, 0, 0], s[:, 1, 0], [(S21, RESISTANCE), (S21, REACTANCE)])
check("RESISTANCE (through)", ours[0], zs.real, numpy.abs(zs))
check("REACTANCE (through)", ours[1], zs.imag, numpy.abs(zs))

# Lumped elements built by scikit-rf: an inductor and a capacitor to ground
# (reflection) and in series (through).
media = DefinedGammaZ0(skrf.Frequency.from_f(f, unit="hz"), z0=50)
inductance = rng.uniform(1e-9, 1e-6)
capacitance = rng.uniform(1e-13, 1e-10)
ind = media.inductor(inductance)
cap = media.capacitor(capacitance)
ind_short = ind ** media.short()
cap_short = cap ** media.short()
ours = run(f, ind_short.s[:, 0, 0], ind.s[:, 1, 0], [(S11, SERIES_L), (S21, SERIES_L)])
check("SERIES L (inductor, short)", ours[0], numpy.full(n, inductance))
check("SERIES L (inductor, through)", ours[1], numpy.full(n, inductance))
ours = run(f, cap_short.s[:, 0, 0], cap.s[:, 1, 0], [(S11, SERIES_C), (S21, SERIES_C)])
check("SERIES C (capacitor, short)", ours[0], numpy.full(n, capacitance))
check("SERIES C (capacitor, through)", ours[1], numpy.full(n, capacitance))

# Group delay of smooth random responses on random linear and logarithmic grids.
for grid in ("linear", "logarithmic"):
    m = 1001
    if grid == "linear":
        fg = numpy.linspace(1e6, 3e9, m)
    else:
        fg = numpy.sort(numpy.exp(rng.uniform(numpy.log(1e6), numpy.log(3e9), m)))
    tau = rng.uniform(1e-9, 8e-9)
    ripple = 0.3 * numpy.sin(fg / rng.uniform(5e7, 2e8))
    s21 = 0.8 * numpy.exp(-1j * (2 * numpy.pi * fg * tau + ripple))
    s11g = 0.3 * numpy.exp(-1j * (2 * numpy.pi * fg * 2 * tau - ripple))
    ours = run(fg, s11g, s21, [(S21, DELAY), (S11, DELAY)])
    gd21 = network(fg, s21).group_delay[:, 0, 0].real
    gd11 = network(fg, s11g).group_delay[:, 0, 0].real
    scale21 = numpy.full(m, numpy.mean(numpy.abs(gd21)))
    scale11 = numpy.full(m, numpy.mean(numpy.abs(gd11)))
    check("DELAY S21 (%s)" % grid, ours[0], gd21, numpy.maximum(numpy.abs(gd21), scale21))
    check("DELAY S11 (%s)" % grid, ours[1], gd11, numpy.maximum(numpy.abs(gd11), scale11))

if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("all trace values agree with scikit-rf")
