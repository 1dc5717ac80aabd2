"""Simplifier benchmarks with SymPy and SymEngine as peers, in one run.

Workloads (each answer checked before timing; the median of several runs):
  expand:  simplify_expanded((x+y+z+1)**n) against sympy.expand and
           symengine.expand, n = 10, 20, 30 (286, 1771 and 5456 terms).
  collect: a sum of n terms c_i * x_(i mod 100) built and collected into 100
           like terms, n = 10^3, 10^4, 10^5: pool.add + simplify here, building
           the Add (which collects on construction) in the peers.
Prints seconds, the ratios peer/quorvane, and the cost per term across sizes.
A missing peer is skipped.
"""
import statistics
import sys
import time

import quorvane as qv

try:
    import sympy
except ImportError:  # pragma: no cover - optional peer
    sympy = None
try:
    import symengine
except ImportError:  # pragma: no cover - optional peer
    symengine = None


def median_time(fn, repeat=5, setup=None):
    times = []
    for _ in range(repeat):
        if setup is not None:
            setup()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def term_count_qv(expr):
    node = expr.node()
    return len(node[1]) if node[0] == "add" else 1


def bench_expand(n):
    pool = qv.ExprPool()
    x, y, z = (pool.symbol(s) for s in "xyz")
    e = (x + y + z + 1) ** n
    expect = (n + 1) * (n + 2) * (n + 3) // 6
    assert term_count_qv(qv.simplify_expanded(e).value) == expect
    row = {"quorvane": median_time(lambda: qv.simplify_expanded(e))}
    if sympy is not None:
        sx, sy, sz = sympy.symbols("x y z")
        se = (sx + sy + sz + 1) ** n
        assert len(sympy.expand(se).args) == expect
        row["sympy"] = median_time(lambda: sympy.expand(se), repeat=3, setup=sympy.core.cache.clear_cache)
    if symengine is not None:
        ex, ey, ez = symengine.symbols("x y z")
        ee = (ex + ey + ez + 1) ** n
        assert len(symengine.expand(ee).args) == expect
        row["symengine"] = median_time(lambda: symengine.expand(ee))
    return expect, row


def bench_collect(n):
    pool = qv.ExprPool()
    syms = [pool.symbol(f"x{i}") for i in range(100)]
    terms = [pool.integer(i % 7 + 1) * syms[i % 100] for i in range(n)]
    assert term_count_qv(qv.simplify(pool.add(terms)).value) == 100
    row = {"quorvane": median_time(lambda: qv.simplify(pool.add(terms)))}
    if sympy is not None:
        ss = sympy.symbols(" ".join(f"x{i}" for i in range(100)))
        st = [sympy.Integer(i % 7 + 1) * ss[i % 100] for i in range(n)]
        assert len(sympy.Add(*st).args) == 100
        row["sympy"] = median_time(lambda: sympy.Add(*st), repeat=3, setup=sympy.core.cache.clear_cache)
    if symengine is not None:
        es = symengine.symbols(" ".join(f"x{i}" for i in range(100)))
        et = [symengine.Integer(i % 7 + 1) * es[i % 100] for i in range(n)]
        assert len(symengine.Add(*et).args) == 100
        row["symengine"] = median_time(lambda: symengine.Add(*et))
    return n, row


# SymPy memoises expressions it has built; every SymPy run starts from an
# empty cache so that it computes instead of looking its last answer up.


def report(title, size_label, rows):
    print(f"\n{title}")
    print(f"{size_label:>10} {'quorvane s':>12} {'sympy s':>10} {'symengine s':>12} "
          f"{'sympy/qv':>9} {'symengine/qv':>13} {'qv us/term':>11}")
    for size, row in rows:
        q = row["quorvane"]
        sp = row.get("sympy")
        se = row.get("symengine")
        fmt = lambda v: f"{v:.4f}" if v is not None else "-"
        ratio = lambda v: f"{v / q:.1f}" if v is not None else "-"
        print(f"{size:>10} {q:>12.4f} {fmt(sp):>10} {fmt(se):>12} {ratio(sp):>9} {ratio(se):>13} "
              f"{q / size * 1e6:>11.2f}")


def main():
    peers = [name for name, mod in (("sympy", sympy), ("symengine", symengine)) if mod is not None]
    print("peers:", ", ".join(peers) if peers else "none installed", file=sys.stderr)
    report("simplify_expanded((x+y+z+1)**n)", "terms", [bench_expand(n) for n in (10, 20, 30)])
    report("simplify of a sum with repeated like terms", "terms", [bench_collect(n) for n in (1000, 10000, 100000)])


if __name__ == "__main__":
    main()
