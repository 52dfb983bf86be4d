#!/usr/bin/python3
"""Cross-checks the calibration engine against scikit-rf.

Kit standards, the one-port solve and the twelve-term (SOLT) solve are
computed independently here with scikit-rf networks and compared with the
numbers that the calcheck bridge (argv[1]) returns.
"""
import json
import subprocess
import sys
import warnings

import numpy
numpy.complex = complex  # scikit-rf 0.15 still uses the removed alias
import numpy as np
import skrf as rf
from skrf.media import DefinedGammaZ0

warnings.simplefilter("ignore")
PROGRAM = sys.argv[1]
RNG = np.random.default_rng(20261221)
FAILURES = []


def call(request):
    out = subprocess.run([PROGRAM], input=json.dumps(request).encode(),
                         stdout=subprocess.PIPE, check=True).stdout
    answer = json.loads(out)
    if "error" in answer:
        raise RuntimeError(answer["error"])
    return answer


def flat(values):
    out = []
    for v in np.asarray(values, dtype=complex).ravel():
        out += [float(v.real), float(v.imag)]
    return out


def unflat(values):
    a = np.asarray(values, dtype=float)
    return a[0::2] + 1j * a[1::2]


def check(name, got, want, tol):
    got = np.asarray(got, dtype=complex)
    want = np.asarray(want, dtype=complex)
    if got.shape != want.shape:
        FAILURES.append("%s: shape %s, expected %s" % (name, got.shape, want.shape))
        return
    err = np.max(np.abs(got - want)) if got.size else 0.0
    if not err <= tol:
        FAILURES.append("%s: deviation %.3g above %.3g" % (name, err, tol))


def rand_c(n, lo, hi):
    return RNG.uniform(lo, hi, n) * np.exp(1j * RNG.uniform(-np.pi, np.pi, n))


# ---------------------------------------------------------------- kit model

def standard(**fields):
    s = {"c0": 0, "c1": 0, "c2": 0, "c3": 0, "l0": 0, "l1": 0, "l2": 0, "l3": 0,
         "r": 50, "lPh": 0, "cParallel": 0, "cFirst": True, "delayPs": 0, "loss": 0}
    s.update(fields)
    return s


def offset(port, freq, term, delay_ps, loss):
    """A lossy offset line (skrf line with its own complex impedance,
    embedded in 50 ohm) in front of the one-port network `term`."""
    if delay_ps == 0 and loss == 0:
        return term
    f = freq.f
    tau = delay_ps * 1e-12
    w = 2 * np.pi * f
    r = np.sqrt(f / 1e9)
    alpha_l = loss * 1e9 * tau / 100 * r
    x = loss * 1e9 / (2 * w) * r
    zc = (50 + x) - 1j * x
    gamma_l = alpha_l * (1 + 1j) + 1j * w * tau
    line = DefinedGammaZ0(freq, z0=50, gamma=gamma_l, Z0=zc).line(1, "m", z0=zc, embed=True)
    return line ** term


def terminal(freq, z):
    """One-port network of a lumped termination of impedance z (ohm)."""
    gamma = np.where(np.isinf(z), 1.0 + 0j, rf.zl_2_Gamma0(50, np.where(np.isinf(z), 0, z)))
    return rf.Network(frequency=freq, s=np.asarray(gamma, dtype=complex).reshape(-1, 1, 1))


def kit_networks(kit, freq):
    """Actual open, short, load reflections and through transmission.
    Lumped parts are plain circuit algebra (series and parallel impedances);
    scikit-rf gives the reflection, the offset lines and the through."""
    port = DefinedGammaZ0(freq, z0=50, Z0=50)
    f = freq.f
    jw = 1j * 2 * np.pi * f
    o, s, l, t = kit["open"], kit["short"], kit["load"], kit["thru"]
    c = o["c0"] * 1e-15 + o["c1"] * 1e-27 * f + o["c2"] * 1e-36 * f**2 + o["c3"] * 1e-45 * f**3
    open_t = terminal(freq, np.where(c > 0, 1 / (jw * np.where(c > 0, c, 1.0)), np.inf))
    ind = s["l0"] * 1e-12 + s["l1"] * 1e-24 * f + s["l2"] * 1e-33 * f**2 + s["l3"] * 1e-42 * f**3
    short_t = terminal(freq, jw * ind)

    def parallel_c(z):
        cp = l["cParallel"] * 1e-12
        if cp <= 0:
            return z
        return 1 / (1 / z + jw * cp)

    zl = jw * l["lPh"] * 1e-12
    if l["cFirst"]:
        zload = parallel_c(l["r"] + zl)
    else:
        zload = parallel_c(l["r"] + 0j) + zl
    load_t = terminal(freq, zload)
    tau = t["delayPs"] * 1e-12
    alpha = np.sqrt(f / 1e9) * t["loss"] * 1e9 * tau / 100
    thru = DefinedGammaZ0(freq, z0=50, Z0=50,
                          gamma=alpha * (1 + 1j) + 1j * 2 * np.pi * f * tau).line(1, "m")
    return (offset(port, freq, open_t, o["delayPs"], o["loss"]).s[:, 0, 0],
            offset(port, freq, short_t, s["delayPs"], s["loss"]).s[:, 0, 0],
            offset(port, freq, load_t, l["delayPs"], l["loss"]).s[:, 0, 0],
            thru.s[:, 1, 0])


def random_kit(c_first):
    u = RNG.uniform
    return {
        "name": "random",
        "open": standard(c0=u(5, 80), c1=u(-200, 200), c2=u(-20, 20), c3=u(-2, 2),
                         delayPs=u(5, 60), loss=u(0.5, 3)),
        "short": standard(l0=u(-10, 40), l1=u(-300, 300), l2=u(-30, 30), l3=u(-3, 3),
                          delayPs=u(5, 60), loss=u(0.5, 3)),
        "load": standard(r=u(45, 55), lPh=u(10, 300), cParallel=u(0.05, 0.5),
                         cFirst=c_first, delayPs=u(0, 30), loss=u(0, 2)),
        "thru": standard(delayPs=u(20, 90), loss=u(0.5, 3)),
    }


FREQS = np.geomspace(1e6, 9e9, 41)
FREQ = rf.Frequency.from_f(FREQS, unit="hz")

KITS = {
    "ideal": {"name": "Ideal", "open": standard(), "short": standard(),
              "load": standard(), "thru": standard()},
    "c_first": random_kit(True),
    "l_first": random_kit(False),
    "delay_only": {"name": "d", "open": standard(c0=30, delayPs=25), "short": standard(l0=15, delayPs=25),
                   "load": standard(lPh=100, cParallel=0.2, delayPs=10), "thru": standard(delayPs=50)},
    "negative_c0": {"name": "n", "open": standard(c0=-10), "short": standard(l0=-12),
                    "load": standard(lPh=80, cParallel=-1, cFirst=False), "thru": standard()},
}

for label, kit in KITS.items():
    got = call({"op": "gamma", "kit": kit, "freqs": list(FREQS)})
    want = kit_networks(kit, FREQ)
    for i, key in enumerate(("open", "short", "load", "thru")):
        check("kit %s %s" % (label, key), unflat(got[key]), want[i], 1e-12)

# ---------------------------------------------------------------- one-port

N = len(FREQS)


def one_port_box(e00, e11, e10e01):
    s = np.zeros((N, 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 1] = e00, e11
    s[:, 1, 0], s[:, 0, 1] = e10e01, 1.0
    return rf.Network(frequency=FREQ, s=s)


def one_port(values):
    return rf.Network(frequency=FREQ, s=np.asarray(values, dtype=complex).reshape(-1, 1, 1))


for label in ("ideal", "c_first", "l_first", "ecal"):
    e00, e11, e10e01 = rand_c(N, 0.01, 0.2), rand_c(N, 0.01, 0.3), rand_c(N, 0.5, 1.0)
    box = one_port_box(e00, e11, e10e01)
    if label == "ecal":
        kit = KITS["ideal"]
        actual = (rand_c(N, 0.8, 1.0), rand_c(N, 0.8, 1.0), rand_c(N, 0.0, 0.1))
    else:
        kit = KITS[label]
        actual = kit_networks(kit, FREQ)[:3]
    ideals = [one_port(a) for a in actual]
    measured = [box ** i for i in ideals]
    dut = one_port(rand_c(N, 0.0, 0.95))
    dut_m = box ** dut
    cal = rf.OnePort(measured=measured, ideals=ideals)
    cal.run()
    slot = {"freqs": list(FREQS), "kit": kit, "open": flat(measured[0].s),
            "short": flat(measured[1].s), "load": flat(measured[2].s)}
    if label == "ecal":
        slot.update({"stdOpen": flat(actual[0]), "stdShort": flat(actual[1]), "stdLoad": flat(actual[2])})
    got = call({"op": "oneport", "slot": slot, "dut": flat(dut_m.s)})
    for key, ref, true in (("directivity", "directivity", e00), ("sourceMatch", "source match", e11),
                           ("reflectionTracking", "reflection tracking", e10e01)):
        check("one-port %s %s vs skrf" % (label, key), unflat(got[key]), cal.coefs[ref], 1e-9)
        check("one-port %s %s vs true" % (label, key), unflat(got[key]), true, 1e-9)
    check("one-port %s dut vs skrf" % label, unflat(got["corrected"]), cal.apply_cal(dut_m).s[:, 0, 0], 1e-9)
    check("one-port %s dut vs true" % label, unflat(got["corrected"]), dut.s[:, 0, 0], 1e-9)

# ---------------------------------------------------------------- twelve-term

TERM_NAMES = (("directivity", "directivity"), ("sourceMatch", "source match"),
              ("reflectionTracking", "reflection tracking"), ("loadMatch", "load match"),
              ("transmissionTracking", "transmission tracking"), ("isolation", "isolation"))


def two_port(s11, s21, s12, s22):
    s = np.zeros((N, 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = s11, s21, s12, s22
    return rf.Network(frequency=FREQ, s=s)


def sweep(ntwk):
    out = []
    for i, f in enumerate(FREQS):
        out.append(float(f))
        out += flat([ntwk.s[i, 0, 0], ntwk.s[i, 1, 0], ntwk.s[i, 0, 1], ntwk.s[i, 1, 1]])
    return out


def unsweep(values):
    a = np.asarray(values, dtype=float).reshape(-1, 9)
    return two_port(a[:, 1] + 1j * a[:, 2], a[:, 3] + 1j * a[:, 4],
                    a[:, 5] + 1j * a[:, 6], a[:, 7] + 1j * a[:, 8])


for label, thru_kit in (("solt ideal through", None), ("solt lossy through", KITS["c_first"])):
    true = {}
    for d in ("forward", "reverse"):
        true[d + " directivity"] = rand_c(N, 0.01, 0.2)
        true[d + " source match"] = rand_c(N, 0.01, 0.3)
        true[d + " reflection tracking"] = rand_c(N, 0.5, 1.0)
        true[d + " load match"] = rand_c(N, 0.01, 0.3)
        true[d + " transmission tracking"] = rand_c(N, 0.5, 1.0)
        true[d + " isolation"] = rand_c(N, 1e-4, 1e-3)
    model = rf.TwelveTerm.from_coefs(FREQ, true)
    kit1 = KITS["c_first"]
    kit2 = KITS["l_first"]
    a1 = kit_networks(kit1, FREQ)
    a2 = kit_networks(kit2, FREQ)
    zero = np.zeros(N, dtype=complex)
    ideals = [two_port(a1[k], zero, zero, a2[k]) for k in (1, 0, 2)]   # short, open, load
    if thru_kit is None:
        h = np.ones(N, dtype=complex)
    else:
        h = kit_networks(thru_kit, FREQ)[3]
    ideals.append(two_port(zero, h, h, zero))
    measured = [model.embed(i) for i in ideals]
    isolation = measured[2]          # loads on both ports
    cal = rf.TwelveTerm(measured=measured, ideals=ideals, n_thrus=1, isolation=isolation)
    cal.run()
    dut = two_port(rand_c(N, 0, 0.9), rand_c(N, 0.1, 1.5), rand_c(N, 0.1, 1.5), rand_c(N, 0, 0.9))
    dut_m = model.embed(dut)
    standards = {
        "openP1": sweep(measured[1]), "shortP1": sweep(measured[0]), "loadP1": sweep(measured[2]),
        "openP2": sweep(measured[1]), "shortP2": sweep(measured[0]), "loadP2": sweep(measured[2]),
        "thru": sweep(measured[3]), "isolation": sweep(isolation),
        "actualP1": {"open": flat(a1[0]), "short": flat(a1[1]), "load": flat(a1[2])},
        "actualP2": {"open": flat(a2[0]), "short": flat(a2[1]), "load": flat(a2[2])},
    }
    if thru_kit is not None:
        standards["thruTrue"] = sweep(ideals[3])
    got = call({"op": "twelveterm", "standards": standards, "dut": sweep(dut_m)})
    if got["code"] != 0:
        FAILURES.append("%s: solver code %d" % (label, got["code"]))
        continue
    for d in ("forward", "reverse"):
        for key, ref in TERM_NAMES:
            name = d + " " + ref
            check("%s %s vs skrf" % (label, name), unflat(got[d][key]), cal.coefs[name], 1e-9)
            check("%s %s vs true" % (label, name), unflat(got[d][key]), true[name], 1e-9)
    corrected = unsweep(got["corrected"])
    check("%s dut vs skrf" % label, corrected.s, cal.apply_cal(dut_m).s, 1e-9)
    check("%s dut vs true" % label, corrected.s, dut.s, 1e-9)

if FAILURES:
    print("\n".join(FAILURES))
    sys.exit(1)
print("scikit-rf cross-check passed")
