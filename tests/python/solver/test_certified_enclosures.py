"""Certificates of solve_numerical state only true things: every certified
solution's enclosures hold a true root of the system. Roots are known
exactly (univariate products of linear factors with rational roots) or
found independently (the resultant's roots by mpmath at 50 digits, then the
second coordinate), never from quorvane."""
import random
from fractions import Fraction

import mpmath
import pytest
import sympy

import quorvane as qv

X, Y = sympy.symbols("x y")


def to_expr(pool, variables, poly):
    """A sympy polynomial with rational coefficients as a quorvane expression."""
    out = pool.integer(0)
    for monomial, c in sympy.Poly(poly, *[sympy.Symbol(str(v)) for v in variables]).terms():
        c = Fraction(int(c.p), int(c.q))
        term = pool.integer(c.numerator) / pool.integer(c.denominator)
        for v, e in zip(variables, monomial):
            if e:
                term = term * v**e
        out = out + term
    return out


def product_of_roots(roots):
    p = sympy.Integer(1)
    for r in roots:
        p *= X - sympy.Rational(r)
    return sympy.expand(p)


def real_roots_2d(f, g):
    """The real solutions of f = g = 0 at 50 digits: x from the resultant in
    y, y from the roots of f(x, ·) where g vanishes too."""
    res = sympy.Poly(sympy.resultant(f, g, Y), X).clear_denoms()[1]
    tiny = mpmath.mpf(10) ** -30
    out = []
    with mpmath.workdps(50):
        for xr in mpmath.polyroots([int(c) for c in res.all_coeffs()], maxsteps=400, extraprec=400):
            if abs(xr.imag) > tiny:
                continue
            fy = sympy.lambdify(Y, f.subs(X, sympy.Float(str(xr.real), 60)), "mpmath")
            coeffs = [mpmath.mpf(str(sympy.N(c.subs(X, sympy.Float(str(xr.real), 60)), 60)))
                      for c in sympy.Poly(f, Y).all_coeffs()]
            gxy = sympy.lambdify((X, Y), g, "mpmath")
            for yr in mpmath.polyroots(coeffs, maxsteps=400, extraprec=400):
                if abs(yr.imag) <= tiny and abs(gxy(xr.real, yr.real)) < mpmath.mpf(10) ** -25 and \
                        abs(fy(yr.real)) < mpmath.mpf(10) ** -25:
                    out.append((xr.real, yr.real))
    return out


def holds(ball, value):
    return Fraction(ball.lo) <= value <= Fraction(ball.hi) if isinstance(value, Fraction) else \
        mpmath.mpf(ball.lo) <= value <= mpmath.mpf(ball.hi)


def check_certificates(sols, roots):
    """Every certified solution's enclosures hold one of the true roots."""
    for s in sols:
        if not s.smale_certified:
            continue
        balls = s.enclosures()
        assert any(all(holds(b, r) for b, r in zip(balls, root)) for root in roots), \
            (s.coordinates, s.smale_alpha, [(b.lo, b.hi) for b in balls])


# Univariate systems: (roots, whether every root must be found and certified).
UNIVARIATE = [
    # A point between the two clusters passed alpha on the second derivative
    # alone (alpha 0.023; 0.49 with the cubic term) and stood in for the lost
    # root 9.26e9.
    (["-0.00596", "-5.53e-6", "1.11e-6", "2.41e-5", "9.26e9"], True),
    (["1e-8", "3e-5", "0.02", "7", "4e6", "9e11"], False),
    (["-3e-7", "2e-7", "5e-3", "-8e8"], False),
    # Near-double pairs: alpha proves two roots 10^-7 apart; 10^-9 apart
    # doubles cannot tell them, and nothing may be certified by them.
    (["1", "1.0000001", "-2"], True),
    (["1", "1.000000001", "-2"], False),
]


@pytest.mark.parametrize("roots, complete", UNIVARIATE)
def test_univariate_certificates_hold_the_exact_roots(pool, x, roots, complete):
    exact = sorted(Fraction(r) for r in roots)
    eq = to_expr(pool, [x], product_of_roots(roots))
    try:
        sols = qv.solve_numerical([eq], [x])
    except qv.HomotopyError:
        assert not complete
        return
    check_certificates(sols, [(r,) for r in exact])
    if complete:
        assert all(s.smale_certified for s in sols)
        assert [next(r for r in exact if holds(s.enclosures()[0], r)) for s in sols] == exact
        # solve's homotopy method answers the same points.
        assert [d[x] for d in qv.solve([eq], [x], method="homotopy")] == [s.coordinates[0] for s in sols]


# Two-variable systems whose cubic terms rule gamma near their solutions.
BIVARIATE = [
    (X + 300 * Y**3 - sympy.Rational(1, 100), Y - 200 * X**3 + sympy.Rational(1, 50)),
    (X**3 - 3 * X * Y**2 + sympy.Rational(1, 10) * X - 1, 3 * X**2 * Y - Y**3 + Y - sympy.Rational(1, 2)),
    (1000 * X**3 + Y - 1, 1000 * Y**3 - X + 2),
]


@pytest.mark.parametrize("f, g", BIVARIATE)
def test_bivariate_certificates_hold_a_root(pool, x, y, f, g):
    roots = real_roots_2d(f, g)
    sols = qv.solve_numerical([to_expr(pool, [x, y], f), to_expr(pool, [x, y], g)], [x, y])
    check_certificates(sols, roots)
    # Every real root is found, certified, in its own enclosures.
    assert len(sols) == len(roots)
    assert all(s.smale_certified for s in sols)


def test_random_systems_certify_only_true_roots(pool, x):
    """Products of linear factors with roots spread over many decades, every
    other system a cluster below 10^-2 beside one root beyond 10^5: whatever
    the solver returns, no certified point lies outside its radius of a true
    root."""
    rng = random.Random(20261215)
    for case in range(40):
        if case % 2:
            exponents = [rng.randint(-8, -2) for _ in range(rng.randint(2, 5))] + [rng.randint(5, 11)]
        else:
            exponents = [rng.randint(-9, 10) for _ in range(rng.randint(3, 6))]
        roots = sorted({rng.choice([-1, 1]) * Fraction(rng.randint(100, 999)) * Fraction(10) ** (e - 2)
                        for e in exponents})
        eq = to_expr(pool, [x], product_of_roots([str(r) for r in roots]))
        try:
            sols = qv.solve_numerical([eq], [x])
        except qv.HomotopyError:
            continue
        try:
            check_certificates(sols, [(r,) for r in roots])
        except AssertionError as e:
            raise AssertionError(f"case {case}, roots {roots}: {e}") from None


@pytest.mark.parametrize("degree", [1000, 2000])
def test_roots_of_high_degree_binomials_are_certified(pool, x, degree):
    """x^d − 2 has two real roots, ±2^(1/d), far apart against their gamma
    (about d/2): alpha certifies them. Taylor coefficients of order d/2 near
    10^600 leave the double range, and the roots came back uncertified
    where they were certified before."""
    sols = qv.solve_numerical([x**degree - pool.integer(2)], [x])
    with mpmath.workdps(50):
        root = mpmath.mpf(2) ** (mpmath.mpf(1) / degree)
        assert len(sols) == 2
        for s, r in zip(sols, (-root, root)):
            assert s.smale_certified, (degree, s.coordinates, s.smale_alpha)
            assert holds(s.enclosures()[0], r)
