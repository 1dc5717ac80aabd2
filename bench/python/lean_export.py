"""Lean certificates of long derivation logs.

Workloads: d/dx of the chain e <- log(e) at depth n = 500, 1,000, 2,000
(x real: deep in the chain the sides have no real value, so most steps are
checked and left unstated), and of e <- log(e) + x with x positive at
depth n = 50, 100, 200 (every level's value is real, so every step is
checked; past the first levels the steps are left out, since log(log x + x)
is not differentiable where log x + x = 0). A log of n steps has sides that share their
sub-expressions from step to step; the certificate checks every step at the
same sample points, so its cost should grow like the log's DAG, not like n
times it.

Every answer is checked before it is timed: the "-- Step k:" headers run
1, 2, ... without a gap, one at least per level of the chain, and the text
equals the result's own certificate. Run with
the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/lean_export.py
"""
import re

import quorvane as qv
from timing import median_time


def chain(n, positive):
    pool = qv.ExprPool()
    x = pool.symbol("x", "Positive") if positive else pool.symbol("x")
    e = x
    for _ in range(n):
        e = qv.log(e) + x if positive else qv.log(e)
    return qv.diff(e, x)


def check(n, result, text):
    """The number of steps."""
    headers = [int(k) for k in re.findall(r"^-- Step (\d+): ", text, re.M)]
    assert headers == list(range(1, len(headers) + 1)) and len(headers) >= n
    assert text == result.certificate
    return len(headers)


def main():
    print(f"{'workload':<28}{'steps':>8}{'stated':>8}{'to_lean (s)':>14}")
    for positive in (False, True):
        for n in ((50, 100, 200) if positive else (500, 1000, 2000)):
            result = chain(n, positive)
            text = qv.to_lean(result)
            steps = check(n, result, text)
            stated = text.count("\nexample")
            seconds = median_time(lambda: qv.to_lean(result), repeats=3, long_call=1.0)
            name = f"log chain{' + x' if positive else ''}, n={n}"
            print(f"{name:<28}{steps:>8}{stated:>8}{seconds:>14.3f}")


if __name__ == "__main__":
    main()
