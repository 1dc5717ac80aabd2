"""Limits at minus infinity beside their mirrors at plus infinity (x -> -x):
the sum of M terms x^j*exp(j*x) at -oo against the sum of (-x)^j*exp(-j*x)
at +oo, and sin(sin(... sin(exp(x))))/exp(x) at -oo against
sin(... sin(exp(-x)))/exp(-x) at +oo, n levels deep.

and f(f(... f(1/x)))*x for f = sin and tan at -oo against their mirrors at
+oo, n levels deep; nests of 1 - cos, exp, log, sinh, tan and sqrt of c/x
times the power of x that cancels their zero.

Every answer is checked before it is timed: the sums are 0; the nested calls
of 1/x are 1; the nested sines of exp(x) are 1, or refused with E-LIMIT-005 where the Gruntz algorithm's nesting
runs out (from 17 levels on), the same at both ends; the sums of roots are
-n(n+1)/4 and 0; the 1 - cos nests are 2^-(2^n - 1) and the reported nests
0. Each row shows the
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
    tan  +oo   0.31 ms   0.55 ms    0.76 ms   2.2 ms   20.2 ms   (before: 43 ms, 13.8 s, >15 s, >15 s, >15 s) 

Roots and calls of 1/x (sqrt(x^2 + k*x) + x summed over k = 1..n, each -k/2
at -oo, against sqrt(x^2 - k*x) - x at +oo; sqrt(x^2 + k) + x against
sqrt(x^2 + k) - x, each 0; exp(sin(u)) - 1 and log(1 + tan(u)) in turn over
u = 1/x, times x, which is 1) hold no exponential to rank, and take the
change of variable before the Gruntz algorithm at both ends. The build
before the last round took it first at -oo only; the last round sent
every root, and every exp or log even of an argument tending to 0, to the
Gruntz algorithm first at both ends (CPU time, best of several, -oo / +oo):
    limit                    n    before the last round   last round         now
    sqrt(x^2+k*x)+x summed   1    0.22 / 4.3 ms           3.2 / 3.3 ms       0.20 / 0.20 ms
                             3    0.41 / 19 ms            13 / 13 ms         0.34 / 0.32 ms
                            10    0.76 / 135 ms           108 / 94 ms        0.76 / 0.81 ms
    sqrt(x^2+k)+x summed     1    0.21 / 3.0 ms           2.9 / 2.5 ms       0.21 / 0.21 ms
                            10    0.58 / 113 ms           85 / 71 ms         0.60 / 0.59 ms
    exp/log nest of 1/x      2    0.21 / 0.80 ms          0.95 / 0.73 ms     0.22 / 0.22 ms
                             6    2.7 / 53 ms             4.3 / 4.2 ms       2.7 / 2.7 ms
                            10    12 ms / 28 s            362 / 337 ms       12 / 12 ms
                            14    77 ms / >10 min         2.5 / 2.2 s        50 / 48 ms
Target for these rows: -oo within 1.2x of the build before the last round,
and +oo as cheap as -oo.

Nests of calls of c/x whose zero a power of x cancels (1 - cos(1 - cos(...
(1 - cos(1/x))))*x^(2^n), and three nests as reported at +oo against their
mirrors at -oo) are, after x -> 1/t, a quotient by t^k of a zero of order k
or more. Once the change of variable went first for them, L'Hopital's rule
at t = 0 took k steps at +oo, each differentiating the whole nest again; it
now reads the leading term from one expansion at t = 0 before L'Hopital's
rule, at both ends (CPU time, median, -oo / +oo; the merged round is
the build that put the change of variable first):
    limit                n   8a2cf5f6        0d6bbc92        merged round      now
    1-cos nest of 1/x    3   0.34 / 6.2 ms   0.31 / 6.9 ms   0.35 / 8.1 ms     0.12 / 0.11 ms
                         4   0.43 / 1123     0.37 / 1182     0.42 / 1189       0.18 / 0.18
    log/sinh/exp nest    1   2.9 / 8.4       5.2 / 5.2       3.0 / 31020       3.1 / 2.0
    tan/exp/sqrt nest    1   0.69 / 4.9      1.2 / 1.2       0.74 / 264        0.83 / 0.49
    tan/sqrt nest        1   0.57 / 2.1      0.94 / 0.91     0.57 / 32         0.63 / 0.25
At n = 5 the +oo end ran past 20 s on every build before (0.5 ms now). The
rows above keep their times (sqrt(x^2+k*x)+x summed at n = 10: 0.7-0.9 ms
at each end), and the exp/log nest of 1/x at n = 14 takes 0.9-1.6 ms. SymPy is no peer here: its
Gruntz algorithm recurses on the nesting. Run with the module on the path,
and optionally words that pick rows by name:
    PYTHONPATH=build/bench/python python3 bench/python/limit_mirrors.py [sqrt nest ...]
"""
import sys
import time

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


def sum_of_roots(lower):
    # sum over k of sqrt(x^2 + k*x) + x at -oo (each term -k/2) against
    # sqrt(x^2 - k*x) - x at +oo; with `lower`, sqrt(x^2 + k) + x against
    # sqrt(x^2 + k) - x (each term 0).
    def build(pool, x, size, minus):
        sign = 1 if minus else -1
        terms = []
        for k in range(1, size + 1):
            inner = x**2 + pool.integer(k) if lower else x**2 + pool.integer(sign * k) * x
            terms.append(qv.sqrt(inner) + pool.integer(sign) * x)
        return pool.add(terms) if size > 1 else terms[0]
    return build


def nested_exp_log_of_reciprocal(pool, x, depth, minus):
    # exp(sin(u)) - 1 and log(1 + tan(u)) in turn over u = 1/x, times x:
    # exp and log of arguments that tend to 0, no exponential to rank.
    y = x if minus else pool.integer(-1) * x
    e = 1 / y
    for i in range(depth):
        e = qv.exp(qv.sin(e)) - pool.integer(1) if i % 2 == 0 else qv.log(pool.integer(1) + qv.tan(e))
    return e * y


def nested_one_minus_cos(pool, x, depth, minus):
    # 1 - cos(1 - cos(... (1 - cos(1/x)))) times x^(2^depth), a zero of
    # order 2^depth after x -> 1/t: 2^-(2^depth - 1) at either end.
    e = 1 / x
    for _ in range(depth):
        e = pool.integer(1) - qv.cos(e)
    return e * x**(2**depth)


def reported_nest(shape):
    # A nest of calls of c/x at +oo as it was reported, against its mirror
    # (x -> -x) at -oo.
    def build(pool, x, size, minus):
        return shape(pool, pool.integer(-1) * x if minus else x)
    return build


def _log_sinh_exp_nest(pool, y):
    one, cos = pool.integer(1), qv.cos
    inner = qv.log(one + (qv.exp(one - cos(pool.rational(1, 7) / y)) - one))
    return (one - cos(one - cos(one - cos(qv.log(one + qv.sinh(inner)))))) * y**5


def _tan_exp_sqrt_nest(pool, y):
    one, cos = pool.integer(1), qv.cos
    inner = qv.tan(qv.exp(qv.sqrt(one + 1 / y) - one) - one)
    return (one - cos(one - cos(one - cos(inner)))) * y**6


def _tan_sqrt_nest(pool, y):
    one, cos = pool.integer(1), qv.cos
    return qv.tan(one - cos(one - cos(qv.sqrt(one + pool.integer(2) / y) - one))) * y**3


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
    return median_time(run, repeats=3, min_total=0.05, long_call=1.0, clock=time.process_time)


CASES = [("sum of x^j*exp(j*x)", sum_of_exponentials, [100, 300, 1000, 3000, 10000], {"0"}),
         ("nested sin of exp(x)", nested_sines, [10, 16, 30, 100, 1000], {"1", "E-LIMIT-005"}),
         ("nested sin of 1/x", nested_calls_of_reciprocal(qv.sin), [10, 20, 30, 100, 1000], {"1"}),
         ("nested tan of 1/x", nested_calls_of_reciprocal(qv.tan), [10, 20, 30, 100, 1000], {"1"}),
         ("sqrt(x^2+k*x)+x summed", sum_of_roots(False), [1, 3, 10],
          {"-1/2", "-3", "-55/2"}),
         ("sqrt(x^2+k)+x summed", sum_of_roots(True), [1, 3, 10], {"0"}),
         ("exp/log nest of 1/x", nested_exp_log_of_reciprocal, [2, 6, 10, 14], {"1"}),
         ("1-cos nest of 1/x", nested_one_minus_cos, [3, 4], {"1/128", "1/32768"}),
         ("log/sinh/exp nest", reported_nest(_log_sinh_exp_nest), [1], {"0"}),
         ("tan/exp/sqrt nest", reported_nest(_tan_exp_sqrt_nest), [1], {"0"}),
         ("tan/sqrt nest", reported_nest(_tan_sqrt_nest), [1], {"0"})]


def main():
    # Rows whose name holds one of the words given, all by default:
    # python3 limit_mirrors.py sqrt nest
    words = sys.argv[1:]
    print(f"{'limit':24} {'size':>6} {'-oo':>11} {'+oo':>11} {'ratio':>7}")
    worst = 0.0
    for name, build, sizes, answers in CASES:
        if words and not any(w in name for w in words):
            continue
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
