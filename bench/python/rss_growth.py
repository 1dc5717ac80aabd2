"""Reference-count and ownership check: repeating a call must not grow memory.

Each main call of the module runs 10^4 times (after a warm-up that fills the
pools with the nodes it interns: a pool never removes nodes, so repeated
calls on the same inputs intern nothing new). The growth of the peak resident
set size over the loop is reported; a leaked reference or a C++ object that
is never freed shows up as growth proportional to the iterations. Failing
calls are looped too, since error paths leak most easily. Run with the module
on the path (a release build; a sanitizer build's quarantine inflates RSS):
    PYTHONPATH=build/rel/python python3 bench/python/rss_growth.py [iterations]
Exits 1 when some call grows memory by more than the margin.
"""
import gc
import os
import resource
import sys
import tempfile

import quorvane as qv

ITERATIONS = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
MARGIN_KIB = 4096  # generous: allocator noise, not 10^4 lost objects


def peak_rss_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def current_rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * (os.sysconf("SC_PAGE_SIZE") // 1024)


def main():
    p = qv.ExprPool()
    x, y, a = p.symbol("x"), p.symbol("y"), p.symbol("a")
    other = qv.ExprPool().symbol("z")
    e = qv.sin(x) ** 2 + qv.cos(x) ** 2 + x * y - 3 * x / 7
    poly = qv.UniPoly.from_symbolic(x**6 - 1, x)
    ball = qv.ArbBall(0.5, 0.125)
    rule = qv.make_rule(a + a, 2 * a)
    tmp = tempfile.mkdtemp()
    path = os.path.join(tmp, "pool.qrvp")
    p.save_to(path)

    def fails(fn):
        def run():
            try:
                fn()
            except Exception:
                pass
        return run

    calls = {
        "pool constructors": lambda: (p.symbol("x"), p.integer(2**100), p.rational(3, 7), p.float(0.25),
                                      p.add([x, y]), p.mul([x, y]), p.func("f", [x]), p.lt(x, y)),
        "operators": lambda: (x + y, x * 2, x - 1.5, x / y, x**y, -x, x == y, hash(x)),
        "printing": lambda: (str(e), repr(e), e.display_latex(), e.display_unicode(), e.node(), e.node_tag()),
        "elementary": lambda: (qv.sin(x), qv.atan2(x, y), qv.elliptic_pi(x, y, a), qv.min(x, y)),
        "subs": lambda: qv.subs(e, {x: 2, y: 0.5}),
        "eval_expr": lambda: qv.eval_expr(e, {x: 0.5, y: 2.0}),
        "interval_eval": lambda: qv.interval_eval(e, {x: ball, y: ball}),
        "simplify": lambda: qv.simplify(e),
        "derived result": lambda: (lambda r: (r.value, r.steps, r.derivation, str(r)))(qv.simplify(e)),
        "simplify_expanded": lambda: qv.simplify_expanded((x + y) ** 3),
        "simplify_trig": lambda: qv.simplify_trig(e),
        "simplify_with": lambda: qv.simplify_with(a + a + x, [rule]),
        "match_pattern": lambda: qv.match_pattern(a + y, e),
        "unipoly": lambda: (poly * poly, poly + poly, poly.coefficients(), poly.gcd(poly), str(poly)),
        "factor_z": lambda: poly.factor_z().factor_list(),
        "factor mod p": lambda: qv.factor_univariate_mod_p([1, 0, 0, 0, 1], 13).factor_list(),
        "arb ball": lambda: (ball + ball, ball * ball, ball / ball, ball.sin(), ball.mid, ball.contains(0.5)),
        "plot": lambda: (qv.plot_svg(e, x, 0.0, 1.0, n_pts=20), qv.plot_dot(e)),
        "registry": lambda: qv.PrimitiveRegistry().coverage_report(),
        "save/load": lambda: (p.save_to(path), qv.ExprPool.load_from(path)),
        "error: pool mismatch": fails(lambda: x + other),
        "error: bad argument": fails(lambda: qv.sin(None)),
        "error: bad keyword": fails(lambda: qv.sin(x, bogus=1)),
        "error: argument prefix": fails(lambda: p.rational(1.5, 2)),
        "error: area error": fails(lambda: qv.factor_univariate_mod_p([1, 1], 4)),
        "error: conversion": fails(lambda: qv.UniPoly.from_symbolic(qv.sin(x), x)),
        "error: subs mapping": fails(lambda: qv.subs(x, {x: "no"})),
        "error: load": fails(lambda: qv.ExprPool.load_from(os.path.join(tmp, "missing"))),
        "error: eval": fails(lambda: qv.eval_expr(x, {})),
    }
    worst = []
    for name, call in calls.items():
        for _ in range(200):
            call()
        gc.collect()
        before = current_rss_kib()
        for _ in range(ITERATIONS):
            call()
        gc.collect()
        growth = current_rss_kib() - before
        worst.append((growth, name))
        print(f"{name:24s} {growth:8d} KiB over {ITERATIONS} calls")
    print(f"peak RSS {peak_rss_kib()} KiB")
    leaking = [name for growth, name in worst if growth > MARGIN_KIB]
    if leaking:
        print("growing:", ", ".join(leaking))
        sys.exit(1)


if __name__ == "__main__":
    main()
