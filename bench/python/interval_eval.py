"""interval_eval at the precisions callers ask, beside mpmath at the same
precision (a point value, no enclosure: the floor a ball evaluation pays
over).

Workloads: a small mixed expression, sin(x)·e^y + log(1 + x²)/sqrt(2 + y) +
atan(xy)³, with exact bindings and with bindings of radius 1e-10 (each at the
precision asked), at 128 to 4096 bits; log 3 at 2·10^5 bits; Gamma(1/3) +
sin(1/3) at 2·10^4 bits. Every ball is checked to hold mpmath's value (at 64
bits more, to a double's accuracy) before it is timed, and to be as narrow as
the precision and the bindings allow. The machine is shared: compare builds in
one run, medians of several. Run with the module on the path:
    PYTHONPATH=build/rel/python python3 bench/python/interval_eval.py
"""
import math
import sys

import quorvane as qv
from timing import median_time, optional_import

mpmath = optional_import("mpmath")
if mpmath is None:
    sys.exit("mpmath is needed to check the answers")


def check(ball, value, prec, widest):
    # The ball's midpoint and radius come out as doubles: the value is within
    # the radius and an ulp of the midpoint.
    assert abs(float(value) - ball.mid) <= ball.rad + math.ulp(ball.mid), (ball, value)
    width = ball.rad / abs(ball.mid)
    assert width <= max(widest, 2 * math.ulp(0.0)), (prec, width, widest)


def main():
    p = qv.ExprPool()
    x, y = p.symbol("x"), p.symbol("y")
    small = qv.sin(x) * qv.exp(y) + qv.log(1 + x * x) / qv.sqrt(2 + y) + qv.atan(x * y) ** 3
    print(f"{'workload':44s} {'bits':>8s} {'ours':>12s} {'mpmath':>12s} {'ratio':>7s}")
    for prec in (128, 256, 1024, 4096):
        for rad in (0.0, 1e-10):
            bindings = {x: qv.ArbBall(0.3, rad, prec), y: qv.ArbBall(1.7, rad, prec)}
            with mpmath.workprec(prec + 64):
                mx, my = mpmath.mpf(0.3), mpmath.mpf(1.7)
                value = mpmath.sin(mx) * mpmath.exp(my) + mpmath.log(1 + mx * mx) / mpmath.sqrt(2 + my) \
                    + mpmath.atan(mx * my) ** 3
            ball = qv.interval_eval(small, bindings, prec)
            check(ball, value, prec, 2.0 ** (20 - prec) if rad == 0 else 1e-8)

            def peer():
                with mpmath.workprec(prec):
                    a, b = mpmath.mpf(0.3), mpmath.mpf(1.7)
                    return mpmath.sin(a) * mpmath.exp(b) + mpmath.log(1 + a * a) / mpmath.sqrt(2 + b) \
                        + mpmath.atan(a * b) ** 3

            ours = median_time(lambda: qv.interval_eval(small, bindings, prec), repeats=7)
            theirs = median_time(peer, repeats=7)
            label = "small expression, " + ("exact bindings" if rad == 0 else "bindings ± 1e-10")
            print(f"{label:44s} {prec:8d} {ours * 1e6:10.1f}µs {theirs * 1e6:10.1f}µs {ours / theirs:7.2f}")

    third = p.rational(1, 3)
    for label, expr, prec, reference in (
            ("log 3", qv.log(p.integer(3)), 200000, lambda: mpmath.log(3)),
            ("Gamma(1/3) + sin(1/3)", qv.gamma(third) + qv.sin(third), 20000,
             lambda: mpmath.gamma(mpmath.mpf(1) / 3) + mpmath.sin(mpmath.mpf(1) / 3))):
        with mpmath.workprec(prec + 64):
            value = reference()
        ball = qv.interval_eval(expr, {}, prec)
        check(ball, value, prec, 2.0 ** (20 - prec))

        def peer():
            with mpmath.workprec(prec):
                return reference()

        ours = median_time(lambda: qv.interval_eval(expr, {}, prec), repeats=3, long_call=1.0)
        theirs = median_time(peer, repeats=3, long_call=1.0)
        print(f"{label:44s} {prec:8d} {ours * 1e3:10.1f}ms {theirs * 1e3:10.1f}ms {ours / theirs:7.2f}")


if __name__ == "__main__":
    main()
