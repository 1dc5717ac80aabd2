"""Limits at minus infinity beside their mirrors at plus infinity (x -> -x):
the sum of M terms x^j*exp(j*x) at -oo against the sum of (-x)^j*exp(-j*x)
at +oo, and sin(sin(... sin(exp(x))))/exp(x) at -oo against
sin(... sin(exp(-x)))/exp(-x) at +oo, n levels deep.

Every answer is checked before it is timed: the sums are 0; the nested sines
are 1, or refused with E-LIMIT-005 where the Gruntz algorithm's nesting
runs out (from 17 levels on), the same at both ends. Each row shows the
median time at each end and their ratio. Target: -oo within 3x of +oo (or
under 0.1 s) at every size; before the -oo route read the leading term at
+oo, the sum of 1,000 terms took 11 s at -oo and 7 ms at +oo, and 1,000
nested sines ran without end at both ends. SymPy is no peer here: its
Gruntz algorithm recurses on the nesting. Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/limit_mirrors.py
"""
import sys

import quorvane as qv
from timing import median_time


def sum_of_exponentials(pool, x, terms, minus):
    sign = 1 if minus else -1
    base = x if minus else pool.integer(-1) * x
    return pool.add([qv.exp(pool.integer(sign * j) * x) * base**j for j in range(1, terms + 1)])


def nested_sines(pool, x, depth, minus):
    u = qv.exp(x if minus else pool.integer(-1) * x)
    e = u
    for _ in range(depth):
        e = qv.sin(e)
    return e / u


def answer(build, size, minus):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    point = pool.integer(-1) * pool.pos_infinity() if minus else pool.pos_infinity()
    e = build(pool, x, size, minus)
    try:
        return str(qv.limit(e, x, point))
    except qv.LimitError as err:
        return err.code


def timed(build, size, minus):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    point = pool.integer(-1) * pool.pos_infinity() if minus else pool.pos_infinity()
    e = build(pool, x, size, minus)

    def run():
        try:
            qv.limit(e, x, point)
        except qv.LimitError:
            pass
    return median_time(run, repeats=3, min_total=0.05, long_call=1.0)


CASES = [("sum of x^j*exp(j*x)", sum_of_exponentials, [100, 300, 1000, 3000, 10000], {"0"}),
         ("nested sin of exp(x)", nested_sines, [10, 16, 30, 100, 1000], {"1", "E-LIMIT-005"})]


def main():
    print(f"{'limit':24} {'size':>6} {'-oo':>11} {'+oo':>11} {'ratio':>7}")
    worst = 0.0
    for name, build, sizes, answers in CASES:
        for size in sizes:
            at_minus, at_plus = answer(build, size, True), answer(build, size, False)
            assert at_minus == at_plus and at_minus in answers, (name, size, at_minus, at_plus)
            a, b = timed(build, size, True), timed(build, size, False)
            print(f"{name:24} {size:>6} {a * 1e3:9.3f}ms {b * 1e3:9.3f}ms {a / b:6.1f}x", flush=True)
            if a > 0.1:
                worst = max(worst, a / b)
    print(f"largest ratio above 0.1 s: {worst:.1f}x (target: at most 3x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
