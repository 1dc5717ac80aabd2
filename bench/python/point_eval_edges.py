"""eval_expr of single calls at arguments on the edges where it may read a
value again in balls, beside mpmath at 53 bits on the same expression.

Rows: a step function whose double is 0 at an argument no double holds
(floor(x/3) at 1.0 and floor(sin(x)) at 0.3: a bound on the argument's
rounding keeps it off the steps, with no exact reading and no balls), a
function with
no domain end at 1 whose argument rounded onto 1.0 (sin(x*y), x = 1/3 as a
double, y = 3: the double walk's value), asin and K there (read again on the
argument's side), log(1 + x) at 1e-20 (its zero read again), arguments
exactly 0 under sqrt: by the identity of their terms (atan(x) - atan(x),
exact without balls) and by one no ball settles (exp(x)·exp(-x) - 1, which
climbs the boundary ladder to its top), and an ordinary call for scale. Times are medians per call in microseconds; "ratio" is
mpmath's over quorvane's (above 1: quorvane is faster).

Run: PYTHONPATH=build/dev/python python3 bench/python/point_eval_edges.py
"""
import quorvane as qv
from timing import median_time, optional_import

mp = optional_import("mpmath")


def main():
    p = qv.ExprPool()
    x, y = p.symbol("x"), p.symbol("y")
    third = 1 / 3
    rows = [
        ("floor(x/3) at 1", p.func("floor", [x / p.integer(3)]), {x: 1.0},
         lambda: mp.floor(mp.mpf(1.0) / 3)),
        ("floor(sin x) at 0.3", p.func("floor", [qv.sin(x)]), {x: 0.3}, lambda: mp.floor(mp.sin(mp.mpf(0.3)))),
        ("sin(x*y) onto 1", qv.sin(x * y), {x: third, y: 3.0}, lambda: mp.sin(mp.mpf(third) * 3)),
        ("asin(x*y) onto 1", qv.asin(x * y), {x: third, y: 3.0}, lambda: mp.asin(mp.mpf(third) * 3)),
        ("K(x*y) onto 1", qv.elliptic_k(x * y), {x: third, y: 3.0}, lambda: mp.ellipk(mp.mpf(third) * 3)),
        ("log(1+x) at 1e-20", qv.log(p.integer(1) + x), {x: 1e-20}, lambda: mp.log(1 + mp.mpf(1e-20))),
        ("sqrt(atan x - atan x)", qv.sqrt(qv.atan(x) - qv.atan(x)), {x: 0.7},
         lambda: mp.sqrt(mp.atan(mp.mpf(0.7)) - mp.atan(mp.mpf(0.7)))),
        ("sqrt(e^x e^-x - 1)", qv.sqrt(qv.exp(x) * qv.exp(-x) - p.integer(1)), {x: 0.7},
         lambda: mp.sqrt(abs(mp.exp(mp.mpf(0.7)) * mp.exp(-mp.mpf(0.7)) - 1))),
        ("sin(x)+cos(y)", qv.sin(x) + qv.cos(y), {x: 0.3, y: 0.9}, lambda: mp.sin(mp.mpf(0.3)) + mp.cos(mp.mpf(0.9))),
    ]
    print(f"{'row':20} {'quorvane us':>12} {'mpmath us':>10} {'ratio':>7}")
    for name, e, bindings, peer in rows:
        ours = median_time(lambda: qv.eval_expr(e, bindings)) * 1e6
        if mp is None:
            print(f"{name:20} {ours:12.2f} {'-':>10} {'-':>7}")
            continue
        with mp.workprec(53):
            theirs = median_time(peer) * 1e6
        print(f"{name:20} {ours:12.2f} {theirs:10.2f} {theirs / ours:7.2f}")


if __name__ == "__main__":
    main()
