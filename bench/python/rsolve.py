"""rsolve on linear recurrences with constant coefficients against SymPy's rsolve.

Workloads: a table of recurrences of orders 1 to 6: orders 1 and 2 with
polynomial right-hand sides of degree up to 4 (the orders whose particular
solutions rsolve builds), orders 3 to 6 homogeneous with rational
characteristic roots, some repeated, and one Fibonacci-type order 2 whose
roots keep a square root. Each is solved with initial values f(0), ...,
f(k - 1) where rsolve fixes constants (orders 1 and 2) and as the general
solution otherwise.

Every answer is checked before it is timed: with initial values, both closed
forms give the terms of the iterated recurrence at n = 0 .. 19; general
solutions, with random constants, satisfy the recurrence at those n and agree
with SymPy's closed form through the same first terms. quorvane
starts from a fresh pool each run and SymPy from an empty cache. The table
shows the median time per recurrence and the ratio; the summary the median
ratio. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/rsolve.py
"""
import fractions
import random
import statistics
import sys
import time

import quorvane as qv
from timing import median_time, optional_import

sympy = optional_import("sympy")
flint = optional_import("flint")
F = fractions.Fraction


def poly_from_roots(roots):
    """Coefficients, constant term first, of the product of (x - r)."""
    p = [F(1)]
    for r in roots:
        q = [F(0)] * (len(p) + 1)
        for i, c in enumerate(p):
            q[i + 1] += c
            q[i] -= r * c
        p = q
    return p


# (name, coefficients by shift lowest first, rhs lowest power first, with initial values)
TABLE = [
    ("o1 f(n+1)=2f(n)+n^2", [F(-2), F(1)], [0, 0, 1], True),
    ("o1 f(n+1)=f(n)+n^3+1", [F(-1), F(1)], [1, 0, 0, 1], True),
    ("o1 3f(n+1)=5f(n)+n^4", [F(-5), F(3)], [0, 0, 0, 0, 1], True),
    ("o2 Fibonacci + n", [F(-1), F(-1), F(1)], [0, 1], True),
    ("o2 roots 2,3 + n^2", poly_from_roots([F(2), F(3)]), [0, 0, 1], True),
    ("o2 roots -1/2,4 + n^3", poly_from_roots([F(-1, 2), F(4)]), [1, 0, 0, 1], True),
    ("o3 roots 1,2,3", poly_from_roots([F(1), F(2), F(3)]), [], False),
    ("o3 roots 2,2,-1", poly_from_roots([F(2), F(2), F(-1)]), [], False),
    ("o4 roots 1,-1,2,1/3", poly_from_roots([F(1), F(-1), F(2), F(1, 3)]), [], False),
    ("o5 roots 1,1,1,2,-3", poly_from_roots([F(1), F(1), F(1), F(2), F(-3)]), [], False),
    ("o6 roots 1..6", poly_from_roots([F(i) for i in range(1, 7)]), [], False),
    ("o6 roots 2,2,-2,-2,1/2,5", poly_from_roots([F(2), F(2), F(-2), F(-2), F(1, 2), F(5)]), [], False),
]

N = 20


def iterate(coeffs, rhs, start):
    values = list(start)
    k = len(coeffs) - 1
    while len(values) < N:
        m = len(values) - k
        acc = sum(F(c) * m ** i for i, c in enumerate(rhs)) - sum(coeffs[s] * values[m + s] for s in range(k))
        values.append(acc / coeffs[k])
    return values


def start_values(k):
    return [F(i + 1) for i in range(k)]


def quorvane_solve(coeffs, rhs, with_initials):
    pool = qv.ExprPool()
    n = pool.symbol("n")
    eq = pool.integer(0)
    for s, c in enumerate(coeffs):
        if c:
            eq = eq + pool.rational(c.numerator, c.denominator) * pool.func("f", [n + s])
    for i, c in enumerate(rhs):
        if c:
            eq = eq - pool.integer(c) * n ** i
    k = len(coeffs) - 1
    initials = {i: pool.integer(int(v)) for i, v in enumerate(start_values(k))} if with_initials else None
    return qv.rsolve(eq, n, "f", initials)



def sympy_solve(coeffs, rhs, with_initials):
    sympy.core.cache.clear_cache()
    n = sympy.Symbol("n", integer=True)
    f = sympy.Function("f")
    eq = sum(sympy.Rational(c.numerator, c.denominator) * f(n + s) for s, c in enumerate(coeffs))
    eq -= sum(c * n ** i for i, c in enumerate(rhs))
    k = len(coeffs) - 1
    init = {f(i): int(v) for i, v in enumerate(start_values(k))} if with_initials else None
    return sympy.rsolve(eq, f(n), init)


def to_sympy(e):
    n = sympy.Symbol("n", integer=True)
    return sympy.sympify(str(e).replace("^", "**"), locals={"n": n, "sqrt": sympy.sqrt})


def value(expr, i, constants):
    n = sympy.Symbol("n", integer=True)
    v = sympy.expand(expr.subs(constants).subs(n, i))
    return v if v.is_Rational else sympy.nsimplify(sympy.radsimp(v))


def check(name, coeffs, rhs, with_initials, ours, theirs):
    k = len(coeffs) - 1
    mine = to_sympy(ours)
    if with_initials:
        want = iterate(coeffs, rhs, start_values(k))
        for i in range(N):
            w = sympy.Rational(want[i].numerator, want[i].denominator)
            assert value(mine, i, {}) == w, (name, i, ours)
            assert value(theirs, i, {}) == w, (name, i, "sympy")
        return
    rng = random.Random(36)
    constants = {sympy.Symbol(f"C{i}"): sympy.Rational(rng.randint(-9, 9), rng.randint(1, 5)) for i in range(k)}
    terms = [F(str(value(mine, i, constants))) for i in range(N)]
    assert iterate(coeffs, rhs, terms[:k]) == terms, (name, ours)
    # SymPy's closed form through the same first k terms gives the same 20.
    n = sympy.Symbol("n", integer=True)
    f = sympy.Function("f")
    eq = sum(sympy.Rational(c.numerator, c.denominator) * f(n + s) for s, c in enumerate(coeffs))
    eq -= sum(c * n ** i for i, c in enumerate(rhs))
    pinned = sympy.rsolve(eq, f(n), {f(i): sympy.Rational(t.numerator, t.denominator) for i, t in enumerate(terms[:k])})
    for i in range(N):
        assert value(pinned, i, {}) == sympy.Rational(terms[i].numerator, terms[i].denominator), (name, i, "sympy")


def main():
    if sympy is None:
        print("SymPy is not installed: nothing to compare with")
        return 1
    print(f"{'recurrence':34} {'quorvane':>12} {'SymPy':>12} {'ratio':>8}")
    ratios = []
    for name, coeffs, rhs, with_initials in TABLE:
        ours = quorvane_solve(coeffs, rhs, with_initials)
        theirs = sympy_solve(coeffs, rhs, with_initials)
        check(name, coeffs, rhs, with_initials, ours, theirs)
        t_ours = median_time(lambda: quorvane_solve(coeffs, rhs, with_initials))
        t_theirs = median_time(lambda: sympy_solve(coeffs, rhs, with_initials), repeats=3, long_call=2.0)
        ratios.append(t_theirs / t_ours)
        print(f"{name:34} {t_ours * 1e3:10.3f}ms {t_theirs * 1e3:10.3f}ms {ratios[-1]:7.1f}x")
    print(f"median ratio (SymPy / quorvane): {statistics.median(ratios):.1f}x")
    if flint is not None:
        order_cap()
    return 0


def order_cap():
    print(f"{'Swinnerton-Dyer characteristic polynomial':44} {'quorvane':>12}")
    for k in (6, 7, 8, 9):
        coeffs = [int(c) for c in flint.fmpz_poly.swinnerton_dyer(k).coeffs()]
        pool = qv.ExprPool()
        n = pool.symbol("n")
        eq = pool.integer(0)
        for s, c in enumerate(coeffs):
            if c:
                eq = eq + pool.integer(c) * pool.func("f", [n + s])
        degree = len(coeffs) - 1
        start = time.perf_counter()
        try:
            qv.rsolve(eq, n, "f")
            raise AssertionError(f"degree {degree} solved")
        except qv.RsolveError as e:
            text = str(e).splitlines()[0]
        elapsed = time.perf_counter() - start
        assert text.endswith(f"characteristic leftover degree {degree}") or "exceeds" in text, text
        print(f"degree {degree:<37} {elapsed * 1e3:10.1f}ms  {text}")


if __name__ == "__main__":
    sys.exit(main())
