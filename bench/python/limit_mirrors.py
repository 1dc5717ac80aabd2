"""Limits at minus infinity beside their mirrors at plus infinity (x -> -x):
the sum of M terms x^j*exp(j*x) at -oo against the sum of (-x)^j*exp(-j*x)
at +oo, and sin(sin(... sin(exp(x))))/exp(x) at -oo against
sin(... sin(exp(-x)))/exp(-x) at +oo, n levels deep.

and f(f(... f(1/x)))*x for f = sin and tan at -oo against their mirrors at
+oo, n levels deep.

Every answer is checked before it is timed: the sums are 0; the nested calls
of 1/x are 1; the nested sines of exp(x) are 1, or refused with E-LIMIT-005 where the Gruntz algorithm's nesting
runs out (from 17 levels on), the same at both ends. Each row shows the
median time at each end and their ratio. Target: -oo within 3x of +oo (or
under 0.1 s) at every size; before the -oo route read the leading term at
+oo, the sum of 1,000 terms took 11 s at -oo and 7 ms at +oo, and 1,000
nested sines ran without end at both ends. The nested calls of 1/x took
the Gruntz algorithm first, which asked the limit of every call's argument
at every level above it; they now take the change of variable first (CPU
time, best of 3, interleaved with the build before the reordering of -oo):
    f    end   depth 10     20         30        100       1000
    sin  -oo   0.20 ms   0.25 ms    0.33 ms   0.78 ms   6.1 ms   (before: 0.20, 0.25, 0.32, 0.69, 5.9 ms;
                                                                  the reordered -oo: 12 ms, 1.3 s, >12 s)
    sin  +oo   0.16 ms   0.26 ms    0.37 ms   1.6 ms    9.4 ms   (before: 4.1 ms, 0.54 s, >15 s, >15 s, >15 s)
    tan  -oo   0.32 ms   0.35 ms    0.49 ms   1.2 ms   10.0 ms   (before: 0.25, 0.39, 0.43, 1.2, 10.0 ms)
    tan  +oo   0.31 ms   0.55 ms    0.76 ms   2.2 ms   20.2 ms   (before: 43 ms, 13.8 s, >15 s, >15 s, >15 s) SymPy is no peer here: its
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


def nested_calls_of_reciprocal(call):
    # f(f(... f(1/x)))*x at -oo against f(f(... f(-1/x)))*(-x) at +oo.
    def build(pool, x, depth, minus):
        y = pool.integer(-1) * x if not minus else x
        e = 1 / y
        for _ in range(depth):
            e = call(e)
        return e * y
    return build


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
         ("nested sin of exp(x)", nested_sines, [10, 16, 30, 100, 1000], {"1", "E-LIMIT-005"}),
         ("nested sin of 1/x", nested_calls_of_reciprocal(qv.sin), [10, 20, 30, 100, 1000], {"1"}),
         ("nested tan of 1/x", nested_calls_of_reciprocal(qv.tan), [10, 20, 30, 100, 1000], {"1"})]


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
