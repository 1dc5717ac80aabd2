"""Truncated series at high orders against SymEngine's series, in the same run.

Workloads: sin(x)/cos(x) and exp(sin(x))/cos(x) at 0 to orders 20, 100 and 400
(rational coefficients: products, quotients and compositions of series).

Every answer is checked before it is timed: each coefficient of ours equals
SymEngine's (exact rationals). Each run starts from a fresh pool. The table
shows the median time per workload and the ratio ours / SymEngine's (below 1:
faster). Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/series_orders.py
"""
import quorvane as qv
from timing import median_time, optional_import

symengine = optional_import("symengine")

ORDERS = (20, 100, 400)
WORKLOADS = [
    ("sin(x)/cos(x)", lambda m, x: m.sin(x) / m.cos(x)),
    ("exp(sin(x))/cos(x)", lambda m, x: m.exp(m.sin(x)) / m.cos(x)),
]


def ours(build, order):
    pool = qv.ExprPool()
    x = pool.symbol("x")
    return qv.series(build(qv, x), x, pool.integer(0), order)


def our_body(series):
    """The expansion without its remainder, as a SymEngine expression."""
    terms = [str(t).replace("^", "**") for t in series.expr.node()[1] if t.node()[0] != "big_o"]
    return symengine.sympify(" + ".join(terms) if terms else "0")


def theirs(build, order):
    x = symengine.Symbol("x")
    return symengine.series(build(symengine, x), x, 0, order)


def check(build, order):
    """Every coefficient below the order equal (exact rationals on both sides)."""
    diff = symengine.expand(our_body(ours(build, order)) - theirs(build, order))
    assert diff == 0, (order, str(diff)[:200])


def main():
    if symengine is None:
        print("SymEngine is not installed: nothing to compare against")
        return
    print(f"{'workload':28} {'order':>6} {'quorvane':>12} {'SymEngine':>12} {'ratio':>8}")
    for name, build in WORKLOADS:
        for order in ORDERS:
            check(build, order)
            a = median_time(lambda: ours(build, order))
            b = median_time(lambda: theirs(build, order))
            print(f"{name:28} {order:6d} {a * 1e3:10.3f}ms {b * 1e3:10.3f}ms {a / b:7.1f}x")


if __name__ == "__main__":
    main()
