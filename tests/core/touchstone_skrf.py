"""Touchstone round trips against scikit-rf.

Files the program writes (one- and two-port, RI, MA, DB) must read in
scikit-rf to 1e-9, and files scikit-rf writes must read in the program to
1e-9, renormalised to 50 ohm when they are not at 50 ohm.
Usage: touchstone_skrf.py <coretool>
"""
import os
import subprocess
import sys
import tempfile

import numpy
numpy.complex = complex  # scikit-rf 0.15 still uses the removed alias
import skrf as rf  # noqa: E402

TOOL = sys.argv[1]
TOL = 1e-9
rng = numpy.random.default_rng(20261221)
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


def program_read(path):
    out = subprocess.run([TOOL, "read", path], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip())
    lines = out.stdout.split("\n")
    two_port = lines[0] == "twoport 1"
    rows = numpy.array([[float(v) for v in l.split()] for l in lines[1:] if l.strip()])
    f = rows[:, 0]
    s = numpy.empty((len(f), 2, 2), dtype=complex)
    s[:, 0, 0] = rows[:, 1] + 1j * rows[:, 2]
    s[:, 1, 0] = rows[:, 3] + 1j * rows[:, 4]
    s[:, 0, 1] = rows[:, 5] + 1j * rows[:, 6]
    s[:, 1, 1] = rows[:, 7] + 1j * rows[:, 8]
    return f, s, two_port


def random_s(n, ports):
    mag = rng.uniform(0.01, 0.99, (n, ports, ports))
    ang = rng.uniform(-numpy.pi, numpy.pi, (n, ports, ports))
    return mag * numpy.exp(1j * ang)


def random_grid(n):
    return numpy.cumsum(rng.uniform(1e3, 5e7, n)) + 1e5


def write_csv(path, f, s, ports):
    with open(path, "w") as out:
        for i in range(len(f)):
            vals = [f[i], s[i, 0, 0].real, s[i, 0, 0].imag]
            if ports == 2:
                for m, k in ((1, 0), (0, 1), (1, 1)):
                    vals += [s[i, m, k].real, s[i, m, k].imag]
            out.write(",".join(repr(float(v)) for v in vals) + "\n")


def max_err(a, b):
    return float(numpy.max(numpy.abs(a - b)))


tmp = tempfile.mkdtemp()

# The program writes, scikit-rf reads.
for ports in (1, 2):
    n = 201
    f = random_grid(n)
    s = random_s(n, ports)
    src = os.path.join(tmp, "src%d.csv" % ports)
    write_csv(src, f, s, ports)
    for form in ("ri", "ma", "db"):
        ext = "s%dp" % ports
        dst = os.path.join(tmp, "prog_%s.%s" % (form, ext))
        subprocess.run([TOOL, "convert", src, dst, ext, form, "1"], check=True)
        net = rf.Network(dst)
        check("program %s %s read by scikit-rf: z0" % (ext, form), numpy.allclose(net.z0, 50))
        check("program %s %s read by scikit-rf: frequencies" % (ext, form),
              numpy.allclose(net.f, f, rtol=1e-15, atol=0), str(max_err(net.f, f)))
        err = max_err(net.s, s[:, :ports, :ports])
        check("program %s %s read by scikit-rf: S to 1e-9" % (ext, form), err < TOL, str(err))

# scikit-rf writes, the program reads.
for ports in (1, 2):
    for form, unit in (("ri", "hz"), ("ma", "ghz"), ("db", "mhz")):
        n = 101
        freq = rf.Frequency.from_f(random_grid(n), unit="hz")
        freq.unit = unit
        net = rf.Network(frequency=freq, s=random_s(n, ports), z0=50, name="skrf_%s_%d" % (form, ports))
        net.write_touchstone(dir=tmp, form=form)
        path = os.path.join(tmp, "skrf_%s_%d.s%dp" % (form, ports, ports))
        ref = rf.Network(path)
        f, s, two_port = program_read(path)
        check("scikit-rf s%dp %s read by program: frequencies" % (ports, form),
              numpy.allclose(f, ref.f, rtol=1e-12, atol=0), str(max_err(f, ref.f)))
        err = max_err(s[:, :ports, :ports], ref.s)
        check("scikit-rf s%dp %s read by program: S to 1e-9" % (ports, form), err < TOL, str(err))
        check("scikit-rf s%dp %s read by program: two-port flag" % (ports, form), two_port == (ports == 2))

# Another reference impedance: the program renormalises to 50 ohm.
for ports in (1, 2):
    n = 51
    freq = rf.Frequency.from_f(random_grid(n), unit="hz")
    net = rf.Network(frequency=freq, s=random_s(n, ports), z0=75, name="skrf_r75_%d" % ports)
    net.write_touchstone(dir=tmp, form="ri")
    path = os.path.join(tmp, "skrf_r75_%d.s%dp" % (ports, ports))
    ref = rf.Network(path)
    ref.renormalize(50)
    f, s, _ = program_read(path)
    err = max_err(s[:, :ports, :ports], ref.s)
    check("scikit-rf s%dp at 75 ohm renormalised to 50 ohm" % ports, err < TOL, str(err))

# Quirky fixtures that scikit-rf reads as well must give its values.
fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "touchstone")
for name in ("bare_option_line.s1p", "reference_75_ohm.s2p", "comments_anywhere.s2p",
             "crlf_line_ends.s1p", "noise_block.s2p"):
    path = os.path.join(fixtures, name)
    ref = rf.Network(path)
    if name.startswith("reference_75"):
        ref.renormalize(50)
    f, s, _ = program_read(path)
    p = ref.number_of_ports
    ok = len(f) == len(ref.f) and numpy.allclose(f, ref.f, rtol=1e-12, atol=0)
    err = max_err(s[:, :p, :p], ref.s) if ok else float("inf")
    check("fixture %s agrees with scikit-rf" % name, ok and err < TOL, "%d points, error %g" % (len(f), err))

sys.exit(1 if failures else 0)
