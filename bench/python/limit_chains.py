"""Limits of deep quotient chains at a point where every other level has a
pole: e <- 1/(e + x) at 0 (the value alternates between a pole and 0 from
level to level), and the same chain's series for comparison.

Each depth runs in a fresh interpreter; the answer is checked (0 at an even
depth) before the time is printed, with the ratio to the depth before it.
Target: time linear in the depth (a ratio near 4 for each fourfold depth;
the quadratic walk this replaced took 7.8 s at 1,000 levels and more than
20 s at 4,000). SymPy is no peer here: it recurses on the depth.
Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/limit_chains.py [levels ...]
"""
import subprocess
import sys

CASE = r'''
import time
import quorvane as qv
P = qv.ExprPool()
x = P.symbol("x")
e = x
for i in range({n}):
    e = 1 / (e + x)
start = time.perf_counter()
if {series}:
    r = qv.series(e * x, x, P.integer(0), 3)
    ok = True
else:
    ok = qv.limit(e, x, P.integer(0)) == P.integer(0)
print(ok, round(time.perf_counter() - start, 3))
'''


def run(n, series, timeout=600):
    try:
        done = subprocess.run([sys.executable, "-c", CASE.format(n=n, series=series)], capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"no answer within {timeout} s"
    if done.returncode != 0:
        return None, (done.stderr.strip().splitlines() or ["died"])[-1][:60]
    ok, seconds = done.stdout.split()
    if ok != "True":
        return None, "wrong answer"
    return float(seconds), ""


def main():
    levels = [int(a) for a in sys.argv[1:]] or [1000, 4000, 16000, 64000]
    print(f"{'levels':>7} {'limit s':>9} {'ratio':>6} {'series s':>9}")
    before = None
    for n in levels:
        limit_s, why = run(n, False)
        series_s, _ = run(n, True)
        ratio = f"{limit_s / before:6.1f}" if limit_s and before else f"{'':6}"
        shown = f"{limit_s:9.3f}" if limit_s is not None else f"{why:>9}"
        print(f"{n:>7} {shown} {ratio} {series_s if series_s is not None else '-':>9}", flush=True)
        before = limit_s
    return 0


if __name__ == "__main__":
    sys.exit(main())
