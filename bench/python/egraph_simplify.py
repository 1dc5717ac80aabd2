"""simplify_egraph against SymPy's simplify on sums of shrinkable terms.

Workload: a sum over distinct symbols v_i of terms the e-graph rules shrink
(v + 0, 1*v, sin(v)^2 + cos(v)^2, exp(log v), (-1)*((-1)*v)), at about 10^2,
10^3 and 10^4 distinct nodes. Both answers are checked against the expected
sum before timing (SymPy is given positive symbols so that exp(log v) = v is
its to take). SymPy's simplify is run only at 10^2 nodes: at 10^3 it takes minutes
(258 s for 130 terms on the first machine measured). Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/egraph_simplify.py
"""
import sys

import quorvane as qv
from timing import median_time, optional_import

sympy = optional_import("sympy")


def quorvane_input(n_terms):
    p = qv.ExprPool()
    zero, one, two, minus = p.integer(0), p.integer(1), p.integer(2), p.integer(-1)
    terms, shrunk = [], []
    for i in range(n_terms):
        v = p.symbol(f"v{i}")
        kind = i % 5
        if kind == 0:
            t = p.add([v, zero])
        elif kind == 1:
            t = p.mul([one, v])
        elif kind == 2:
            t = p.add([qv.sin(v) ** two, qv.cos(v) ** two])
        elif kind == 3:
            t = qv.exp(qv.log(v))
        else:
            t = p.mul([minus, p.mul([minus, v])])
        terms.append(t)
        shrunk.append(one if kind == 2 else v)
    return p.add(terms), p.add(shrunk)


def sympy_input(n_terms):
    terms, shrunk = [], []
    for i in range(n_terms):
        v = sympy.Symbol(f"v{i}", positive=True)
        kind = i % 5
        if kind == 0:
            t = sympy.Add(v, 0, evaluate=False)
        elif kind == 1:
            t = sympy.Mul(1, v, evaluate=False)
        elif kind == 2:
            t = sympy.sin(v) ** 2 + sympy.cos(v) ** 2
        elif kind == 3:
            t = sympy.exp(sympy.log(v, evaluate=False), evaluate=False)
        else:
            t = sympy.Mul(-1, sympy.Mul(-1, v, evaluate=False), evaluate=False)
        terms.append(t)
        shrunk.append(sympy.Integer(1) if kind == 2 else v)
    return sympy.Add(*terms, evaluate=False), sympy.Add(*shrunk)


def distinct_nodes(e, seen=None):
    seen = set() if seen is None else seen
    stack = [e]
    while stack:
        x = stack.pop()
        if x in seen:
            continue
        seen.add(x)
        node = x.node()
        for part in node[1:]:
            for c in part if isinstance(part, (list, tuple)) else [part]:
                if isinstance(c, qv.Expr):
                    stack.append(c)
    return len(seen)


def main():
    print("peers:", "sympy" if sympy else "none installed", file=sys.stderr)
    print(f"{'terms':>7} {'nodes':>7} {'quorvane s':>11} {'sympy s':>10} {'sympy/qv':>9}")
    for n_terms in (30, 300, 3000):
        e, want = quorvane_input(n_terms)
        got = qv.simplify_egraph(e).value
        assert got == want, (str(got)[:200], str(want)[:200])
        q = median_time(lambda: qv.simplify_egraph(e))
        sp = None
        if sympy is not None and n_terms <= 30:
            se, swant = sympy_input(n_terms)
            assert sympy.simplify(se) == swant
            sp = median_time(lambda: sympy.simplify(se), repeats=3, long_call=2.0)
        fmt = f"{sp:.4f}" if sp is not None else "-"
        ratio = f"{sp / q:.0f}" if sp is not None else "-"
        print(f"{n_terms:>7} {distinct_nodes(e):>7} {q:>11.5f} {fmt:>10} {ratio:>9}")


if __name__ == "__main__":
    main()
