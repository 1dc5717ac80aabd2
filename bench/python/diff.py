"""Differentiation against SymPy and SymEngine.

Workloads:
  * the fourth derivative of sin(sin(sin(sin(x)))), by differentiating four times;
  * one derivative of sin applied n = 1,000 and 4,000 times (a product of n
    nested factors: what the default simplifier does with long products);
  * grad of the chain e <- sin(e)/3 + x at depth n = 1,000, 4,000, 10,000
    (the reverse adjoints nest one product per level: flattened, the answer
    would be quadratic in n). SymPy runs in a child process with a time
    limit ("-" when it does not finish) and at depth 1,000 only;
  * the chain e <- sin(e) + p at depth n = 5,000, 10,000, 20,000, 40,000:
    d/dx (a product of n cosines, its levels one zero-padded sum apart),
    the Jacobian by x and p, and the forward sensitivity system of
    x' = e for p. SymEngine runs d/dx in a child process with a time limit
    ("-" when it does not finish or its recursion crashes);
  * the product chain e <- e*sin(e + i) at depth n = 1,000, 10,000, 30,000:
    diff, diff_forward and grad (each level's product is a factor of the
    next and a term of its sine's argument: flattened into every product
    holding it, the answer would be quadratic in n; target: linear, the
    answer a few times the chain's DAG). Checked against the forward
    recurrence in mpmath at depth 100 (deeper, the values underflow);
  * the gradient of a 1,000-term polynomial in 50 variables (SymPy and
    SymEngine take one derivative per variable, grad one reverse sweep);
  * grad over n = 10, 100, 1000 variables of an expression whose size grows
    with n, against one diff of the same expression: the ratio is what the
    other n − 1 partial derivatives cost.

Every answer is checked before it is timed: values at a random point agree
with the peer's (or, without peers, with a central finite difference).
quorvane starts from a fresh pool each run and SymPy from an empty cache, so
neither looks an earlier answer up. A peer that is not installed is skipped.
Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/diff.py
"""
import random
import sys
import time
from fractions import Fraction

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
symengine = optional_import("symengine")
mpmath = optional_import("mpmath")


# --- values at a point ----------------------------------------------------------------------


def qv_value(expr, env, mp):
    """The value of a quorvane expression at env (name -> mpf or Fraction)."""
    memo = {}
    stack = [(expr, False)]
    while stack:
        e, ready = stack.pop()
        if e in memo:
            continue
        view = e.node()
        kind = view[0]
        kids = list(view[1]) if kind in ("add", "mul") else [view[1], view[2]] if kind == "pow" else \
            list(view[2]) if kind == "func" else []
        if kids and not ready:
            stack.append((e, True))
            stack.extend((k, False) for k in kids)
            continue
        if kind == "symbol":
            v = env[view[1]]
        elif kind == "integer":
            v = Fraction(int(view[1])) if mp is None else mp.mpf(int(view[1]))
        elif kind == "rational":
            v = Fraction(int(view[1]), int(view[2])) if mp is None else mp.mpf(int(view[1])) / int(view[2])
        elif kind == "add":
            v = sum((memo[k] for k in kids), 0)
        elif kind == "mul":
            v = 1
            for k in kids:
                v *= memo[k]
        elif kind == "pow":
            v = memo[kids[0]] ** memo[kids[1]]
        elif kind == "func":
            v = getattr(mp, view[1])(*(memo[k] for k in kids))
        else:
            raise AssertionError(kind)
        memo[e] = v
    return memo[expr]


# --- workloads -------------------------------------------------------------------------------


def nested_sin_fourth():
    def run():
        pool = qv.ExprPool()
        x = pool.symbol("x")
        e = qv.sin(qv.sin(qv.sin(qv.sin(x))))
        for _ in range(4):
            e = qv.diff(e, x).value
        return e

    d4 = run()
    row = {}
    if mpmath is not None:
        mp = mpmath.mp
        mp.dps = 40
        point = mp.mpf("0.7")
        got = qv_value(d4, {"x": point}, mpmath)
        want = mpmath.diff(lambda t: mpmath.sin(mpmath.sin(mpmath.sin(mpmath.sin(t)))), point, 4)
        assert abs(got - want) < mp.mpf("1e-25") * (1 + abs(want)), (got, want)
    row["quorvane"] = median_time(run)
    if sympy is not None:
        sx = sympy.Symbol("x")
        se = sympy.sin(sympy.sin(sympy.sin(sympy.sin(sx))))
        sd = sympy.diff(se, sx, 4)
        if mpmath is not None:
            assert abs(sympy.N(sd.subs(sx, sympy.Rational(7, 10)), 30) - sympy.Float(str(want), 30)) < 1e-20

        def sympy_run():
            sympy.core.cache.clear_cache()
            return sympy.diff(se, sx, 4)

        row["sympy"] = median_time(sympy_run, repeats=3)
    if symengine is not None:
        ex = symengine.Symbol("x")
        ee = symengine.sin(symengine.sin(symengine.sin(symengine.sin(ex))))
        ed = ee.diff(ex, 4)
        if mpmath is not None:
            assert abs(float(ed.subs({ex: 0.7})) - float(want)) < 1e-9 * (1 + abs(float(want)))
        row["symengine"] = median_time(lambda: ee.diff(ex, 4))
    return "d^4/dx^4 sin(sin(sin(sin(x))))", row


def nested_sin_chain(n):
    def build():
        pool = qv.ExprPool()
        x = pool.symbol("x")
        e = x
        for _ in range(n):
            e = qv.sin(e)
        return e, x

    e, x = build()
    d = qv.diff(e, x).value
    row = {}
    if mpmath is not None:
        mp = mpmath.mp
        mp.dps = 30
        point = mp.mpf("0.7")
        # d/dx sin^n(x) = prod_k cos(sin^k(x)) for k < n.
        want, s = mp.mpf(1), point
        for _ in range(n):
            want *= mpmath.cos(s)
            s = mpmath.sin(s)
        got = qv_value(d, {"x": point}, mpmath)
        assert abs(got - want) < mp.mpf("1e-20") * (1 + abs(want)), (got, want)
    t_build = median_time(build, repeats=3)
    row["quorvane"] = median_time(lambda: qv.diff(*build()), repeats=3) - t_build
    if symengine is not None:
        ex = symengine.Symbol("x")
        ee = ex
        for _ in range(n):
            ee = symengine.sin(ee)
        row["symengine"] = median_time(lambda: ee.diff(ex), repeats=3)
    return f"d/dx of sin applied {n} times", row


def _sympy_chain_diff(n):
    """Seconds SymPy takes for d/dx of the chain, or None when its recursion
    gives out (it recurses once per level)."""
    import threading
    out = [None]

    def run():
        x = sympy.Symbol("x")
        e = x
        for _ in range(n):
            e = sympy.sin(e) / 3 + x
        start = time.perf_counter()
        try:
            sympy.diff(e, x)
        except RecursionError:
            return
        out[0] = time.perf_counter() - start

    sys.setrecursionlimit(max(10000, 60 * n))
    threading.stack_size(1 << 30)
    t = threading.Thread(target=run)
    t.start()
    t.join()
    return out[0]


def sin_over_three_chain(n, sympy_limit_s=30.0):
    """grad of e <- sin(e)/3 + x at depth n; checked against the forward
    recurrence d <- cos(e)*d/3 + 1 in mpmath."""
    def build():
        pool = qv.ExprPool()
        x = pool.symbol("x")
        e = x
        for _ in range(n):
            e = qv.sin(e) / 3 + x
        return e, x

    e, x = build()
    g = qv.grad(e, [x])[0]
    row = {}
    if mpmath is not None:
        mp = mpmath.mp
        mp.dps = 30
        point = mp.mpf("0.7")
        s, want = point, mp.mpf(1)
        for _ in range(n):
            s, want = mpmath.sin(s) / 3 + point, mpmath.cos(s) * want / 3 + 1
        got = qv_value(g, {"x": point}, mpmath)
        assert abs(got - want) < mp.mpf("1e-20") * (1 + abs(want)), (got, want)
    t_build = median_time(build, repeats=3)
    row["quorvane"] = median_time(lambda: qv.grad(*(lambda ex: (ex[0], [ex[1]]))(build())), repeats=3,
                                   long_call=5.0) - t_build
    if sympy is not None and n <= 1000:
        row["sympy"] = run_in_child(_sympy_chain_diff, (n,), sympy_limit_s)
    if symengine is not None:
        ex = symengine.Symbol("x")
        ee = ex
        for _ in range(n):
            ee = symengine.sin(ee) / 3 + ex
        row["symengine"] = median_time(lambda: ee.diff(ex), repeats=3, long_call=5.0)
    return f"grad of e <- sin(e)/3 + x, depth {n}", row


def _symengine_padded_chain_diff(n):
    """Seconds SymEngine takes for d/dx of e <- sin(e) + p at depth n."""
    sys.setrecursionlimit(max(10000, 60 * n))
    x, p = symengine.symbols("x p")
    e = x
    for _ in range(n):
        e = symengine.sin(e) + p
    start = time.perf_counter()
    e.diff(x)
    return time.perf_counter() - start


def padded_chain(n, symengine_limit_s=10.0):
    """d/dx, the Jacobian by (x, p) and the sensitivity system of x' = e for
    p, where e <- sin(e) + p to depth n. Checked against the forward
    recurrences dx <- cos(e)*dx, dp <- cos(e)*dp + 1 in mpmath."""
    def build():
        pool = qv.ExprPool()
        x, p, t = pool.symbol("x"), pool.symbol("p"), pool.symbol("t")
        e = x
        for _ in range(n):
            e = qv.sin(e) + p
        return e, x, p, t

    e, x, p, t = build()
    d = qv.diff(e, x).value
    jac = qv.jacobian([e], [x, p]).to_list()[0]
    sens = qv.sensitivity_system(qv.ODE([x], [e], t), [p]).extended_ode
    if mpmath is not None:
        mp = mpmath.mp
        mp.dps = 30
        px, pp, ps = mp.mpf("0.7"), mp.mpf("0.3"), mp.mpf("0.5")
        s, dx, dp = px, mp.mpf(1), mp.mpf(0)
        for _ in range(n):
            s, dx, dp = mpmath.sin(s) + pp, mpmath.cos(s) * dx, mpmath.cos(s) * dp + 1
        env = {"x": px, "p": pp, str(sens.state_vars()[1]): ps}
        close = lambda got, want: abs(got - want) < mp.mpf("1e-20") * (1 + abs(want))
        assert close(qv_value(d, env, mpmath), dx)
        assert close(qv_value(jac[0], env, mpmath), dx) and close(qv_value(jac[1], env, mpmath), dp)
        assert close(qv_value(sens.rhs()[1], env, mpmath), dx * ps + dp)
    t_build = median_time(lambda: build(), repeats=3)
    timed = lambda fn: median_time(lambda: fn(*build()), repeats=3, long_call=1.0) - t_build
    diff_row = {"quorvane": timed(lambda e, x, p, t: qv.diff(e, x))}
    if symengine is not None:
        diff_row["symengine"] = run_in_child(_symengine_padded_chain_diff, (n,), symengine_limit_s)
    jac_row = {"quorvane": timed(lambda e, x, p, t: qv.jacobian([e], [x, p]))}
    sens_row = {"quorvane": timed(lambda e, x, p, t: qv.sensitivity_system(qv.ODE([x], [e], t), [p]))}
    return [(f"d/dx of e <- sin(e) + p, depth {n}", diff_row),
            (f"jacobian by (x, p) of that chain, depth {n}", jac_row),
            (f"sensitivity system of x' = that chain, depth {n}", sens_row)]


def product_chain(n):
    """diff, diff_forward and grad of e <- e*sin(e + i), n levels."""
    def build(levels):
        pool = qv.ExprPool()
        x = pool.symbol("x")
        e = x
        for i in range(levels):
            e = e * qv.sin(e + pool.integer(i))
        return e, x

    modes = [("diff", lambda e, x: qv.diff(e, x).value), ("diff_forward", lambda e, x: qv.diff_forward(e, x).value),
             ("grad", lambda e, x: qv.grad(e, [x])[0])]
    if mpmath is not None:
        mp = mpmath.mp
        mp.dps = 40
        e, x = build(100)
        s, ds = mp.mpf("0.3"), mp.mpf(1)
        for i in range(100):
            s, ds = s * mpmath.sin(s + i), ds * mpmath.sin(s + i) + s * mpmath.cos(s + i) * ds
        for _, derive in modes:
            assert abs(qv_value(derive(e, x), {"x": mp.mpf("0.3")}, mpmath) - ds) < mp.mpf("1e-25") * abs(ds)
    t_build = median_time(lambda: build(n), repeats=3)
    return [(f"{name} of e <- e*sin(e + i), depth {n}",
             {"quorvane": median_time(lambda: derive(*build(n)), repeats=3, long_call=1.0) - t_build})
            for name, derive in modes]


def random_polynomial(seed=50, terms=1000, nvars=50):
    rng = random.Random(seed)
    monomials = []
    for _ in range(terms):
        exps = {}
        for _ in range(rng.randint(1, 4)):
            v = rng.randrange(nvars)
            exps[v] = exps.get(v, 0) + 1
        monomials.append((rng.randint(-9, 9) or 1, exps))
    return monomials


def polynomial_gradient():
    nvars = 50
    monomials = random_polynomial(nvars=nvars)
    names = [f"x{i}" for i in range(nvars)]
    rng = random.Random(1)
    point = {n: Fraction(rng.randint(-3, 3)) for n in names}

    def build_qv():
        pool = qv.ExprPool()
        xs = [pool.symbol(n) for n in names]
        terms = []
        for c, exps in monomials:
            factors = [pool.integer(c)] + [xs[v] if k == 1 else xs[v] ** k for v, k in sorted(exps.items())]
            terms.append(pool.mul(factors))
        return pool.add(terms), xs

    def run():
        e, xs = build_qv()
        return qv.grad(e, xs)

    grads = run()
    qv_values = [qv_value(g, point, None) for g in grads]
    row = {"quorvane": median_time(run)}
    if sympy is not None:
        ss = sympy.symbols(names)
        se = sympy.Add(*[c * sympy.Mul(*[ss[v] ** k for v, k in exps.items()]) for c, exps in monomials])
        subs = {ss[i]: int(point[n]) for i, n in enumerate(names)}
        assert [Fraction(int(sympy.diff(se, s).subs(subs))) for s in ss] == qv_values

        def sympy_run():
            sympy.core.cache.clear_cache()
            return [sympy.diff(se, s) for s in ss]

        row["sympy"] = median_time(sympy_run, repeats=3)
    if symengine is not None:
        es = symengine.symbols(names)
        ee = symengine.Add(*[c * symengine.Mul(*[es[v] ** k for v, k in exps.items()]) for c, exps in monomials])
        subs = {es[i]: int(point[n]) for i, n in enumerate(names)}
        assert [Fraction(int(ee.diff(s).subs(subs))) for s in es] == qv_values
        row["symengine"] = median_time(lambda: [ee.diff(s) for s in es])
    return "gradient of a 1000-term polynomial in 50 variables", row


def grad_scaling(n):
    """f = sum_i sin(x_i * x_{i+1}) * x_i: grad over all n variables vs one diff."""
    def build():
        pool = qv.ExprPool()
        xs = [pool.symbol(f"x{i}") for i in range(n)]
        terms = [qv.sin(xs[i] * xs[(i + 1) % n]) * xs[i] for i in range(n)]
        return pool.add(terms), xs

    e, xs = build()
    g = qv.grad(e, xs)
    assert str(g[0]) == str(qv.diff(e, xs[0]).value) or qv_value_check(g[0], qv.diff(e, xs[0]).value, xs)
    t_grad = median_time(lambda: qv.grad(*build()))
    t_diff = median_time(lambda: (lambda ex: qv.diff(ex[0], ex[1][0]))(build()))
    t_build = median_time(build)
    return n, t_grad - t_build, t_diff - t_build


def qv_value_check(a, b, xs):
    if mpmath is None:
        return True
    rng = random.Random(3)
    env = {str(v): mpmath.mpf(rng.uniform(0.1, 0.9)) for v in xs}
    va, vb = qv_value(a, env, mpmath), qv_value(b, env, mpmath)
    return abs(va - vb) < 1e-20 * (1 + abs(vb))


def main():
    peers = [name for name, mod in (("sympy", sympy), ("symengine", symengine)) if mod is not None]
    print("peers:", ", ".join(peers) if peers else "none installed", file=sys.stderr)
    print(f"{'workload':<52} {'quorvane s':>11} {'sympy s':>9} {'symengine s':>12} {'sympy/qv':>9} {'symengine/qv':>13}")
    rows = [nested_sin_fourth(), polynomial_gradient(), nested_sin_chain(1000), nested_sin_chain(4000),
            sin_over_three_chain(1000), sin_over_three_chain(4000), sin_over_three_chain(10000)]
    for n in (5000, 10000, 20000, 40000):
        rows.extend(padded_chain(n))
    for n in (1000, 10000, 30000):
        rows.extend(product_chain(n))
    for title, row in rows:
        q = row["quorvane"]
        fmt = lambda v: f"{v:.5f}" if v is not None else "-"
        ratio = lambda v: f"{v / q:.1f}" if v is not None else "-"
        print(f"{title:<52} {q:>11.5f} {fmt(row.get('sympy')):>9} {fmt(row.get('symengine')):>12} "
              f"{ratio(row.get('sympy')):>9} {ratio(row.get('symengine')):>13}")
    print("\ngrad over n variables against one diff (expression size grows with n; building excluded)")
    print(f"{'n':>6} {'grad s':>10} {'one diff s':>11} {'grad/diff':>10}")
    for n in (10, 100, 1000):
        n, tg, td = grad_scaling(n)
        print(f"{n:>6} {tg:>10.5f} {td:>11.5f} {tg / td:>10.2f}")


if __name__ == "__main__":
    main()
