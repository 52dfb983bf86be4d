"""The time-domain transform against numpy's FFT.

The reference is built in numpy from the same construction: S11 resampled
linearly onto an even grid, the window (centred on DC over the mirrored
spectrum in the low-pass modes), the Hermitian low-pass spectrum, and the
inverse transform taken at each output's own time. Agreement to 1e-9.
Usage: timedomain_numpy.py <coretool>
"""
import os
import subprocess
import sys
import tempfile

import numpy

TOOL = sys.argv[1]
C = 299792458.0
rng = numpy.random.default_rng(7)
failures = []


def reference(f, s11, mode, window, vf):
    n = len(f)
    df = (f[-1] - f[0]) / (n - 1)
    grid = f[0] + numpy.arange(n) * df
    s = numpy.interp(grid, f, s11.real) + 1j * numpy.interp(grid, f, s11.imag)
    low_pass = mode in (0, 1)
    beta = {1: 6.0, 2: 13.0}.get(window, 0.0)
    if beta == 0.0:
        w = numpy.ones(n)
    elif low_pass:
        w = numpy.kaiser(2 * n - 1, beta)[n - 1:]
    else:
        w = numpy.kaiser(n, beta)
    N = 2 * n if low_pass else n
    X = numpy.zeros(N, dtype=complex)
    X[:n] = w * s
    if low_pass:
        X[N - numpy.arange(1, n)] = numpy.conj(X[1:n])
    x = numpy.fft.ifft(X)  # includes the 1/N
    m = numpy.arange(N) - (n if low_pass else 0)
    xk = x[m % N]
    t = m / (N * df)
    if mode == 1:
        v = numpy.cumsum(xk.real)
    elif mode == 2:
        v = numpy.abs(xk)
    else:
        v = xk.real
    return t, vf * C * t * 0.5, v


tmp = tempfile.mkdtemp()
for n in (4, 101, 250, 1001):
    # An uneven grid exercises the resampling.
    f = numpy.sort(numpy.concatenate(([1e5, 3e9], rng.uniform(1e5, 3e9, n - 2))))
    s11 = rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)
    path = os.path.join(tmp, "sweep%d.csv" % n)
    with open(path, "w") as out:
        for fi, si in zip(f, s11):
            out.write("%r,%r,%r\n" % (float(fi), float(si.real), float(si.imag)))
    for mode in (0, 1, 2, 3):
        for window in (0, 1, 2):
            vf = 0.66
            run = subprocess.run([TOOL, "td", path, str(mode), str(window), str(vf)],
                                 capture_output=True, text=True, check=True)
            got = numpy.array([[float(v) for v in l.split()] for l in run.stdout.split("\n") if l.strip()])
            t, d, v = reference(f, s11, mode, window, vf)
            name = "n %d mode %d window %d" % (n, mode, window)
            ok = got.shape == (len(t), 3)
            if ok:
                err = max(numpy.max(numpy.abs(got[:, 2] - v)),
                          numpy.max(numpy.abs(got[:, 0] - t)) / abs(t[1] - t[0]),
                          numpy.max(numpy.abs(got[:, 1] - d)) / abs(d[1] - d[0]))
                ok = err < 1e-9
            else:
                err = float("nan")
            print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": %g" % err))
            if not ok:
                failures.append(name)
sys.exit(1 if failures else 0)
